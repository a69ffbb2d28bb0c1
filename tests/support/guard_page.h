// Caller buffers that end where a page no one may touch begins: a call that
// reads or writes one byte past the size it was given faults at once, in
// every build, with or without the sanitizers.
#ifndef HLVD_TESTS_SUPPORT_GUARD_PAGE_H
#define HLVD_TESTS_SUPPORT_GUARD_PAGE_H

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace hlvdtest {

class GuardedBuffer {
public:
    GuardedBuffer()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap");
        base_ = static_cast<char *>(p);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0)
            throw std::runtime_error("mprotect");
    }
    ~GuardedBuffer() { munmap(base_, 2 * page_); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    // `n` bytes (at most a page) whose last one touches the guard page.
    char *tail(size_t n) { return base_ + page_ - n; }
    // The bytes of `bytes` placed so that the last one touches the guard
    // page; no terminator follows them.
    char *place(const std::string &bytes)
    {
        char *p = tail(bytes.size());
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

private:
    size_t page_ = 0;
    char *base_ = nullptr;
};

} // namespace hlvdtest

#endif
