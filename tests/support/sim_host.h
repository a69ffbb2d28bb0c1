// Test fixtures: a temporary simulated host per test, and file helpers.
#ifndef HLVD_TESTS_SIM_HOST_H
#define HLVD_TESTS_SIM_HOST_H

#include <string>

namespace hlvdtest {

// A simulated host in a fresh temporary directory, made from a machine
// description. The constructor points HLVD_SYSROOT at it and sets
// HLVD_NO_SLEEP=1; the destructor removes the directory.
//
// With Cleanup::keeper the directory is also removed when the test process
// ends without its destructor (killed, crashed): a keeper process makes it
// and waits, in a session of its own so that a kill of the test's process
// group does not reach it, for the test to end. A host whose sessions keep
// CHAP secrets asks for it.
class SimHost {
public:
    enum class Cleanup { destructor, keeper };

    // `machine_json` is the text of a machine description; empty means the
    // project's default machine.
    explicit SimHost(const std::string &machine_json = std::string(), Cleanup cleanup = Cleanup::destructor);
    ~SimHost();
    SimHost(const SimHost &) = delete;
    SimHost &operator=(const SimHost &) = delete;

    const std::string &root() const { return root_; }
    // A path below the sysroot, e.g. path("/tmp/x").
    std::string path(const std::string &abs) const { return root_ + abs; }

private:
    // Tells the keeper the directory is removed, and ends its watch.
    void release_keeper();

    std::string root_;
    int to_keeper_ = -1;
    int from_keeper_ = -1;
};

// A fresh empty directory below the system's temporary directory.
std::string make_temp_dir(const char *tag = "hlvdtest");
void remove_tree(const std::string &path);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);
bool file_exists(const std::string &path);

// Path of a file of the source tree, e.g. source_path("sim/machines/default.json").
std::string source_path(const std::string &rel);
// Path of a built file, e.g. binary_path("lib/libhlvdflash.so").
std::string binary_path(const std::string &rel);

} // namespace hlvdtest

#endif
