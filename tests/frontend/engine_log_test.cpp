// The engine log: silent unless its file exists in the program directory,
// and the options file that could switch its texts on.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flash/engine_log.h"
#include "flash/ovnflashlib.h"
#include "support/sim_host.h"

namespace {
namespace engine_log_test {

using hlvdtest::file_exists;
using hlvdtest::read_file;
using hlvdtest::write_file;

// Each test gets its own temporary folder as the program directory and zeroed options, so no file
// or parsed value carries over from another test.
class EngineLog : public ::testing::Test {
protected:
    std::string dir = hlvdtest::make_temp_dir("hlvdengine");
    void SetUp() override
    {
        // The trailing slash matters: the log and options files are looked up under binDIR, and
        // the tests place them at dir followed by "/" and the name.
        std::snprintf(binDIR, sizeof binDIR, "%s/", dir.c_str());
        // Zeroing Options means any nonzero value checked later came from the options file this
        // test wrote.
        std::memset(&Options, 0, sizeof Options);
    }
    void TearDown() override
    {
        // Clearing binDIR returns the global to its load-time state, the empty value the library
        // test below expects to find unchanged.
        binDIR[0] = '\0';
        hlvdtest::remove_tree(dir);
    }
};

TEST_F(EngineLog, WritesOnlyToAnExistingFile)
{
    // With no ovndbg.log in the folder the write is dropped, rm_fprintf still returns 0, and no
    // file is created.
    EXPECT_EQ(0, rm_fprintf(LogFp, "%s %d\n", "dropped", 1));
    EXPECT_FALSE(file_exists(dir + "/ovndbg.log"));
    // The name must match in case: an upper-case OVNDBG.LOG is left empty.
    write_file(dir + "/OVNDBG.LOG", "");
    LogMessage(LogFp, "still dropped");
    EXPECT_EQ("", read_file(dir + "/OVNDBG.LOG"));

    // Once the lower-case file exists, texts are appended in order: rm_fprintf adds nothing, while
    // LogMessage adds a newline, so "100% done\n" ends as "100% done\n\n", with the '%' written as
    // it stands.
    write_file(dir + "/ovndbg.log", "");
    EXPECT_EQ(0, rm_fprintf(LogFp, "%s=%d;", "a", 7));
    LogMessage(LogFp, "abc");
    LogMessage(LogFp, "100% done\n");
    EXPECT_EQ("a=7;abc\n100% done\n\n", read_file(dir + "/ovndbg.log"));
    // The writes leave LogFp null, so no file handle is kept in it between calls.
    EXPECT_EQ(nullptr, LogFp);
}

TEST_F(EngineLog, LoadTimeDirectoryKeepsTheLogSilent)
{
    // An empty binDIR, as before getBinDirectory runs, keeps the log silent even with ovndbg.log
    // in the working directory.
    binDIR[0] = '\0';
    char cwd[512];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(dir.c_str()));
    write_file("ovndbg.log", "");
    LogMessage(LogFp, "dropped");
    EXPECT_EQ("", read_file("ovndbg.log"));
    // The working directory is process-wide, so it is put back for later tests.
    ASSERT_EQ(0, chdir(cwd));
}

TEST_F(EngineLog, FileExistAndRemoveChars)
{
    write_file(dir + "/present", "");
    // fileExist answers 0 when the file is found and 1 otherwise, also when the folder itself is
    // missing.
    EXPECT_EQ(0, fileExist("present", dir.c_str()));
    EXPECT_EQ(1, fileExist("absent", dir.c_str()));
    EXPECT_EQ(1, fileExist("present", (dir + "/nodir").c_str()));

    char text[] = "1.2.3";
    // removeChars strips every '.' in place and returns the new length: "1.2.3" becomes "123",
    // length 3; with nothing to strip it returns the length as is.
    EXPECT_EQ(3, removeChars(text, '.'));
    EXPECT_STREQ("123", text);
    char plain[] = "abc";
    EXPECT_EQ(3, removeChars(plain, '.'));
    EXPECT_STREQ("abc", plain);
}

TEST_F(EngineLog, OptionsFile)
{
    // Keys match in any case, after leading blanks and with blanks or '=' between key and value.
    // Hex and decimal both parse, and trailing words are ignored. The "//" line has no effect,
    // otherwise LOG_MODE would be 1. The later PARAM01 wins, and FILLBYTE keeps the low byte of
    // 0x1FF, giving 0xFF.
    write_file(dir + "/rm.conf", "   log_mode =  0x80000\n"
                                 "// LOG_MODE=1\n"
                                 "\tFillByte\t0x1FF trailing words\n"
                                 "DBG_MODE=12\n"
                                 "REMOTE_HBA_WWPN=10:00:00:00:c9:aa:bb:cc\n"
                                 "PARAM01=5\nPARAM01=524288\n");
    // OpenIniFile answers 1 when rm.conf is found in the program directory.
    ASSERT_EQ(1, OpenIniFile());
    testing::internal::CaptureStdout();
    ProcessIniFile();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0x80000u, Options.LOG_MODE);
    EXPECT_EQ(0xFFu, Options.FILLBYTE);
    EXPECT_EQ(12u, Options.DBG_MODE);
    EXPECT_EQ(524288u, Options.PARAM01);

