// The management log, the log-level file and counted memory.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/adapter/log_level.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "vexo_test_tree.h"

namespace {
namespace log_test {

using hlvdtest::SimHost;
using hlvdtest::file_exists;
using hlvdtest::read_file;
using hlvdtest::write_file;
using namespace vexotest;

// Paths are written as on a real host; each test passes them through host.path so files land
// inside the SimHost tree.
const char kLevelFile[] = "/etc/config/TAQ/vexo/libvexo.conf";
const char kLogFile[] = "/var/log/TAQ/vexo/vexo2d.log";
// The header alone, with no level line, is also a case in LevelIsReadFromTheFile, where the held
// level stays and the file is left as it is.
const char kHeader[] = "#VEXOLogLevel: Control the number of messages logged to the vexo2d.log file.\n"
                       "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, "
                       "5 - INFORMATION, 6 - DEBUG.\n";

// Builds a level file byte for byte as tests expect the library to write it, with no newline after
// the number: level 6 gives the header followed by "VEXOLogLevel 6".
std::string level_file_text(int level)
{
    return std::string(kHeader) + "VEXOLogLevel " + std::to_string(level);
}

// Gives 0 when stat fails, so a missing file fails the 0644 checks instead of passing.
unsigned file_mode(const std::string &path)
{
    struct stat st;
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so a stray one also fails a
    // 0644 check.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Whether `text` is one log line: ctime's stamp without its newline
// ("Mon Jan  2 15:04:05 2006"), the process id, three blanks and `message`.
bool is_log_line(const std::string &text, const std::string &pid, const std::string &message)
{
    // A: an upper-case letter, a: a lower-case one, 9: a digit, _: a blank or a digit.
    const std::string stamp = "Aaa Aaa _9 99:99:99 9999,";
    // A shorter text cannot hold the stamp; checking first also keeps text[i] in range.
    if (text.size() < stamp.size())
        return false;
    for (size_t i = 0; i < stamp.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok;
        // Each pattern character picks a test; blanks, colons and the comma fall to the default
        // and must match exactly.
        switch (stamp[i]) {
        case 'A': ok = std::isupper(c) != 0; break;
        case 'a': ok = std::islower(c) != 0; break;
        case '9': ok = std::isdigit(c) != 0; break;
        case '_': ok = c == ' ' || std::isdigit(c) != 0; break;
        default: ok = c == static_cast<unsigned char>(stamp[i]);
        }
        if (!ok)
            return false;
    }
    // Everything after the stamp must equal pid, ",   " and message up to the end, so extra text
    // fails: "Mon Jan  2 15:04:05 2006,1234,   ERROR:m\n" matches pid "1234" and message
    // "ERROR:m\n".
    return text.compare(stamp.size(), std::string::npos, pid + ",   " + message) == 0;
}

// Returns an empty list when the directory cannot be opened; entries come in readdir order, so
// callers only compare lists of one name.
std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Each case diffs the log before and after one pdebug call, so only the text that call added is
// checked.
TEST(VexoLog, LineFormatAndFilters)
{
    SimHost host(kNoAdapterMachine);
    ASSERT_EQ(0, vexo_log_open());
    const std::string pid = std::to_string(getpid());

    struct Case {
        int level;      // vexo_debug_level
        int mask;       // source of the line
        int line_level; // level of the line
        const char *expect; // text after the three blanks; null: dropped
    } cases[] = {
        {3, VEXO_LOG_CORE, 3, "ERROR:m\n"},
        {3, VEXO_LOG_BACKEND, 2, "CRITICAL:m\n"},
        {3, VEXO_LOG_CORE, 1, "FATAL:m\n"},
        {3, VEXO_LOG_CORE, 5, nullptr},
        {6, VEXO_LOG_BACKEND, 4, "Warning:m\n"},
        {6, VEXO_LOG_CORE, 5, "INFO:m\n"},
        {6, VEXO_LOG_CORE, 6, "m\n"},
        {0, VEXO_LOG_CORE, 1, nullptr},
        {6, 4, 1, nullptr}, // a source that is not enabled
    };
    // Level 6 lines get no prefix and level 4 uses mixed-case "Warning"; level 0 drops even FATAL,
    // and mask 4 is a source that is not enabled.
    for (const Case &c : cases) {
        std::string before = read_file(host.path(kLogFile));
        vexo_debug_level = c.level;
        pdebug(c.mask, c.line_level, "%s\n", "m");
        // The substr relies on the log only growing between the two reads.
        std::string added = read_file(host.path(kLogFile)).substr(before.size());
        if (!c.expect) {
            EXPECT_EQ("", added) << c.level << " " << c.mask << " " << c.line_level;
            continue;
        }
        EXPECT_TRUE(is_log_line(added, pid, c.expect)) << added;
    }

    // Once closed, nothing is written even at level 6.
    vexo_log_close();
    vexo_debug_level = 6;
    std::string before = read_file(host.path(kLogFile));
    pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "after close\n");
    EXPECT_EQ(before, read_file(host.path(kLogFile)));
}

// vexo_counter counts blocks still held: ten allocations less four frees is start + 6.
TEST(VexoLog, CountedMemoryBalances)
{
    int start = vexo_counter;
    void *blocks[10];
    for (void *&b : blocks)
        b = vexo_dmalloc(16);
    for (int i = 0; i < 4; ++i)
        vexo_dfree(blocks[i]);
    EXPECT_EQ(start + 6, vexo_counter);
    // Freeing null leaves the count unchanged.
    vexo_dfree(nullptr);
    EXPECT_EQ(start + 6, vexo_counter);
    for (int i = 4; i < 10; ++i)
        vexo_dfree(blocks[i]);
    EXPECT_EQ(start, vexo_counter);
}

// With no level file, the first start writes one at level 0 and mode 0644, so logging stays off
// and the log stays empty.
TEST(VexoLog, FirstStartWritesTheLevelFile)
{
    SimHost host(kNoAdapterMachine);
    ASSERT_FALSE(file_exists(host.path(kLevelFile)));
    int start = vexo_counter;

    VEXO_init();
    EXPECT_EQ(level_file_text(0), read_file(host.path(kLevelFile)));
    EXPECT_EQ(0644u, file_mode(host.path(kLevelFile)));
    EXPECT_EQ(0, vexo_debug_level);
    EXPECT_EQ("", read_file(host.path(kLogFile))); // logging stays disabled

    VEXO_exit();
    EXPECT_EQ(start, vexo_counter);
}

// A non-number reads as 0 and keeps the file; a line that does not match leaves the level; 9, -1
// and an overflow keep the old level and rewrite the file with it; of two lines the later wins.
TEST(VexoLog, LevelIsReadFromTheFile)
{
    SimHost host(kNoAdapterMachine);
    struct Case {
        const char *text;  // file content
        int before;        // level held before
        int after;         // level after the read
        bool rewritten;    // file replaced by a fresh one with `after`
    } cases[] = {
        {"VEXOLogLevel 5", 3, 5, false},
        {"VEXOLogLevel x", 3, 0, false},
        {"VEXOLogLevel:6", 2, 2, false},
        {"VEXOLogLevel \n", 2, 2, false},
        {"VEXOLogLevel 9", 4, 4, true},
        {"VEXOLogLevel -1", 4, 4, true},
        {"VEXOLogLevel 99999999999999999999", 4, 4, true},
        {"VEXOLogLevel 2\nVEXOLogLevel 4\n", 0, 4, false},
        {kHeader, 1, 1, false},
    };
    for (const Case &c : cases) {
        write_file(host.path(kLevelFile), c.text);
        // Setting 0600 first lets the check below show the mode becomes 0644 after every read,
        // even when the text is kept.
        chmod(host.path(kLevelFile).c_str(), 0600);
        vexo_debug_level = c.before;
        EXPECT_EQ(0, VEXO_update_loglevel());
        EXPECT_EQ(c.after, vexo_debug_level) << c.text;
        EXPECT_EQ(c.rewritten ? level_file_text(c.after) : std::string(c.text), read_file(host.path(kLevelFile)))
            << c.text;
        EXPECT_EQ(0644u, file_mode(host.path(kLevelFile)));
    }
}

// The debug level is property 3 of the root, tag 0.
TEST(VexoLog, DebugLevelPropertyGoesThroughTheFile)
{
    SimHost host(kNoAdapterMachine);
    write_file(host.path(kLevelFile), level_file_text(3));
    VEXO_init();
    EXPECT_EQ(3, vexo_debug_level);
    node_tag_t level = tag_of(0, "vexodebuglevel", VEXO_NODE_PROPERTY);
    ASSERT_EQ(3, level);

    char value[VEXO_VALUE_SIZE] = "6";
    EXPECT_EQ(0, VEXO_set_property_val(0, level, value, sizeof value));
    EXPECT_EQ(6, vexo_debug_level);
    EXPECT_EQ(level_file_text(6), read_file(host.path(kLevelFile)));
    EXPECT_EQ(0644u, file_mode(host.path(kLevelFile)));
    // A single entry shows the write leaves no other file beside libvexo.conf.
    EXPECT_EQ(std::vector<std::string>{"libvexo.conf"}, dir_entries(host.path("/etc/config/TAQ/vexo")));

    // A later line of the new level reaches the log.
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "now at debug\n");
    EXPECT_NE(std::string::npos, read_file(host.path(kLogFile)).find("   now at debug\n"));

