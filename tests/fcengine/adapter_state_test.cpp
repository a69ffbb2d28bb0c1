// Adapter state services on the boards of a small simulated host: board
// temperature, enabling a port kept down (resets counted in the command log),
// factory defaults, the event-log dump and the version comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adapters/adapter_table.h"
#include "adapters/converged_discovery.h"
#include "fc_fixture.h"
#include "hba/adapter_state.h"
#include "hba/download_entry.h"
#include "hba/mbox_transport.h"
#include "mal/mal_dump_glue.h"

namespace {
namespace adapter_state_test {

using fctest::json;

// The names in a directory, "." and ".." left out.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // When opendir fails, d is null and the loop condition yields nullptr at once, so the function
    // returns an empty list instead of failing. The order is whatever readdir gives, so callers
    // only count entries or search them.
    while (struct dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    return names;
}

// Writes the family ids straight into the board's gAdapters entry rather than going through the
// simulated host. Later engine calls on that board see this family.
void give_family(int board, uint16_t jedec, uint16_t device)
{
    gAdapters[board].jedecId = jedec;
    gAdapters[board].deviceId = device;
}

TEST(FcState, BoardTemperature)
{
    json sli3 = fctest::sli3_hba("a", 0x10);
    sli3["temperature"] = 0x2A1B0C;
    json sli3_none = fctest::sli3_hba("b", 0x20);
    sli3_none["temperature"] = nullptr;
    json varrow = fctest::varrow_fc_hba("c", 0x30);
    varrow["temperature"] = 0x33;
    json varrow_none = fctest::varrow_fc_hba("d", 0x40);
    varrow_none["temperature"] = nullptr;
    fctest::FcHost host(fctest::machine({sli3, sli3_none, varrow, varrow_none}));
    ASSERT_TRUE(host.built());
    // Each case pairs a bus with the result and value expected. A board given a temperature
    // answers 0 with that value. A board whose temperature is null answers 231 and writes
    // 0xFFFFFF, overwriting the preset 7.
    struct Case {
        unsigned bus;
        int result;
        uint32_t temperature;
    } cases[] = {{0x10, 0, 0x2A1B0C}, {0x20, 231, 0xFFFFFF}, {0x30, 0, 0x33}, {0x40, 231, 0xFFFFFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bus);
        const int b = host.board(c.bus);
        // All four boards get the same family before the call, so the family check passes on each
        // and only the simulated temperature differs.
        give_family(b, 0x1004, 0xF100);
        host.clear_log();
        // Preset to 7 so the expectation proves the call wrote the output on success and on
        // failure alike.
        uint32_t t = 7;
        EXPECT_EQ(c.result, CLU_GetBoardTemp(b, &t));
        EXPECT_EQ(c.temperature, t);
        // The log is read under the mailbox call this board actually uses, the V2 one when the
        // extended mailbox is supported. That way each case sees exactly one command with mbox
        // 0x17 and sub 4.
        const bool ext = IsIssueMboxV2ExtSupported(b);
        auto sent = host.calls(ext ? "IssueMboxWithRetryV2" : "IssueMboxWithRetry");
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0x17, sent[0].value("mbox", 0));
        EXPECT_EQ(4, sent[0].value("sub", 0));
    }

    // Other failures read as 0 so that the VPD read goes on.
    const int b = host.board(0x10);
    // A mailbox status of 0x10 on command 0x17 for this board still returns 0 and clears t to 0.
    // The command and status stay recorded in gErrorData.
    host.plan({{"match", {{"board", b}, {"mbox", 0x17}}}, {"kind", "kpl"}, {"mbox_status", 0x10}});
    uint32_t t = 7;
    EXPECT_EQ(0, CLU_GetBoardTemp(b, &t));
    EXPECT_EQ(0u, t);
    EXPECT_EQ(0x17, gErrorData.command);
    EXPECT_EQ(0x10, gErrorData.status);