    // An unknown key prints a fixed message, compared exactly and without a newline, while known
    // keys on other lines still take effect.
    write_file(dir + "/rm.conf", "LOG_MODE=524288\nBOGUS=1\n");
    ASSERT_EQ(1, OpenIniFile());
    testing::internal::CaptureStdout();
    ProcessIniFile();
    EXPECT_EQ("Unkonw Token Found", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0x80000u, Options.LOG_MODE);
}

TEST_F(EngineLog, ProgramDirectory)
{
    // An argv[0] of 221 characters leaves binDIR as "./".
    std::string long_path(221, 'p');
    char *argv[] = {&long_path[0], nullptr};
    getBinDirectory(argv);
    EXPECT_STREQ("./", binDIR);

    // A bare program name gives some existing folder ending in '/'; only that shape is checked,
    // not which folder.
    char self[] = "prog";
    char *argv2[] = {self, nullptr};
    getBinDirectory(argv2);
    std::string d = binDIR;
    ASSERT_FALSE(d.empty());
    EXPECT_EQ('/', d.back());
    struct stat st;
    EXPECT_EQ(0, stat(d.c_str(), &st));
}

// The library never sets its program directory, so no call of it creates
// or writes the engine log, wherever the host runs it from.
TEST(EngineLogOfTheLibrary, NeverCreated)
{
    // One converged adapter is enough to take every call through the table.
    hlvdtest::SimHost host(R"({"adapters": [{"name": "aw3", "family": "converged", "generation": "AW3",
        "serial": "AW3SIM00001", "firmware": {"active": "10.2.370.15", "flash": "10.2.370.15"},
        "functions": [{"segment": 0, "bus": 4, "device": 0, "function": 0, "kind": "nic",
            "vendor": "0x19A2", "device_id": "0x0710", "subvendor": "0x10DF", "subdevice": "0xE70E",
            "revision": "0x01", "port": 0, "mac": "00:00:C9:B3:00:20", "driver": "callback"}]}]})");
    // The host root becomes the working directory, so a log written relative to it would show up
    // in the first check below.
    char cwd[512];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(host.root().c_str()));
    std::string xml = host.root() + "/d.xml";
    oem_do_discovery_with_files(xml.c_str(), host.root().c_str());
    oem_do_flash_with_file(xml.c_str(), host.root().c_str());
    int n = 0;
    oem_get_adapter_info(nullptr, &n, host.root().c_str());
    EXPECT_FALSE(file_exists(host.root() + "/ovndbg.log"));
    EXPECT_FALSE(file_exists(hlvdtest::binary_path("bin/ovndbg.log")));
    EXPECT_FALSE(file_exists(hlvdtest::binary_path("tests/ovndbg.log")));
    // binDIR is still empty after every call, which is what keeps the log silent.
    EXPECT_EQ('\0', binDIR[0]);
    ASSERT_EQ(0, chdir(cwd));
}

} // namespace engine_log_test
} // namespace
