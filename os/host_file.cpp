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

// An fopen mode: the flags of its open and the mode that hands the
// descriptor to fdopen.
struct StreamMode {
    int flags;
    char stream[4];
};

// Read as glibc's fopen reads it: 'r', 'w' or 'a', then at most six more
// characters up to a ',' (",ccs=..." and what follows), those it does not
// know ignored. '+' reads and writes, 'x' is O_EXCL and 'e' O_CLOEXEC; 'b'
// changes nothing. fdopen takes the access and 'm' (a read-only stream read
// through mmap) and neither creates nor truncates, which the open did. Not
// carried: 'c' (fdopen cannot make a stream's calls no cancellation points)
// and ",ccs=" (the stream gets no conversion of its own: wide reads and
// writes use the locale's).
int parse_mode(const char *mode, StreamMode *out)
{
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return EINVAL;
    }
    bool update = false, mapped = false;
    for (int i = 1; i < 7 && mode[i] != '\0' && mode[i] != ','; ++i) {
        if (mode[i] == '+')
            update = true;
        else if (mode[i] == 'x')
            flags |= O_EXCL;
        else if (mode[i] == 'e')
            flags |= O_CLOEXEC;
        else if (mode[i] == 'm')
            mapped = true;
    }
    if (update)
        flags = (flags & ~O_ACCMODE) | O_RDWR;
    out->flags = flags;
    char *p = out->stream;
    *p++ = mode[0];
    if (mapped && !update)
        *p++ = 'm';
    if (update)
        *p++ = '+';
    *p = '\0';
    return 0;
}

// Reads and writes of a descriptor opened without waiting wait again.
int blocking(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    return fl != -1 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != -1 ? 0 : errno;
}

// The stream over an open descriptor; on failure the descriptor is closed.
FILE *stream_over(int fd, const StreamMode &m, int *err)
{
    FILE *fp = fdopen(fd, m.stream);
    if (!fp) {
        *err = errno;
        close(fd);
    }
    return fp;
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
    if (err == 0)
        err = blocking(f);
    if (err != 0) {
        close(f);
        return err;
    }
    *fd = f;
    return 0;
}

FILE *host_file_fopen(const char *path, const char *mode, int *err)
{
    StreamMode m;
    int fd = -1;
    int e = mode ? parse_mode(mode, &m) : EINVAL;
    if (e == 0)
        e = host_file_open(path, m.flags, 0666, &fd);
    FILE *fp = e == 0 ? stream_over(fd, m, &e) : nullptr;
    if (err)
        *err = e;
    if (!fp)
        errno = e == HOST_FILE_NOT_REGULAR ? EINVAL : e;
    return fp;
}

FILE *host_file_fopen_named(const char *path, const char *mode)
{
    StreamMode m;
    int e = path && mode ? parse_mode(mode, &m) : EINVAL;
    int fd = -1;
    if (e == 0) {
        // A FIFO opened to read and write is a reader of itself: on Linux
        // its open neither waits nor fails for want of a reader, and its
        // writes would wait for ever once the pipe is full. It needs a reader, as a writer does: a
        // writer's end, opened first, fails at once without one (ENXIO), and
        // held until the open is done, no reader sees its last writer leave.
        int probe = -1;
        struct stat st;
        if ((m.flags & O_ACCMODE) == O_RDWR && stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
            probe = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (probe < 0)
                e = errno;
        }
        // Without O_NONBLOCK a FIFO's open waits for its other end, and
        // some devices' for their line; O_NOCTTY keeps a terminal from
        // becoming the process's own.
        if (e == 0) {
            fd = open(path, m.flags | O_NONBLOCK | O_NOCTTY, 0666);
            e = fd < 0 ? errno : blocking(fd);
            if (e != 0 && fd >= 0)
                close(fd);
        }
        if (probe >= 0)
            close(probe);
    }
    FILE *fp = e == 0 ? stream_over(fd, m, &e) : nullptr;
    if (!fp)
        errno = e;
    return fp;
}

int host_file_set_mode(const char *path, int flags, mode_t mode)
{
    int fd = -1;
    int err = host_file_open(path, O_RDONLY | flags, 0, &fd);
    if (err == 0) {
        if (fchmod(fd, mode) != 0)
            err = errno;
        close(fd);
    }
    return err;
}

int host_file_set_open_mode(const char *path, int fd, mode_t mode)
{
    if (!path || fd < 0)
        return EINVAL;
    struct stat held, named;
    if (fstat(fd, &held) != 0)
        return errno;
    if (!S_ISREG(held.st_mode))
        return refusal(held);
    if ((mode & 077) && (lstat(path, &named) != 0 || !S_ISREG(named.st_mode) || named.st_dev != held.st_dev ||
                         named.st_ino != held.st_ino))
        return ELOOP;
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

int host_dir_set_mode(const char *path, mode_t mode)
{
    if (!path)
        return EINVAL;
    // A slash at the end would have the open follow a link there.
    std::string name(path);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = fchmod(fd, mode) == 0 ? 0 : errno;
    close(fd);
    return err;
}

const char *host_file_error_text(int err)
{
    if (err == HOST_FILE_NOT_REGULAR)
        return "not a regular file";
    return err == HOST_FILE_DANGLING ? "a link that leads nowhere" : std::strerror(err);
}

bool host_file_dangling(const char *path)
{
    struct stat st;
    if (!path || lstat(path, &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return stat(path, &st) != 0 && errno == ENOENT;
}

const char *host_file_odd_kind(const char *path)
{
    struct stat st;
    if (!path)
        return nullptr;
    if (stat(path, &st) != 0) {
        // A link that leads back into links: no open of the name succeeds.
        return errno == ELOOP && lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? "loop" : nullptr;
    }
    if (S_ISREG(st.st_mode))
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
