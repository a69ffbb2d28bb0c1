#include "os/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Names tried for a set-aside thing before giving up.
const int kMaxAsideNames = 100;

int refusal(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? EISDIR : HOST_FILE_NOT_REGULAR;
}

int open_flags(const char *mode, int *flags)
{
    int access = 0;
    switch (mode[0]) {
    case 'r':
        access = O_RDONLY;
        break;
    case 'w':
        access = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        access = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return EINVAL;
    }
    for (const char *p = mode + 1; *p; ++p) {
        if (*p == '+')
            access = (access & ~O_ACCMODE) | O_RDWR;
        else if (*p != 'b' && *p != 'e')
            return EINVAL;
    }
    *flags = access;
    return 0;
}

// Moves `from` to `to` only where nothing stands at `to`.
int rename_no_replace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look first, then move.
    struct stat st;
    if (lstat(to, &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return rename(from, to) == 0 ? 0 : errno;
}

} // namespace

int host_file_open(const char *path, int flags, mode_t mode, int *fd)
{
    if (!path || !fd)
        return EINVAL;
    *fd = -1;
    struct stat st;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return refusal(st);
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return errno;
    }
    int f = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (f < 0)
        return errno;
    int err = 0;
    if (fstat(f, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = refusal(st);
    if (err == 0) {
        int fl = fcntl(f, F_GETFL);
        if (fl == -1 || fcntl(f, F_SETFL, fl & ~O_NONBLOCK) == -1)
            err = errno;
    }
    if (err != 0) {
        close(f);
        return err;
    }
    *fd = f;
    return 0;
}

FILE *host_file_fopen(const char *path, const char *mode, int *err)
{
    int flags = 0, fd = -1;
    int e = mode ? open_flags(mode, &flags) : EINVAL;
    if (e == 0)
        e = host_file_open(path, flags, 0666, &fd);
    FILE *fp = nullptr;
    if (e == 0) {
        // The stream's access alone: fdopen neither truncates nor creates.
        const char plain[3] = {mode[0], std::strchr(mode, '+') ? '+' : '\0', '\0'};
        fp = fdopen(fd, plain);
        if (!fp) {
            e = errno;
            close(fd);
        }
    }
    if (err)
        *err = e;
    if (!fp)
        errno = e == HOST_FILE_NOT_REGULAR ? EINVAL : e;
    return fp;
}

const char *host_file_error_text(int err)
{
    return err == HOST_FILE_NOT_REGULAR ? "not a regular file" : std::strerror(err);
}

const char *host_file_odd_kind(const char *path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0 || S_ISREG(st.st_mode))
        return nullptr;
    if (S_ISDIR(st.st_mode))
        return "directory";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    return "device";
}

int host_file_set_aside(const char *path, const char *kind, char *aside, size_t aside_size)
{
    if (!path || !kind || !aside || aside_size == 0)
        return EINVAL;
    aside[0] = '\0';
    const std::string base = std::string(path) + ".not-regular-" + kind;
    for (int i = 0; i < kMaxAsideNames; ++i) {
        const std::string to = i == 0 ? base : base + "." + std::to_string(i);
        // A name that does not fit is refused, never cut.
        if (to.size() >= aside_size)
            return ENAMETOOLONG;
        int err = rename_no_replace(path, to.c_str());
        if (err == EEXIST || err == ENOTEMPTY)
            continue;
        if (err == 0)
            std::snprintf(aside, aside_size, "%s", to.c_str());
        return err;
    }
    return EEXIST;
}
