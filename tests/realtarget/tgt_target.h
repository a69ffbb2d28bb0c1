// A real iSCSI target for one test: a tgtd of its own on 127.0.0.1, on a free
// port and with its own control port, its LUNs on sparse files in the test's
// scratch folder; and libiscsi's command-line tools, which say what a
// second, independent initiator sees of the same target.
#ifndef HLVD_TESTS_REALTARGET_TGT_TARGET_H
#define HLVD_TESTS_REALTARGET_TGT_TARGET_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace realtarget {

// Why the real-target tests cannot run as this user, or empty: tgtd is
// started only as root.
std::string skip_reason();

// A program's exit status (or -1 when it could not be run) and what it
// printed on standard output and error.
struct Run {
    int status = -1;
    std::string output;
};
// Runs `argv` (no shell) and waits at most `seconds` for it.
Run run(const std::vector<std::string> &argv, int seconds = 30);

class TgtTarget {
public:
    // One target named `name` with its controller LUN 0, open to every
    // initiator.
    explicit TgtTarget(const std::string &name);
    ~TgtTarget();
    TgtTarget(const TgtTarget &) = delete;
    TgtTarget &operator=(const TgtTarget &) = delete;

    // Starts tgtd and makes the target; false with `why` when it cannot.
    bool start(std::string *why);
    // Ends tgtd (it ignores SIGTERM while it has targets); true when it
    // ended by itself.
    bool stop();

    // A LUN on a new sparse file of `bytes`; its backing file's path.
    bool add_lun(int lun, uint64_t bytes, std::string *why);
    bool delete_lun(int lun, std::string *why);
    std::string backing_file(int lun) const;

    const std::string &name() const { return name_; }
    int port() const { return port_; }
    // "iscsi://127.0.0.1:PORT/NAME/LUN" for libiscsi's tools.
    std::string url(int lun) const;
    const std::string &scratch() const { return scratch_; }

private:
    Run tgtadm(const std::vector<std::string> &args);

    std::string name_;
    std::string scratch_;
    int port_ = 0;
    int control_ = 0;
    pid_t pid_ = -1;
};

// What libiscsi's tools report of one LUN.
struct ToolLun {
    int number = -1;
    std::string type;          // iscsi-ls: "DIRECT_ACCESS", "STORAGE_ARRAY_CONTROLLER"
    std::string serial;        // iscsi-inq, unit serial number page, as printed
    uint64_t total_bytes = 0;  // iscsi-readcapacity16; 0 when it failed
    uint32_t block_length = 0; // iscsi-readcapacity16
};
// The target's LUNs as iscsi-ls lists them, each with what iscsi-inq and
// iscsi-readcapacity16 say of it; false with `why` when a tool fails.
bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why);
// The peripheral device type number of a type name iscsi-ls prints, or -1.
int peripheral_type(const std::string &name);

} // namespace realtarget

#endif
