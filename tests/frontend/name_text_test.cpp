// Adapter text as part of a file name: kept when it is safe, encoded where a
// file name cannot carry it, never two texts to one name, refused and never
// cut when it does not fit.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "os/name_text.h"

namespace {
namespace name_text_test {

TEST(NameText, KeepsSafeTextAndEncodesTheRest)
{
    struct Case {
        std::string text;
        size_t size;
        const char *name; // nullptr: refused
    } cases[] = {
        {"AW2SIM00001", 64, "AW2SIM00001"},
        {"", 64, ""},
        {"A/B", 64, "A%2FB"},
        {"A%2FB", 64, "A%252FB"},
        {"../etc/passwd", 64, "..%2Fetc%2Fpasswd"},
        {".", 64, "%2E"},
        {"..", 64, "%2E%2E"},
        {"...", 64, "..."},
        {".a", 64, ".a"},
        {"a\nb\x1f\x7f", 64, "a%0Ab%1F%7F"},
        {"serial \xc3\xa9 #1", 64, "serial \xc3\xa9 #1"},
        {std::string("AB\0/C", 5), 64, "AB"},
        {"A/B", 6, "A%2FB"},
        {"A/B", 5, nullptr},
        {"ABCDE", 6, "ABCDE"},
        {"ABCDE", 5, nullptr},
        {"", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.size));
        char out[64];
        std::fill(out, out + sizeof out, 'x');
        int n = name_text_encode(c.text.data(), c.text.size(), out, c.size);
        if (!c.name) {
            EXPECT_EQ(-1, n);
            continue;
        }
        ASSERT_EQ(static_cast<int>(std::string(c.name).size()), n);
        EXPECT_EQ(std::string(c.name), std::string(out));
        EXPECT_EQ('x', out[c.size < sizeof out ? c.size : sizeof out - 1]) << "wrote past its size";
    }
}

// Every short text over the bytes that matter gets a name of its own.
TEST(NameText, TwoTextsNeverShareAName)
{
    const std::string bytes = std::string("/%2F.a\x01", 7);
    std::set<std::string> texts{""}, names;
    for (int round = 0; round < 3; ++round) {
        std::set<std::string> longer = texts;
        for (const std::string &t : texts)
            for (char b : bytes)
                longer.insert(t + b);
        texts = longer;
    }
    for (const std::string &t : texts) {
        char out[16];
        ASSERT_GE(name_text_encode(t.data(), t.size(), out, sizeof out), 0) << t;
        EXPECT_EQ(std::string::npos, std::string(out).find('/'));
        names.insert(out);
    }
    EXPECT_EQ(texts.size(), names.size());
}

} // namespace name_text_test
} // namespace
