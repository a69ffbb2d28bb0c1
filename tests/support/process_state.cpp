#include "support/process_state.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace hlvdtest {

namespace {

struct Kept {
    void *addr;
    size_t size;
    std::vector<unsigned char> saved;
};

std::vector<Kept> &kept()
{
    static std::vector<Kept> k;
    return k;
}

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
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (Kept &k : kept())
            std::memcpy(k.addr, k.saved.data(), k.size);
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
};

} // namespace

void keep_across_tests(void *addr, size_t size)
{
    kept().push_back(Kept{addr, size, {}});
}

void guard_process_state()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateGuard);
}

} // namespace hlvdtest
