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
#include <sys/types.h>

namespace {

struct Plan {
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string path;
    int nth = 0;
    int err = 0;
    int opens = 0;
    bool fired = false;
};

Plan &plan()
{
    static Plan p;
    return p;
}

// True when this open is to fail (errno is then set).
bool fail_now(const char *path)
{
    Plan &p = plan();
    if (!p.armed.load(std::memory_order_acquire) || !path)
        return false;
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.path != path)
        return false;
    if (++p.opens != p.nth)
        return false;
    p.fired = true;
    errno = p.err;
    return true;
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
    if (fail_now(path))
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
    if ((dirfd == AT_FDCWD || (path && path[0] == '/')) && fail_now(path))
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
    if (fail_now(path))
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

} // extern "C"

namespace hlvdtest {

OpenFault::OpenFault(const std::string &path, int nth, int err)
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    p.path = path;
    p.nth = nth;
    p.err = err;
    p.opens = 0;
    p.fired = false;
    p.armed.store(true, std::memory_order_release);
}

OpenFault::~OpenFault()
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    p.armed.store(false, std::memory_order_release);
    p.path.clear();
}

int OpenFault::opens() const
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.opens;
}

bool OpenFault::fired() const
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.fired;
}

} // namespace hlvdtest
