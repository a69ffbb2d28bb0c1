/*
 * Replaces fsync for the whole program. While a SyncFault lives, fsync calls on descriptors of the
 * planned file are counted. The nth call still runs the real fsync but reports failure with the
 * planned errno. Every other call goes to the next fsync that dlsym finds.
 */
#include "support/sync_faults.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Shared by the hook and SyncFault. armed is read without the lock, so calls made while unarmed
// never take it.
struct Plan {
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string path;
    int nth = 0;
    int err = 0;
    int syncs = 0;
    bool fired = false;
};

Plan &plan()
{
    static Plan p;
    return p;
}

// True when this flush is to fail.
bool fail_now(int fd)
{
    Plan &p = plan();
    if (!p.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> hold(p.lock);
    struct stat held, named;
    // The descriptor matches by device and inode of whatever file the path names at this call.
    // When the path no longer exists, nothing matches.
    if (fstat(fd, &held) != 0 || stat(p.path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return false;
    // Only matching calls are counted. After the nth, the count runs past nth, so later calls
    // pass.
    if (++p.syncs != p.nth)
        return false;
    p.fired = true;
    return true;
}

} // namespace

extern "C" int fsync(int fd)
{
    using Fn = int (*)(int);
    // Looked up once; RTLD_NEXT finds the C library's fsync behind this one.
    static Fn real_fsync = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    if (!real_fsync) {
        errno = ENOSYS;
        return -1;
    }
    if (!fail_now(fd))
        return real_fsync(fd);
    // The data is still flushed, so the file holds what was written.
    real_fsync(fd);
    errno = plan().err;
    return -1;
}

namespace hlvdtest {

SyncFault::SyncFault(const std::string &path, int nth, int err)
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    p.path = path;
    p.nth = nth;
    p.err = err;
    p.syncs = 0;
    p.fired = false;
    // The release store comes after the fields are set and pairs with the acquire load in
    // fail_now.
    p.armed.store(true, std::memory_order_release);
}

SyncFault::~SyncFault()
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    p.armed.store(false, std::memory_order_release);
    p.path.clear();
}

bool SyncFault::fired() const
{
    Plan &p = plan();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.fired;
}

} // namespace hlvdtest
