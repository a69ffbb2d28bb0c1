// A real iSCSI target for one test: a tgtd of its own on 127.0.0.1, on a free
// port and with a control port of its own, its LUNs on sparse files in the
// test's scratch folder; and libiscsi's command-line tools, which say what a
// second, independent initiator sees of the same target.
//
// A port is free only until tgtd binds it: tgtd that cannot bind its portal
// goes on without it, and whatever listens there (another test's tgtd with
// the same target name) would answer in its place. So a portal counts only
// when every socket that listens on its port is one of tgtd's own (its
// process's descriptors, found through /proc); otherwise tgtd starts again
// on another port.
//
// tgtd runs under a keeper process that outlives the test: when the test
// process ends, however it ends (a crash, a kill at its time-out), the
// keeper kills tgtd and removes tgtd's socket files and the scratch folder,
// which the keeper itself makes.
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
// Runs `argv` (no shell) and waits at most `seconds` for it: a program still
// running then is killed and fails the run, and it is killed too when the
// test process ends, however it ends.
Run run(const std::vector<std::string> &argv, int seconds = 10);

// The folder of tgtd's control sockets, and the files tgtd makes there for
// control port `n`.
const char *tgtd_socket_dir();
std::vector<std::string> tgtd_socket_files(int n);

// The TCP sockets (IPv4 and IPv6) that listen on local port `port`, and
// those connected to remote port `port`, by inode; false with `why` when
// the kernel's tables do not read.
bool tcp_listeners(int port, std::vector<unsigned long> *inodes, std::string *why);
bool tcp_connections_to(int port, std::vector<unsigned long> *inodes, std::string *why);
// The inodes of the sockets process `pid` holds open.
std::vector<unsigned long> sockets_of(pid_t pid);

// CHAP credentials: the initiator's proof, and for mutual CHAP the target's.
struct Chap {
    std::string user, secret;
    std::string target_user, target_secret;
};

class TgtTarget {
public:
    // One target named `name` (tid 1) with its controller LUN 0, open to
    // every initiator.
    explicit TgtTarget(const std::string &name);
    // Ends tgtd and waits until the keeper removed what it made.
    ~TgtTarget();
    TgtTarget(const TgtTarget &) = delete;
    TgtTarget &operator=(const TgtTarget &) = delete;

    // Ports to try for the portal before free ones, in order (a test that
    // puts a foreign listener in tgtd's way).
    void try_ports_first(const std::vector<int> &ports) { first_ports_ = ports; }
    // Starts tgtd and makes the target; false with `why` when it cannot.
    bool start(std::string *why);
    // Ends tgtd (it ignores SIGTERM while it has targets); true when it
    // ended by itself.
    bool stop();
    // Stops and continues tgtd: a target that no longer answers.
    bool pause();
    bool resume();

    // Another target, open to every initiator; its tid, or -1 with `why`.
    int add_target(const std::string &name, std::string *why);
    // Another portal on 127.0.0.1, on a free port that only tgtd listens
    // on; its port, or 0 with `why`.
    int add_portal(std::string *why);

    // A LUN on a new sparse file of `bytes` (of target `tid`); its backing
    // file's path.
    bool add_lun(int lun, uint64_t bytes, std::string *why) { return add_lun(kFirstTid, lun, bytes, why); }
    bool add_lun(int tid, int lun, uint64_t bytes, std::string *why);
    bool delete_lun(int lun, std::string *why);
    std::string backing_file(int lun) const { return backing_file(kFirstTid, lun); }
    std::string backing_file(int tid, int lun) const;
    // CHAP: an account the initiator must prove, or with `outgoing` the one
    // the target proves to an initiator that asks (mutual CHAP); of target
    // `tid`, or with kDiscovery of every discovery session. A user given
    // again keeps the secret it was given first.
    bool add_account(const std::string &user, const std::string &secret, bool outgoing, std::string *why)
    {
        return add_account(kFirstTid, user, secret, outgoing, why);
    }
    bool add_account(int tid, const std::string &user, const std::string &secret, bool outgoing, std::string *why);
    // A login parameter of the target ("HeaderDigest", "None,CRC32C").
    bool set_param(const std::string &name, const std::string &value, std::string *why);
    // The initiator names of the target's sessions; false with `why` when
    // tgtadm's list cannot be read.
    bool session_initiators(std::vector<std::string> *names, std::string *why)
    {
        return session_initiators(kFirstTid, names, why);
    }
    bool session_initiators(int tid, std::vector<std::string> *names, std::string *why);

    const std::string &name() const { return name_; }
    int port() const { return port_; }
    // Every portal's port, the first one's first.
    const std::vector<int> &ports() const { return ports_; }
    int control() const { return control_; }
    pid_t pid() const { return pid_; }
    // "iscsi://[user%secret@]127.0.0.1:PORT/NAME/LUN" for libiscsi's tools.
    std::string url(int lun, const Chap &chap = Chap()) const { return url(name_, lun, chap); }
    std::string url(const std::string &target, int lun, const Chap &chap = Chap()) const;
    const std::string &scratch() const { return scratch_; }

    static const int kFirstTid = 1;
    static const int kDiscovery = 0;

private:
    Run tgtadm(const std::vector<std::string> &args);
    bool launch(std::string *why, bool *again);
    // The next port to try for a portal.
    int next_port();
    // Whether every listener on `port` is tgtd's, and one is there; `foreign`
    // when another process listens there.
    bool owns(int port, bool *foreign, std::string *why);
    // The keeper's next report line, waiting at most `seconds`; empty when
    // none came (or the keeper is gone).
    std::string report(double seconds);
    // Ends the keeper's watch: it ends tgtd and removes what it made.
    void release();

    std::string name_;
    std::string scratch_;
    int port_ = 0;
    std::vector<int> ports_;
    std::vector<int> first_ports_;
    std::vector<int> tids_;
    std::vector<std::string> accounts_;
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
// discovery session, logs in one-way. `target` names another target of the
// same tgtd than the first.
bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why, const Chap &chap = Chap(),
               const std::string &target = std::string());

// A target and its portals ("127.0.0.1:3260,1") as libiscsi's discovery
// reports them.
struct ToolTarget {
    std::string name;
    std::vector<std::string> portals;
};
// What iscsi-ls finds by SendTargets discovery at 127.0.0.1:`port`, logged
// in with `chap` (one-way); false with `why` when it fails or prints what
// does not parse.
bool tool_discovery(int port, std::vector<ToolTarget> *targets, std::string *why, const Chap &chap = Chap());
// The peripheral device type number of a type name iscsi-ls prints, or -1.
int peripheral_type(const std::string &name);

} // namespace realtarget

#endif
