/*
 * Gives the fuzz targets scratch directories and whole-file reads and writes, each of which aborts
 * the process when it fails. Every directory that scratch_dir makes is recorded in one
 * heap-allocated list. The first call to scratch_dir registers a single exit handler, and at exit
 * that handler walks the list and deletes each directory tree.
 */
#include "support/fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/machine.h"

namespace hlvdfuzz
{

namespace
{

// Never destroyed: the exit handler that reads it runs after static
// destructors registered later.
std::vector<std::string> &made_dirs()
{
    static std::vector<std::string> *dirs = new std::vector<std::string>;
    return *dirs;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    // A non-zero result from remove makes nftw stop walking that tree.
    return ::remove(path);
}

void remove_made_dirs()
{
    // FTW_DEPTH visits a directory's contents before the directory itself, so each directory is
    // already empty when it is removed; FTW_PHYS keeps the walk from following symbolic links out
    // of the tree.
    for (const std::string &d : made_dirs())
        nftw(d.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

std::string scratch_dir(const char *tag)
{
    static std::once_flag once;
    // call_once registers the handler exactly once, however many directories are made.
    std::call_once(once, [] { std::atexit(remove_made_dirs); });
    const char *base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the trailing XXXXXX in place,
    // which is why the string's own buffer is passed to it.
    std::string buf = std::string(base && base[0] ? base : "/tmp") + "/hlvdfuzz-" + tag + ".XXXXXX";
    if (!mkdtemp(&buf[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    made_dirs().push_back(buf);
    return buf;
}

void write_file(const std::string &path, const uint8_t *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done until all size bytes are
    // written; a zero or negative return aborts instead of looping forever.
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void make_dirs(const std::string &path)
{
    // Each prefix that ends before a slash is created, and then the whole path; for "/a/b" that is
    // "/a" and then "/a/b". Starting at index 1 skips the empty prefix before a leading slash, and
    // mkdir errors such as an existing directory are ignored.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/')
            mkdir(path.substr(0, at).c_str(), 0755);
    }
}

std::string read_file(const std::string &path)
{
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
        std::abort();
    }
    std::string text;
    char buf[4096];
    size_t n;
    // fread returns 0 both at end of file and on a read error, so either one ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        text.append(buf, n);
    std::fclose(in);
    return text;
}

std::string default_machine_text()
{
    return read_file(hlvdsim::default_machine_path());
}

} // namespace hlvdfuzz
