// A real iSCSI target for one test: a tgtd of its own on 127.0.0.1, on a free
// port and with a control port of its own, its LUNs on sparse files in the
// test's scratch folder; and libiscsi's command-line tools, which say what a
// second, independent initiator sees of the same target.
//
// tgtd runs under a keeper process that outlives the test: when the test
// process ends, however it ends (a crash, a kill at its time-out), the
// keeper kills tgtd and removes tgtd's socket files and the scratch folder.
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
Run run(const std::vector<std::string> &argv, int seconds = 10);

// The folder of tgtd's control sockets, and the files tgtd makes there for
// control port `n`.
const char *tgtd_socket_dir();
std::vector<std::string> tgtd_socket_files(int n);

// CHAP credentials: the initiator's proof, and for mutual CHAP the target's.
struct Chap {
    std::string user, secret;
    std::string target_user, target_secret;
};

class TgtTarget {
public:
    // One target named `name` with its controller LUN 0, open to every
    // initiator.
    explicit TgtTarget(const std::string &name);
    // Ends tgtd and waits until the keeper removed what it made.
    ~TgtTarget();
    TgtTarget(const TgtTarget &) = delete;
    TgtTarget &operator=(const TgtTarget &) = delete;

    // Starts tgtd and makes the target; false with `why` when it cannot.
    bool start(std::string *why);
    // Ends tgtd (it ignores SIGTERM while it has targets); true when it
    // ended by itself.
    bool stop();
    // Stops and continues tgtd: a target that no longer answers.
    bool pause();
    bool resume();

    // A LUN on a new sparse file of `bytes`; its backing file's path.
    bool add_lun(int lun, uint64_t bytes, std::string *why);
    bool delete_lun(int lun, std::string *why);
    std::string backing_file(int lun) const;
    // CHAP: an account the initiator must prove, or with `outgoing` the one
    // the target proves to an initiator that asks (mutual CHAP).
    bool add_account(const std::string &user, const std::string &secret, bool outgoing, std::string *why);
    // A login parameter of the target ("HeaderDigest", "None,CRC32C").
    bool set_param(const std::string &name, const std::string &value, std::string *why);
    // The initiator names of the target's sessions; false with `why` when
    // tgtadm's list cannot be read.
    bool session_initiators(std::vector<std::string> *names, std::string *why);

    const std::string &name() const { return name_; }
    int port() const { return port_; }
    int control() const { return control_; }
    pid_t pid() const { return pid_; }
    // "iscsi://[user%secret@]127.0.0.1:PORT/NAME/LUN" for libiscsi's tools.
    std::string url(int lun, const Chap &chap = Chap()) const;
    const std::string &scratch() const { return scratch_; }

private:
    Run tgtadm(const std::vector<std::string> &args);
    bool launch(std::string *why, bool *again);
    // The keeper's next report line, waiting at most `seconds`; empty when
    // none came (or the keeper is gone).
    std::string report(double seconds);
    // Ends the keeper's watch: it ends tgtd and removes what it made.
    void release();

    std::string name_;
    std::string scratch_;
    int port_ = 0;
    int control_ = 0;
    pid_t pid_ = -1;
    int to_keeper_ = -1;
    int from_keeper_ = -1;
    std::string reports_;
};

// What libiscsi's tools report of one LUN.
struct ToolLun {
    int number = -1;
    std::string type;          // iscsi-ls: "DIRECT_ACCESS", "STORAGE_ARRAY_CONTROLLER"
    std::string vendor;        // iscsi-inq, standard INQUIRY, as printed
    std::string product;
    std::string serial;        // iscsi-inq, unit serial number page
    bool capacity = false;     // iscsi-readcapacity16 read one
    uint64_t total_bytes = 0;
    uint32_t block_length = 0;
};
// The target's LUNs as iscsi-ls lists them, each with what iscsi-inq and
// iscsi-readcapacity16 say of it, logged in with `chap`; false with `why`
// when a tool fails or prints what does not parse. tgtd proves itself
// (mutual CHAP) in normal sessions only, so iscsi-ls, which starts with a
// discovery session, logs in one-way.
bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why, const Chap &chap = Chap());
// The peripheral device type number of a type name iscsi-ls prints, or -1.
int peripheral_type(const std::string &name);

} // namespace realtarget

#endif
