// A SendTargets portal whose answer a test writes, for what tgtd never
// answers: a target with several portals in one answer (tgtd names each
// target at the portal asked only), or an exchange or a login that breaks.
//
// It listens on 127.0.0.1, on a port of its own, and serves discovery
// sessions without CHAP and digests one at a time from a thread of its own
// until it is destroyed; every wait is bounded.
#ifndef HLVD_TESTS_REALTARGET_SCRIPTED_PORTAL_H
#define HLVD_TESTS_REALTARGET_SCRIPTED_PORTAL_H

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace realtarget {

class ScriptedPortal {
public:
    // `answer`: the SendTargets answer's keys in order ("TargetName=iqn...",
    // "TargetAddress=127.0.0.1:3260,1"); without any, the portal closes the
    // connection at the SendTargets request instead of answering. With
    // `close_at_login` it closes the connection at the login request.
    explicit ScriptedPortal(const std::vector<std::string> &answer, bool close_at_login = false);
    ~ScriptedPortal();
    ScriptedPortal(const ScriptedPortal &) = delete;
    ScriptedPortal &operator=(const ScriptedPortal &) = delete;

    // Starts listening and serving; false with `why` when it cannot.
    bool start(std::string *why);
    int port() const { return port_; }

private:
    void serve();
    void serve_connection(int fd);

    std::string answer_;
    bool close_at_sendtargets_;
    bool close_at_login_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace realtarget

#endif