    // A family that has no temperature gets no command.
    give_family(b, 0x20, 0xF700);
    host.clear_log();
    t = 7;
    EXPECT_EQ(0, CLU_GetBoardTemp(b, &t));
    EXPECT_EQ(0u, t);
    EXPECT_TRUE(host.calls("IssueMboxWithRetry").empty());
    // A null output pointer makes the call return 1.
    EXPECT_EQ(1, CLU_GetBoardTemp(b, nullptr));
}

// Builds an SLI-3 HBA whose first function reports the configured persist-link-down flag and the
// link state, with a library feature word that defaults to 0x400. The feature-missing case passes
// 0.
json link_down_hba(int configured, int state, long features = 0x400)
{
    json hba = fctest::sli3_hba("a", 0x10);
    hba["functions"][0]["fc"] = {{"persist_link_down", configured}, {"link_state", state}};
    hba["functions"][0]["kpl"] = {{"features", features}};
    return hba;
}

TEST(FcState, EnableAdapterPort)
{
    // Each case fixes the configuration, the link state, the feature word and an optional fault
    // plan. It also gives the result expected and how many ResetAdapter and SetPersistLinkDown
    // calls must appear. For example, 'down persistently' (1, 7) ends in one reset and one set,
    // while 'configured, link merely down' (1, 2) needs two resets.
    struct Case {
        const char *name;
        int configured, state;
        long features;
        json fault;
        int result;
        size_t resets;
        size_t sets;
    } cases[] = {
        {"down persistently", 1, 7, 0x400, nullptr, 0, 1, 1},
        {"configured, link merely down", 1, 2, 0x400, nullptr, 0, 2, 1},
        {"not configured", 0, 2, 0x400, nullptr, 0, 0, 0},
        {"unknown state 0", 1, 0, 0x400, nullptr, 91, 0, 0},
        {"unknown state 8", 1, 8, 0x400, nullptr, 91, 0, 0},
        {"feature missing", 1, 2, 0, nullptr, 91, 1, 0},
        {"read fails", 1, 2, 0x400, {{"match", {{"call", "GetPersistLinkDown"}}}, {"kind", "kpl"}, {"result", 3}},
         91, 0, 0},
        {"set unsupported", 1, 7, 0x400, {{"match", {{"call", "SetPersistLinkDown"}}}, {"kind", "kpl"}, {"result", 4}},
         109, 0, 1},
        {"set fails 3", 1, 7, 0x400, {{"match", {{"call", "SetPersistLinkDown"}}}, {"kind", "kpl"}, {"result", 3}},
         3, 0, 1},
        {"set fails otherwise", 1, 7, 0x400,
         {{"match", {{"call", "SetPersistLinkDown"}}}, {"kind", "kpl"}, {"result", 9}}, 12, 0, 1},
        {"reset after fails", 1, 7, 0x400, {{"match", {{"call", "ResetAdapter"}}}, {"kind", "kpl"}, {"result", 1}},
         1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case, so a fault plan or a cleared configuration from one case never
        // reaches the next.
        fctest::FcHost host(fctest::machine({link_down_hba(c.configured, c.state, c.features)}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        // Cleared after building, so only calls made by the enable itself are counted.
        host.clear_log();
        if (!c.fault.is_null())
            host.plan(c.fault);
        EXPECT_EQ(c.result, CLU_EnableAdapterPort(b));
        EXPECT_EQ(c.resets, host.calls("ResetAdapter").size());
        EXPECT_EQ(c.sets, host.calls("SetPersistLinkDown").size());
        // After a set that succeeded, reading the configuration back must give 0; starting from 9
        // shows the read really wrote it.
        if (c.result == 0 && c.sets) {
            uint8_t configured = 9;
            EXPECT_EQ(0, CLU_GetPersistLinkDownCfg(b, &configured));
            EXPECT_EQ(0, configured);
        }
    }
}

TEST(FcState, PersistLinkDownAndLinkState)
{
    fctest::FcHost host(fctest::machine({link_down_hba(1, 7)}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    uint8_t configured = 0, state = 0;
    EXPECT_EQ(0, CLU_GetPersistLinkDownCfg(b, &configured));
    EXPECT_EQ(1, configured);
    EXPECT_EQ(0, CLU_GetLinkInfo(b, &state));
    EXPECT_EQ(7, state);
    // Library results 2 and 3 pass through unchanged, 4 becomes 109 and -1 becomes 1.
    struct Case {
        int library, result;
    } cases[] = {{2, 2}, {3, 3}, {4, 109}, {-1, 1}};
    for (const Case &c : cases) {
        // Faults are cleared each round so only one planned GetPersistLinkDown result is active at
        // a time.
        host.clear_faults();
        host.plan({{"match", {{"call", "GetPersistLinkDown"}}}, {"kind", "kpl"}, {"result", c.library}});
        EXPECT_EQ(c.result, CLU_GetPersistLinkDownCfg(b, &configured)) << c.library;
    }
    // A GetLinkInfo library result of 2 is reported as 1, unlike the pass-through of the
    // configuration read.
    host.plan({{"match", {{"call", "GetLinkInfo"}}}, {"kind", "kpl"}, {"result", 2}});
    EXPECT_EQ(1, CLU_GetLinkInfo(b, &state));
}

TEST(FcState, FactoryDefaults)
{
    fctest::FcHost host(fctest::machine({fctest::varrow_fc_hba("v", 0x20), fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    const int v = host.board(0x20);
    ASSERT_TRUE(IsIssueMboxV2ExtSupported(v));
    // Only the fault-free case returns 80. A planned status, additional status or library failure
    // on the request each gives 91.
    struct Case {
        const char *name;
        json fault;
        int result;
    } cases[] = {
        {"adapter takes it", nullptr, 80},
        {"other additional status", {{"kind", "kpl"}, {"status", 0x2C}, {"additional_status", 1}}, 91},
        {"other status", {{"kind", "kpl"}, {"status", 0x01}, {"additional_status", 0}}, 91},
        {"library failure", {{"kind", "kpl"}, {"result", -1}}, 91},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.clear_faults();
        host.clear_log();
        if (!c.fault.is_null()) {
            json f = c.fault;
            // The match is added here, not in the table, so every fault hits only this board's
            // mailbox 0x9B request with opcode 169.
            f["match"] = {{"board", v}, {"mbox", 0x9B}, {"opcode", 169}};
            host.plan(f);
        }
        EXPECT_EQ(c.result, setFactoryDefaultsSLI4(v));
        auto sent = host.calls("IssueMboxWithRetryV2");
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0x9B, sent[0].value("mbox", 0));
        // Opcode, subsystem and version are checked only when no fault is planned. The command
        // itself must be sent exactly once in every case.
        if (c.fault.is_null()) {
            EXPECT_EQ(169, sent[0].value("opcode", 0));
            EXPECT_EQ(1, sent[0].value("subsystem", 0));
            EXPECT_EQ(1, sent[0].value("version", 0));
        }
    }

    // Without the extended mailbox nothing is sent.
    host.clear_log();
    EXPECT_EQ(91, setFactoryDefaultsSLI4(host.board(0x10)));
    EXPECT_TRUE(host.calls("IssueMboxWithRetryV2").empty());
    EXPECT_TRUE(host.calls("IssueMboxWithRetry").empty());
}

TEST(FcState, DumpNeedsTheManagementLibrary)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    // With gVEXO and WIN_Error both zeroed, Dump must return 72 and leave the same code in
    // WIN_Error.
    gVEXO = 0;
    WIN_Error = 0;
    EXPECT_EQ(72, Dump(host.board(0x10), 0, 0, 0));
    EXPECT_EQ(72, WIN_Error);
}

TEST(FcState, PendingDumpWriterNeverAnswersZero)
{
    // A null path gives 4, and a real path still answers nonzero.
    EXPECT_EQ(4, GenerateEfdDump(1, 0, nullptr, 0));
    EXPECT_NE(0, GenerateEfdDump(1, 0, "/tmp/x.efd", 0));
}

// The default machine's converged functions: the dump reaches the client
// layer's pending operation, which never answers 0; a working directory too
// long for the path is refused, not cut.
TEST(FcState, DumpPathOfAConvergedFunction)
{
    fctest::FcHost host;
    ASSERT_TRUE(host.built());
    // The default host is expected to leave gVEXO at 1, so the 72 refusal of the previous test
    // cannot occur here.
    ASSERT_EQ(1, gVEXO);
    int board = -1;
    // Takes the first board for which isHBATypeArcwright holds; the loop stops as soon as board is
    // set.
    for (uint32_t i = 0; i < gTotalHBAs && board < 0; ++i)
        if (isHBATypeArcwright(static_cast<int32_t>(i)))
            board = static_cast<int>(i);
    ASSERT_GE(board, 0);

    // Saved before any chdir so the process can return to it; the dump's path is built from the
    // working directory.
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    const int pending = Dump(board, 0, 0, 0);
    EXPECT_NE(0, pending);
    EXPECT_NE(72, pending);

    std::string deep = host.root();
    // Nested 20-character directories are added until the path reaches at least 140 characters. A
    // dump started from there must be refused with 4.
    while (deep.size() < 140) {
        deep += "/dddddddddddddddddddd";
        ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
    }
    ASSERT_EQ(0, chdir(deep.c_str()));
    EXPECT_EQ(4, Dump(board, 0, 0, 0));
    ASSERT_EQ(0, chdir(saved));
}

// An adapter's serial with '/' in it: the dump lands in the working
// directory under the encoded serial, and nowhere else.
TEST(FcState, DumpNameEncodesTheSerial)
{
    const json aw3 = json::parse(R"({
      "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3/DMP",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "trace_log": { "ram": 20, "flash": 15, "strings": 100 },
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:20" } ] })");
    fctest::FcHost host(fctest::machine({aw3}));
    ASSERT_TRUE(host.built());
    int board = -1;
    for (uint32_t i = 0; i < gTotalHBAs && board < 0; ++i)
        if (isHBATypeArcwright(static_cast<int32_t>(i)))
            board = static_cast<int>(i);
    ASSERT_GE(board, 0);

    const std::string dir = host.root() + "/dumps";
    // A new, empty directory, so the single entry found afterwards can only be this dump.
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    ASSERT_EQ(0, chdir(dir.c_str()));
    const int r = Dump(board, 0, DMP_SNAPSHOT_RAM, 0);
    // The directory is restored before r is checked, so a failed dump does not leave later tests
    // running inside the dumps directory.
    ASSERT_EQ(0, chdir(saved));
    EXPECT_EQ(0, r);

    char name[64];
    ASSERT_EQ(0, GetHostName(name, sizeof name));
    // The file name starts with the host name, then the serial with '/' written as %2F, then an
    // underscore.
    const std::string head = std::string(name) + "_AW3%2FDMP_";
    std::vector<std::string> found = entries(dir);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(0u, found[0].rfind(head, 0)) << found[0];
    EXPECT_EQ(".efd", found[0].substr(found[0].size() - 4)) << found[0];
    // Worked size: after the head come 13 characters of time stamp (6 digits, a dash, 6 digits)
    // and the 4 of ".efd".
    EXPECT_EQ(head.size() + 13 + 4, found[0].size()) << "yymmdd-hhmmss";
}

TEST(FcState, VersionTextsCompareAsNumbers)
{
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"2.01.3.4", "2.1.3.4", 1}, {"2.1.3.4", "2.1.3.5", 0}, {"2.1.3", "2.1.3.4", 4},
        {"2.1.3.4", "2.1", 4},      {nullptr, "2.1.3.4", 4},   {"10.2.3.4.5", "10.2.3.4", 1},
    };
    for (const Case &c : cases) {
        // Copies are taken before the call; a null text is copied as empty and is not compared
        // afterwards.
        std::string a = c.a ? c.a : "", b = c.b ? c.b : "";
        EXPECT_EQ(c.result, isActiveFwEqualToFwOnFlash(c.a, c.b)) << a << " / " << b;
        // The caller's texts are left as they were.
        if (c.a) {
            EXPECT_EQ(a, c.a);
        }
        EXPECT_EQ(b, c.b);
    }
}

TEST(FcState, HostName)
{
    char name[64];
    ASSERT_EQ(0, GetHostName(name, sizeof name));
    EXPECT_GT(std::strlen(name), 0u);
    char small[4];
    // A 4-byte buffer gets the first three characters of the name plus the terminator, and a
    // 65-byte buffer is refused with 4 while 64 works.
    ASSERT_EQ(0, GetHostName(small, sizeof small));
    EXPECT_EQ(std::string(name).substr(0, 3), std::string(small));
    char big[65];
    EXPECT_EQ(4, GetHostName(big, sizeof big));
}

} // namespace adapter_state_test
} // namespace