    // The file wins over the level in memory when the property is read.
    write_file(host.path(kLevelFile), level_file_text(2));
    std::memset(value, 0, sizeof value);
    EXPECT_EQ(0, VEXO_get_property_val(0, level, value, sizeof value));
    EXPECT_STREQ("2", value);
    EXPECT_EQ(2, vexo_debug_level);

    // 7 is above the range 0 to 6: the set returns 1, sets INVALID_VALUE and leaves the file at 2.
    std::strcpy(value, "7");
    EXPECT_EQ(1, VEXO_set_property_val(0, level, value, sizeof value));
    LastStatus st = last_status();
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, st.code);
    EXPECT_EQ("Invalid value.", st.text);
    EXPECT_EQ(level_file_text(2), read_file(host.path(kLevelFile)));
    VEXO_exit();
}

TEST(VexoLog, StartAndStopOpenAndCloseTheLog)
{
    SimHost host(kNoAdapterMachine);
    write_file(host.path(kLevelFile), level_file_text(6));
    VEXO_init();
    std::string log = read_file(host.path(kLogFile));
    // The entering line comes before the log is open and is dropped.
    EXPECT_EQ(std::string::npos, log.find("--- entering VEXO_init ---"));
    EXPECT_NE(std::string::npos, log.find("   INFO:New client #1!\n"));
    EXPECT_NE(std::string::npos, log.find("   CRITICAL:backend_init:Stratolink Adapter Not Found.\n"));
    EXPECT_NE(std::string::npos, log.find("   --- leaving VEXO_init ---\n"));

    VEXO_exit();
    // Stopping the only client closes the log and clears its pointer.
    EXPECT_EQ(nullptr, vexo_log_fp);
    log = read_file(host.path(kLogFile));
    EXPECT_NE(std::string::npos, log.find("   INFO:Client disconnecting #1\n"));
    pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "dropped\n");
    EXPECT_EQ(log, read_file(host.path(kLogFile)));

    // Searching from the old size checks only the second run's text; the client number starts
    // again at 1.
    VEXO_init();
    EXPECT_NE(std::string::npos, read_file(host.path(kLogFile)).find("New client #1!", log.size()));
    VEXO_exit();
}

// The whole /var/log/TAQ tree is removed, and starting makes both levels again with mode 0755
// before the first line is logged.
TEST(VexoLog, MissingLogDirectoryIsMadeEnterable)
{
    SimHost host(kNoAdapterMachine);
    hlvdtest::remove_tree(host.path("/var/log/TAQ"));
    write_file(host.path(kLevelFile), level_file_text(5));
    VEXO_init();
    EXPECT_EQ(0755u, file_mode(host.path("/var/log/TAQ")));
    EXPECT_EQ(0755u, file_mode(host.path("/var/log/TAQ/vexo")));
    EXPECT_NE(std::string::npos, read_file(host.path(kLogFile)).find("INFO:New client #1!\n"));
    VEXO_exit();
}

} // namespace log_test
} // namespace
