/*
 * Saves, before each GoogleTest test, the process state tests change and puts it back when the
 * test ends: registered byte ranges, the working directory, the umask, resource limits, signal
 * dispositions and the environment. Static initialisers call keep_across_tests to register ranges
 * before main; the tests' main calls guard_process_state to append the listener. OnTestStart
 * snapshots everything into the listener's fields, and OnTestEnd writes each item back from that
 * snapshot.
 */
#include "support/process_state.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The POSIX environment array, walked by environment().
extern char **environ;

namespace hlvdtest {

namespace {

// A registered range and the copy of its bytes taken at the start of the running test.
struct Kept {
    void *addr;
    size_t size;
    std::vector<unsigned char> saved;
};

// Built on first use, so registrations from static initialisers in other files find it whatever
// the order of initialisation.
std::vector<Kept> &kept()
{
    static std::vector<Kept> k;
    return k;
}

// Entries without '=' are skipped; a name seen twice keeps its later value. "A=b=c" gives name
// "A", value "b=c".
std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq)
            env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    return env;
}

class StateGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        env_ = environment();
        for (Kept &k : kept()) {
            const unsigned char *p = static_cast<const unsigned char *>(k.addr);
            k.saved.assign(p, p + k.size);
        }
        char dir[PATH_MAX];
        // When getcwd fails cwd_ stays empty, and OnTestEnd then leaves the directory alone.
        cwd_ = getcwd(dir, sizeof dir) ? dir : "";
        // The umask can only be read by setting it, so 022 is set briefly and the old value put
        // straight back.
        umask_ = umask(022);
        umask(umask_);
        // Only the limits that could be read are marked for restoring.
        for (int r = 0; r < RLIM_NLIMITS; ++r)
            limited_[r] = getrlimit(r, &limits_[r]) == 0;
        // SIGKILL and SIGSTOP are left out because their dispositions cannot be set again.
        for (int sig = 1; sig < NSIG; ++sig)
            handled_[sig] = sig != SIGKILL && sig != SIGSTOP && sigaction(sig, nullptr, &actions_[sig]) == 0;
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (Kept &k : kept())
            std::memcpy(k.addr, k.saved.data(), k.size);
        // A test that works in its host's directory, lowers a limit or
        // ignores a signal to see a call fail leaves the process as it was.
        if (!cwd_.empty() && chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << cwd_;
        umask(umask_);
        // Only limits that differ from the snapshot are set again.
        for (int r = 0; r < RLIM_NLIMITS; ++r) {
            struct rlimit now;
            if (limited_[r] && getrlimit(r, &now) == 0 &&
                (now.rlim_cur != limits_[r].rlim_cur || now.rlim_max != limits_[r].rlim_max))
                setrlimit(r, &limits_[r]);
        }
        for (int sig = 1; sig < NSIG; ++sig) {
            if (handled_[sig])
                sigaction(sig, &actions_[sig], nullptr);
        }
        // Names the test added are unset first; then each saved name that was removed or changed
        // gets its old value.
        const std::map<std::string, std::string> now = environment();
        for (const auto &v : now) {
            if (!env_.count(v.first))
                unsetenv(v.first.c_str());
        }
        for (const auto &v : env_) {
            auto it = now.find(v.first);
            if (it == now.end() || it->second != v.second)
                setenv(v.first.c_str(), v.second.c_str(), 1);
        }
        // The C library reads TZ again only when asked.
        tzset();
    }

private:
    std::map<std::string, std::string> env_;
    std::string cwd_;
    mode_t umask_ = 022;
    struct rlimit limits_[RLIM_NLIMITS] = {};
    bool limited_[RLIM_NLIMITS] = {};
    struct sigaction actions_[NSIG] = {};
    bool handled_[NSIG] = {};
};

} // namespace

// The copy stays empty until the next OnTestStart fills it.
void keep_across_tests(void *addr, size_t size)
{
    kept().push_back(Kept{addr, size, {}});
}

// GoogleTest's listener list takes ownership of the listener.
void guard_process_state()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateGuard);
}

} // namespace hlvdtest
