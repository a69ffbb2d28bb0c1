// Both the plain and the 64-bit entry points are defined here, so the C
// library's headers must not rename the one into the other.
#undef _FILE_OFFSET_BITS

#include "support/open_faults.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// One armed fault: the calls seen on its path and whether it was answered.
struct Plan {
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string path;
    int nth = 0;
    int err = 0;
    bool writes = false; // only the opens that ask to write count
    int calls = 0;
    bool fired = false;
};

Plan &open_plan()
{
    static Plan p;
    return p;
}

Plan &sync_plan()
{
    static Plan p;
    return p;
}

void arm(Plan &p, const std::string &path, int nth, int err, bool writes = false)
{
    std::lock_guard<std::mutex> hold(p.lock);
    p.path = path;
    p.nth = nth;
    p.err = err;
    p.writes = writes;
    p.calls = 0;
    p.fired = false;
    p.armed.store(true, std::memory_order_release);
}

void disarm(Plan &p)
{
    std::lock_guard<std::mutex> hold(p.lock);
    p.armed.store(false, std::memory_order_release);
    p.path.clear();
}

bool was_fired(Plan &p)
{
    std::lock_guard<std::mutex> hold(p.lock);
    return p.fired;
}

// Counts a call on the plan's path: true when it is the one to fail (errno
// is then set). `same` tells whether the call is on that path.
template <typename Same> bool fail_call(Plan &p, Same same)
{
    if (!p.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> hold(p.lock);
    if (!same(p.path) || ++p.calls != p.nth)
        return false;
    p.fired = true;
    errno = p.err;
    return true;
}

// True when this open is to fail; `write` tells whether it asks to write.
bool fail_now(const char *path, bool write)
{
    Plan &p = open_plan();
    return path && fail_call(p, [&](const std::string &armed) { return armed == path && (write || !p.writes); });
}

bool writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

// True when this flush is to fail: a descriptor of the armed file (64-bit
// forms, as this file's own are not).
bool sync_fails(int fd)
{
    return fail_call(sync_plan(), [fd](const std::string &armed) {
        struct stat64 held, named;
        return fstat64(fd, &held) == 0 && stat64(armed.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
               held.st_ino == named.st_ino;
    });
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool takes_mode(int flags)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return true;
#endif
    return (flags & O_CREAT) != 0;
}

int open_with(const char *name, const char *path, int flags, mode_t mode)
{
    if (fail_now(path, writes(flags)))
        return -1;
    using Fn = int (*)(const char *, int, ...);
    static Fn real_open = next<Fn>("open");
    static Fn real_open64 = next<Fn>("open64");
    Fn f = std::strcmp(name, "open") == 0 ? real_open : real_open64;
    if (!f) {
        errno = ENOSYS;
        return -1;
    }
    return f(path, flags, mode);
}

int openat_with(const char *name, int dirfd, const char *path, int flags, mode_t mode)
{
    if ((dirfd == AT_FDCWD || (path && path[0] == '/')) && fail_now(path, writes(flags)))
        return -1;
    using Fn = int (*)(int, const char *, int, ...);
    static Fn real_openat = next<Fn>("openat");
    static Fn real_openat64 = next<Fn>("openat64");
    Fn f = std::strcmp(name, "openat") == 0 ? real_openat : real_openat64;
    if (!f) {
        errno = ENOSYS;
        return -1;
    }
    return f(dirfd, path, flags, mode);
}

FILE *fopen_with(const char *name, const char *path, const char *mode)
{
    if (fail_now(path, mode && (mode[0] != 'r' || std::strchr(mode, '+'))))
        return nullptr;
    using Fn = FILE *(*)(const char *, const char *);
    static Fn real_fopen = next<Fn>("fopen");
    static Fn real_fopen64 = next<Fn>("fopen64");
    Fn f = std::strcmp(name, "fopen") == 0 ? real_fopen : real_fopen64;
    if (!f) {
        errno = ENOSYS;
        return nullptr;
    }
    return f(path, mode);
}

mode_t mode_arg(int flags, va_list ap)
{
    return takes_mode(flags) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

} // namespace

// The program's own entry points, in front of the C library's. With
// _FILE_OFFSET_BITS=64 a 32-bit build calls the 64-bit names.
extern "C" {

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_with("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_with("open64", path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return openat_with("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return openat_with("openat64", dirfd, path, flags, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    return fopen_with("fopen", path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return fopen_with("fopen64", path, mode);
}

// What was written stays written, as on a disk whose flush fails.
int fsync(int fd)
{
    using Fn = int (*)(int);
    static Fn real_fsync = next<Fn>("fsync");
    if (!real_fsync) {
        errno = ENOSYS;
        return -1;
    }
    if (!sync_fails(fd))
        return real_fsync(fd);
    const int err = errno;
    real_fsync(fd);
    errno = err;
    return -1;
}

} // extern "C"

namespace hlvdtest {

OpenFault::OpenFault(const std::string &path, int nth, int err, bool writes)
{
    arm(open_plan(), path, nth, err, writes);
}

OpenFault::~OpenFault()
{
    disarm(open_plan());
}

int OpenFault::opens() const
{
    Plan &p = open_plan();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.calls;
}

bool OpenFault::fired() const
{
    return was_fired(open_plan());
}

SyncFault::SyncFault(const std::string &path, int nth, int err)
{
    arm(sync_plan(), path, nth, err);
}

SyncFault::~SyncFault()
{
    disarm(sync_plan());
}

bool SyncFault::fired() const
{
    return was_fired(sync_plan());
}

} // namespace hlvdtest
