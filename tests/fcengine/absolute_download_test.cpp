// The absolute download: the image family map, the image kind of a file,
// the compatibility check of each AIF image, and whole downloads of
// generated AIF images and .ALL sets on simulated SLI-3 HBAs, directly and
// through the front end's executeDownload.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "flash/debug_log.h"
#include "flash/flash_adapter.h"
#include "flash/oem_status.h"
#include "fc_fixture.h"
#include "flash/fc_image_files.h"
#include "hba/absolute_download.h"
#include "hba/boot_images.h"
#include "hba/config_regions.h"
#include "hba/download_security.h"
#include "hba/mbox_commands.h"
#include "hba/wakeup_parms.h"
#include "sim/images/aif_generator.h"
#include "sim/fc/fc_hba.h"
#include "sim/images/prg_generator.h"

namespace {
namespace absolute_download_test {

using fctest::json;
using hlvdsim::AifRecipe;
using Bytes = std::vector<uint8_t>;

// DownloadStatusOf packs an error class and a reason into one status. This one is compared both as
// a DOWNLOAD_STATUS and, once cast, as the uint32_t that GetImageType and GetAbsImageType return
// for a file too short to read.
const DOWNLOAD_STATUS kReadError = DownloadStatusOf(INVALID_IMAGE_ERROR, ERROR_READING_FILE);
// The status the check returns when an image does not fit the adapter, by kind, family or VPD
// style.
const DOWNLOAD_STATUS kIncorrect = DownloadStatusOf(INCOMPAT_IMAGE_ERROR, INCORRECT_ADPT);

// Starts from the generator's default recipe for the kind. A negative id keeps every default id;
// otherwise the id goes to the recipe itself when it has no PRGs, and to each PRG when it has
// them. recipe(AIF_KIND_DWC, 0x4C), for example, leaves r.id alone and sets the PRG's id to 0x4C.
AifRecipe recipe(hlvdsim::AifKind kind, int id = -1)
{
    AifRecipe r = hlvdsim::aif_default_recipe(kind);
    // DWC and BWC images take the id of their PRG.
    if (id >= 0 && r.prgs.empty())
        r.id = id;
    for (hlvdsim::PrgRecipe &p : r.prgs)
        if (id >= 0)
            p.id = id;
    return r;
}

// Builds a single AIF file from the recipes, or an .ALL set when allSet is true. A failed build is
// recorded as a test failure with the generator's error text, and whatever bytes were produced are
// still returned.
Bytes image(const std::vector<AifRecipe> &recipes, bool allSet = false)
{
    Bytes out;
    std::string err;
    const bool ok = allSet ? hlvdsim::build_aif_set(recipes, out, &err) : hlvdsim::build_aif(recipes, out, &err);
    EXPECT_TRUE(ok) << err;
    return out;
}

// Returns the path so that the result can go straight into fopen.
std::string write_image(const std::string &path, const Bytes &b)
{
    hlvdtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
}

// Reads AIF_WORDS big-endian 32-bit words starting at byte offset `at`. A word that would run past
// the end of b reads as 0, so a truncated image gives a partly zero header and never an
// out-of-range read. For example, bytes 12 34 56 78 give 0x12345678.
void header_of(const Bytes &b, size_t at, uint32_t *header)
{
    for (uint32_t i = 0; i < AIF_WORDS; ++i) {
        const size_t o = at + 4 * i;
        header[i] = o + 4 <= b.size() ? static_cast<uint32_t>(b[o]) << 24 | static_cast<uint32_t>(b[o + 1]) << 16 |
                                            static_cast<uint32_t>(b[o + 2]) << 8 | b[o + 3]
                                      : 0;
    }
}

// An FC HBA function of this device id and JEDEC id, with V3 program-type
// rules in its VPD when given.
json hba(unsigned device, const char *jedec, const char *v3 = nullptr, const json &extra = json::object())
{
    // The function's fc object is replaced as a whole. Its jedec id, the optional VPD and the
    // extra keys are therefore the entire FC state, and extra is applied last, so it can override
    // either of the other two.
    json a = fctest::fc_hba("a", 0x10, 1, device, "SLI3");
    json fc = {{"jedec", jedec}};
    if (v3)
        fc["vpd"] = {{"keywords", {{"PN", "P1"}, {"SN", "S1"}, {"V3", v3}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fc[it.key()] = it.value();
    a["functions"][0]["fc"] = fc;
    return a;
}

// Keeps the simulator's recorded IssueMboxWithRetry calls for one mailbox command, in call order;
// an entry without "mbox" counts as command 0.
std::vector<json> mailbox(const fctest::FcHost &host, int code)
{
    std::vector<json> out;
    for (const json &e : host.calls("IssueMboxWithRetry"))
        if (e.value("mbox", 0) == code)
            out.push_back(e);
    return out;
}

TEST(FcAbsolute, ImageTypeOfAFile)
{
    const std::string dir = hlvdtest::make_temp_dir("abs");
    Bytes prg;
    hlvdsim::PrgRecipe pr;
    ASSERT_TRUE(hlvdsim::build_prg(pr, prg, nullptr));
    struct Case {
        const char *name;
        Bytes bytes;
        uint32_t want;
    } cases[] = {
        {"AIF image", image({recipe(hlvdsim::AIF_KIND_AWC)}), 1},
        {"PRG image", prg, 2},
        {"three bytes", Bytes{0xE1, 0xA0, 0x00}, static_cast<uint32_t>(kReadError)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *f = std::fopen(write_image(dir + "/f", c.bytes).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // The stream is placed at offset 2 before the call so that the ftell check can show
        // GetImageType restores the caller's position instead of leaving it at the start or at the
        // end.
        ASSERT_EQ(0, std::fseek(f, 2, SEEK_SET));
        EXPECT_EQ(c.want, GetImageType(f));
        EXPECT_EQ(2, std::ftell(f));
        std::fclose(f);
    }
    hlvdtest::remove_tree(dir);
}

TEST(FcAbsolute, ImageFamilyMap)
{
    const std::string dir = hlvdtest::make_temp_dir("abs");
    struct Case {
        int id;
        uint32_t family;
        uint8_t marked; // 0: not marked
    } cases[] = {
        {0xBE, 0xFE00, 0}, {0xBF, 0xFE00, 0xBF}, {0x31, 0xFD00, 0x31}, {0x40, 0xF100, 0x40},
        {0x41, 0xF100, 0x41}, {0x20, 0xF980, 0}, {0x56, 0xF180, 0}, {0x14, 0xF0E1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        FILE *f = std::fopen(write_image(dir + "/f.aif", image({recipe(hlvdsim::AIF_KIND_AWC, c.id)})).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        uint8_t marked = 0;
        // Besides the family word, ids that carry a mark are reported through the out parameter. A
        // second call with nullptr on the same stream shows that the pointer is optional and that
        // the file can be read again.
        EXPECT_EQ(c.family, GetAbsImageType(f, &marked));
        EXPECT_EQ(c.marked, marked);
        EXPECT_EQ(c.family, GetAbsImageType(f, nullptr));
        std::fclose(f);
    }
    // An id outside the map gives the whole word; a file too short, a read error.
    Bytes b = image({recipe(hlvdsim::AIF_KIND_AWC, 0xEE)});
    FILE *f = std::fopen(write_image(dir + "/g.aif", b).c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The big-endian word at bytes 624 to 627 holds the image id in bits 16 to 23, as the next
    // line checks. Because id 0xEE is not in the map, GetAbsImageType must return this whole word
    // unchanged.
    const uint32_t word = static_cast<uint32_t>(b[624]) << 24 | static_cast<uint32_t>(b[625]) << 16 |
                          static_cast<uint32_t>(b[626]) << 8 | b[627];
    EXPECT_EQ(0xEEu, (word >> 16) & 0xFF);
    EXPECT_EQ(word, GetAbsImageType(f, nullptr));
    std::fclose(f);
    // At 626 bytes the file ends in the middle of that word, so the read of bytes 624 to 627 falls
    // short and the read-error status comes back.
    b.resize(626);
    f = std::fopen(write_image(dir + "/h.aif", b).c_str(), "rb");
    EXPECT_EQ(static_cast<uint32_t>(kReadError), GetAbsImageType(f, nullptr));
    std::fclose(f);
    hlvdtest::remove_tree(dir);
}

// Whether one image fits the adapter, by kind, family and VPD style.
TEST(FcAbsolute, CheckOfOneImage)
{
    using hlvdsim::AIF_KIND_AWC;
    using hlvdsim::AIF_KIND_BWC;
    using hlvdsim::AIF_KIND_DWC;
    using hlvdsim::AIF_KIND_FWC;
    // A DWC whose only PRG is type 7, the SLI-2 kind. With id 0x7D it is refused; the copy given
    // id 0x24 passes, which shows the SLI-2 list and not the kind decides.
    AifRecipe sli2 = recipe(AIF_KIND_DWC);
    sli2.prgs[0].type = 7;
    sli2.prgs[0].id = 0x7D; // not in T7-35
    AifRecipe sli2Listed = sli2;
    sli2Listed.prgs[0].id = 0x24; // T7-35
    // Only the key id differs from the default FWC. On family 0xF180 the unsigned FWC gives
    // NOT_AUTHENTICATED_ERROR and this one passes.
    AifRecipe signedFwc = recipe(AIF_KIND_FWC);
    signedFwc.kekId = "key-1";
    struct Case {
        const char *name;
        json adapter;
        bool ibm;
        AifRecipe image;
        DOWNLOAD_STATUS want;
    } cases[] = {
        {"AWC of the adapter's family", hba(0xFE00, "0x0577"), false, recipe(AIF_KIND_AWC), DOWNLOAD_OK},
        {"AWC of another family", hba(0xFE00, "0x0577"), false, recipe(AIF_KIND_AWC, 0x20), kIncorrect},
        {"AWC allowed by the VPD style", hba(0xFE00, "0x0577", "TFF:20"), false, recipe(AIF_KIND_AWC, 0x20),
         DOWNLOAD_OK},
        {"AWC on 0xFE04 needs the marked id", hba(0xFE04, "0x0577"), false, recipe(AIF_KIND_AWC, 0xBE), kIncorrect},
        {"AWC on 0xFE04 with the marked id", hba(0xFE04, "0x0577"), false, recipe(AIF_KIND_AWC, 0xBF), DOWNLOAD_OK},
        {"DWC, VPD style matches", hba(0xFE00, "0x0577", "T0B:BE"), false, recipe(AIF_KIND_DWC), DOWNLOAD_OK},
        {"DWC, VPD style does not match", hba(0xFE00, "0x0577", "T0B:4C"), false, recipe(AIF_KIND_DWC), kIncorrect},
        {"DWC, no match but IBM: tables", hba(0xFE00, "0x0577", "T0B:4C"), true, recipe(AIF_KIND_DWC), DOWNLOAD_OK},
        {"DWC SLI-2 id not listed", hba(0xFE00, "0x0577"), false, sli2, kIncorrect},
        {"DWC SLI-2 id listed", hba(0xFE00, "0x0577"), false, sli2Listed, DOWNLOAD_OK},
        {"DWC SLI-3 on 0xF180 not in TB-40", hba(0xF180, "0x1004"), false, recipe(AIF_KIND_DWC), kIncorrect},
        {"BWC in the boot table", hba(0xFE00, "0x0577"), false, recipe(AIF_KIND_BWC), DOWNLOAD_OK},
        {"BWC, VPD style decides", hba(0xFE00, "0x0577", "T03:49"), false, recipe(AIF_KIND_BWC), kIncorrect},
        {"BWC not in the boot table", hba(0xFE00, "0x0577"), false, recipe(AIF_KIND_BWC, 0x49), kIncorrect},
        {"FWC without VPD style off 0xF180", hba(0xFE00, "0x0577"), false, recipe(AIF_KIND_FWC), kIncorrect},
        {"FWC allowed by VPD style", hba(0xFE00, "0x0577", "T0F:9C"), false, recipe(AIF_KIND_FWC), DOWNLOAD_OK},
        {"FWC on 0xF180 unsigned", hba(0xF180, "0x1004"), false, recipe(AIF_KIND_FWC), NOT_AUTHENTICATED_ERROR},
        {"FWC on 0xF180 signed", hba(0xF180, "0x1004"), false, signedFwc, DOWNLOAD_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fctest::FcHost host(fctest::machine({c.adapter}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        // The flag is written straight into the adapter table after the host is built. The DWC
        // case whose VPD style does not match passes only because of this flag.
        gAdapters[b].ibmPSeries = c.ibm ? 1 : 0;
        const Bytes bytes = image({c.image});
        uint32_t header[AIF_WORDS];
        // CheckAbsImageFile receives the first image's header, parsed here from memory, together
        // with the open file, so both have to describe the same bytes.
        header_of(bytes, 0, header);
        FILE *f = std::fopen(write_image(host.root() + "/one.aif", bytes).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.want, CheckAbsImageFile(b, f, header));
        std::fclose(f);
    }
}

// Refusals of the check pass: nothing is loaded and no wakeup record written.
TEST(FcAbsolute, FilesRefusedBeforeLoading)
{
    using hlvdsim::AIF_KIND_AWC;
    using hlvdsim::AIF_KIND_BWC;
    using hlvdsim::AIF_KIND_DWC;
    // Each fault spoils the third image of an .ALL set in a different way. A bad final checksum
    // gives BAD_CHECKSUM_ERROR, while a missing mark or a file ending early gives the read error.
    AifRecipe badFinal = recipe(AIF_KIND_BWC);
    badFinal.faults = hlvdsim::AIF_FAULT_FILE_CHECKSUM;
    AifRecipe notAif = recipe(AIF_KIND_BWC);
    notAif.faults = hlvdsim::AIF_FAULT_NOT_AIF;
    AifRecipe shortFile = recipe(AIF_KIND_BWC);
    shortFile.faults = hlvdsim::AIF_FAULT_SHORT;
    // An SLI-2 DWC with id 0x4C. Placed second in a DWC file it gets the whole file refused, even
    // though the first image fits.
    AifRecipe foreign = recipe(AIF_KIND_DWC, 0x4C);
    foreign.prgs[0].type = 7;
    struct Case {
        const char *name;
        int32_t kind;
        Bytes bytes;
        DOWNLOAD_STATUS want;
    } cases[] = {
        {".ALL with a bad final checksum", ALLext,
         image({recipe(AIF_KIND_AWC), recipe(AIF_KIND_DWC), badFinal}, true), BAD_CHECKSUM_ERROR},
        {".ALL whose third image has no mark", ALLext,
         image({recipe(AIF_KIND_AWC), recipe(AIF_KIND_DWC), notAif}, true), kReadError},
        {".ALL ending inside its last image", ALLext,
         image({recipe(AIF_KIND_AWC), recipe(AIF_KIND_DWC), shortFile}, true), kReadError},
        // Every image of a DWC file is checked, not only the first.
        {"DWC file whose second image does not fit", DWCext, image({recipe(AIF_KIND_DWC), foreign}, true),
         kIncorrect},
        {"no whole image", DWCext, Bytes{0xE1, 0xA0, 0x00, 0x00}, kReadError},
        {"FWC off the signed family", FWCext, image({recipe(hlvdsim::AIF_KIND_FWC)}), kIncorrect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fctest::FcHost host(fctest::machine({hba(0xFE00, "0x0577")}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        FILE *f = std::fopen(write_image(host.root() + "/f", c.bytes).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // The call log is cleared after the host is built, so only the mailbox commands issued by
        // the download are counted.
        host.clear_log();
        uint8_t signedImage = 0;
        EXPECT_EQ(c.want, StartAbsDownload2MbWithFeedback(b, c.kind, f, 1, &signedImage, nullptr, nullptr));
        std::fclose(f);
        // None of the load, configuration update or expansion-ROM commands may appear, because
        // every refusal must come from the check pass before any flash is touched.
        for (int code : {MBX_LOAD_AREA, MBX_UPDATE_CFG, MBX_LOAD_EXP_ROM})
            EXPECT_TRUE(mailbox(host, code).empty()) << code;
    }
}

// The default machine, its SLI-3 HBA's first function given these state keys.
std::string default_machine(const json &fc = json::object())
{
    // Reads the default machine from the source tree. Only adapters named fc-sli3 are changed, and
    // each given key replaces that same key in their first function's fc object while the other
    // keys stay.
    json m = json::parse(hlvdtest::read_file(hlvdtest::source_path("sim/machines/default.json")));
    for (json &a : m["adapters"])
        if (a["name"] == "fc-sli3")
            for (auto it = fc.begin(); it != fc.end(); ++it)
                a["functions"][0]["fc"][it.key()] = it.value();
    return m.dump();
}

// The images the default machine's VPD style (T0B:4C,T03:49) takes.
std::vector<AifRecipe> default_set()
{
    // The AWC keeps its default id; only the DWC and the BWC take the ids the style lists.
    return {recipe(hlvdsim::AIF_KIND_AWC), recipe(hlvdsim::AIF_KIND_DWC, 0x4C), recipe(hlvdsim::AIF_KIND_BWC, 0x49)};
}

// The fragments appear in this order in the text.
void expect_in_order(const std::string &text, const std::vector<std::string> &fragments)
{
    // Each search starts just past the previous match, so a fragment such as "Checksum OK" has to
    // appear once for each image, in turn. A failing ASSERT_NE returns only from this helper; the
    // calling test goes on.
    size_t at = 0;
    for (const std::string &f : fragments) {
        size_t found = text.find(f, at);
        ASSERT_NE(std::string::npos, found) << "missing after offset " << at << ": " << f << "\n" << text;
        at = found + f.size();
    }
}

std::vector<uint32_t> region4(const fctest::FcHost &host, int board)
{
    WAKEUP_PARMS r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(0, ReadWakeupParms(board, reinterpret_cast<uint8_t *>(&r)));
    (void)host;
    return std::vector<uint32_t>(r.words, r.words + WAKEUP_PARMS_WORDS);
}

TEST(FcAbsolute, AllSetThroughExecuteDownload)
{
    fctest::FcHost host(default_machine());
    ASSERT_TRUE(host.built());
    const int b = host.board(7, 0);
    const std::string path = write_image(host.root() + "/set.all", image(default_set(), true));
    const std::string log = host.root() + "/debug.log";
    // Any log file already open is closed before EnableLogging so the download writes to this log
    // alone. It is closed again after the download so that the file is complete before it is read.
    CloseLogFileHandle();
    ASSERT_EQ(0, EnableLogging(log.c_str()));
    host.clear_log();
    EXPECT_EQ(0, executeDownload(b, path.c_str()));
    CloseLogFileHandle();

    // "Opening File" comes once, then the same ten messages for each of the three images, where
    // the first message carries the image's number, for example "Reading AIF Header #2".
    std::vector<std::string> steps = {"Opening File"};
    for (int n = 1; n <= 3; ++n)
        for (const char *t : {"Reading AIF Header #", "Validating Checksum", "Checksum OK", "Erasing Flash ROM Sectors",
                              "0% complete 100% complete", "Loading Image", "0% complete ", "99% complete ",
                              "100% complete", "Image Successfully Downloaded"})
            steps.push_back(t == std::string("Reading AIF Header #") ? t + std::to_string(n) : t);
    steps.push_back("Updating Wakeup Parameters");
    const std::string text = hlvdtest::read_file(log);
    expect_in_order(text, steps);
    // find and rfind give the same offset only when "Updating Wakeup Parameters" is logged exactly
    // once for the whole set, not once per image.
    EXPECT_EQ(text.find("Updating Wakeup Parameters"), text.rfind("Updating Wakeup Parameters"));

    // Each area loaded once; the record's last write comes after the last
    // load (the BWC's expansion-ROM load writes it once on its way).
    std::vector<int> areas;
    int lastLoad = -1, lastWrite = -1, i = 0;
    // Walks every mailbox call in order and records the index of the last load and of the last
    // configuration update. It also records the area of each load whose sub-command marks the last
    // piece, so that each completed load counts once whatever its number of pieces.
    for (const json &e : host.calls("IssueMboxWithRetry")) {
        if (e.value("mbox", 0) == MBX_LOAD_AREA) {
            lastLoad = i;
            if (e.value("sub", 0) == LOAD_AREA_LAST_PIECE)
                areas.push_back(e.value("area", 0));
        }
        if (e.value("mbox", 0) == MBX_UPDATE_CFG)
            lastWrite = i;
        ++i;
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), areas);
    EXPECT_GT(lastWrite, lastLoad);
    // The DWC's SLI-3 firmware is named in the record.
    EXPECT_EQ(0x0B4C0000u, region4(host, b)[WAKEUP_SLOT_SLI3] & 0xFFFF0000u);
}

TEST(FcAbsolute, StuckEraseFailsTheDownload)
{
    // An erase_steps of -1 keeps the simulated erase from finishing. The download must give up
    // after exactly LOAD_AREA_MAX_ERASES load-area calls, return 10012 and write no record.
    fctest::FcHost host(default_machine({{"load_area", {{"erase_steps", -1}}}}));
    ASSERT_TRUE(host.built());
    const int b = host.board(7, 0);
    const std::string path = write_image(host.root() + "/set.all", image(default_set(), true));
    host.clear_log();
    EXPECT_EQ(10012, executeDownload(b, path.c_str()));
    EXPECT_EQ(LOAD_AREA_MAX_ERASES, mailbox(host, MBX_LOAD_AREA).size());
    EXPECT_TRUE(mailbox(host, MBX_UPDATE_CFG).empty());
}

// Whole downloads on an SLI-3 HBA of family 0xFE00 without VPD style.
TEST(FcAbsolute, Downloads)
{
    using hlvdsim::AIF_KIND_AWC;
    using hlvdsim::AIF_KIND_BWC;
    using hlvdsim::AIF_KIND_DWC;
    // A BWC without PRGs and with only 100 data bytes, which keeps the whole image at 108 bytes or
    // less as the case's name requires; its word 14 is set explicitly.
    AifRecipe tiny = recipe(AIF_KIND_BWC);
    tiny.prgs.clear();
    tiny.dataSize = 100;
    tiny.word14 = 0x035E2113;
    // A type-2 DWC, so the file's two images both load into area 2, as the case expects with {2,
    // 2}.
    AifRecipe second = recipe(AIF_KIND_DWC);
    second.prgs[0].type = 2;
    second.prgs[0].id = 0xC9; // a stub of T2-32
    struct Case {
        const char *name;
        json state;
        int32_t kind;
        Bytes bytes;
        DOWNLOAD_STATUS want;
        std::vector<int> areas; // area of each completed load
    } cases[] = {
        {"an image of 108 bytes or less", json::object(), BWCext, image({tiny}), LOAD_PROGRESS_ERROR, {}},
        {"next address mismatched", {{"load_area", {{"bad_address_at", 2}}}}, BWCext, image({recipe(AIF_KIND_BWC)}),
         LOAD_PROGRESS_ERROR, {}},
        {"DWC file of two images", json::object(), DWCext, image({recipe(AIF_KIND_DWC), second}, true), DOWNLOAD_OK,
         {2, 2}},
        {"BWC file", json::object(), BWCext, image({recipe(AIF_KIND_BWC)}), DOWNLOAD_OK, {3}},
        {".ALL set", json::object(), ALLext,
         image({recipe(AIF_KIND_AWC), recipe(AIF_KIND_DWC), recipe(AIF_KIND_BWC)}, true), DOWNLOAD_OK, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's state keys enter the fc object through hba's extra argument; this is how
        // bad_address_at reaches the simulated load area.
        fctest::FcHost host(fctest::machine({hba(0xFE00, "0x0577", nullptr, c.state)}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        FILE *f = std::fopen(write_image(host.root() + "/f", c.bytes).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        host.clear_log();
        uint8_t signedImage = 0;
        EXPECT_EQ(c.want, StartAbsDownload2MbWithFeedback(b, c.kind, f, 1, &signedImage, nullptr, nullptr));
        std::fclose(f);
        std::vector<int> areas;
        for (const json &e : mailbox(host, MBX_LOAD_AREA))
            if (e.value("sub", 0) == LOAD_AREA_LAST_PIECE)
                areas.push_back(e.value("area", 0));
        EXPECT_EQ(c.areas, areas);
        // Only failed downloads must leave the wakeup record unwritten; a successful one may
        // update it.
        if (c.want != DOWNLOAD_OK) {
            EXPECT_TRUE(mailbox(host, MBX_UPDATE_CFG).empty());
        }
    }
}

// A BWC file names its boot image in both boot slots and loads no ROM.
TEST(FcAbsolute, BwcFileSetsBothBootSlots)
{
    fctest::FcHost host(fctest::machine({hba(0xFE00, "0x0577")}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    const Bytes bytes = image({recipe(hlvdsim::AIF_KIND_BWC)});
    uint32_t header[AIF_WORDS];
    header_of(bytes, 0, header);
    FILE *f = std::fopen(write_image(host.root() + "/f.bwc", bytes).c_str(), "rb");
    host.clear_log();
    uint8_t signedImage = 0;
    EXPECT_EQ(DOWNLOAD_OK, StartAbsDownload2MbWithFeedback(b, BWCext, f, 1, &signedImage, nullptr, nullptr));
    std::fclose(f);
    const std::vector<uint32_t> w = region4(host, b);
    // Both boot slots take the image's id word straight from its header, and the word after each
    // slot is zeroed.
    EXPECT_EQ(header[AIF_ID_WORD], w[WAKEUP_SLOT_BOOT]);
    EXPECT_EQ(header[AIF_ID_WORD], w[WAKEUP_SLOT_EXP_ROM]);
    EXPECT_EQ(0u, w[WAKEUP_SLOT_BOOT + 1]);
    EXPECT_EQ(0u, w[WAKEUP_SLOT_EXP_ROM + 1]);
    EXPECT_TRUE(mailbox(host, MBX_LOAD_EXP_ROM).empty());
    EXPECT_EQ(1u, mailbox(host, MBX_UPDATE_CFG).size());
}

// An .ALL set's operational code already running (same version word, image
// family pairing the adapter's) is skipped; the other images load.
TEST(FcAbsolute, RunningOperationalCodeIsSkipped)
{
    fctest::FcHost host(fctest::machine({hba(0xFE00, "0x0577")}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    const std::string path = write_image(
        host.root() + "/set.all",
        image({recipe(hlvdsim::AIF_KIND_AWC), recipe(hlvdsim::AIF_KIND_DWC), recipe(hlvdsim::AIF_KIND_BWC)}, true));
    // The same .ALL file is downloaded twice on one host. The first round loads areas 1, 2 and 3.
    // The second skips area 1 because the AWC loaded in round one is now running with the same
    // version word.
    std::vector<std::vector<int>> loads;
    for (int round = 0; round < 2; ++round) {
        FILE *f = std::fopen(path.c_str(), "rb");
        host.clear_log();
        uint8_t signedImage = 0;
        EXPECT_EQ(DOWNLOAD_OK, StartAbsDownload2MbWithFeedback(b, ALLext, f, 1, &signedImage, nullptr, nullptr));
        std::fclose(f);
        std::vector<int> areas;
        for (const json &e : mailbox(host, MBX_LOAD_AREA))
            if (e.value("sub", 0) == LOAD_AREA_LAST_PIECE)
                areas.push_back(e.value("area", 0));
        loads.push_back(areas);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), loads[0]);
    EXPECT_EQ((std::vector<int>{2, 3}), loads[1]);
}

// On the signed family a DWC's record starts from the adapter's own, not
// from the zeroed copy the walk begins with.
TEST(FcAbsolute, SignedFamilyDwcKeepsTheAdaptersRecord)
{
    // The library's first KEK entry supplies the key id, so the simulated adapter and the image's
    // PRG name a key the library holds.
    const char *key = gADL_KEK_Data[0].idText;
    json a = fctest::fc_hba("s", 0x10, 1, 0xF180, "SLI3");
    // Slots the zeroed copy would lose: stub, word 2, SLI-2.
    const json wakeup = {0x02110001, 1, 0x77, 0x03110001, 1, 0, 0, 0x07110001, 1, 0x0B610001, 0, 0, 0, 0x03110001, 1};
    a["functions"][0]["fc"] = {{"jedec", "0x1004"}, {"kek", key}, {"wakeup", wakeup}};
    fctest::FcHost host(fctest::machine({a}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    const std::vector<uint32_t> before = region4(host, b);
    ASSERT_EQ(0x77u, before[2]);
    AifRecipe r = recipe(hlvdsim::AIF_KIND_DWC, 0x61); // TB-40
    r.prgs[0].kekId = key;
    FILE *f = std::fopen(write_image(host.root() + "/f.dwc", image({r})).c_str(), "rb");
    uint8_t signedImage = 0;
    EXPECT_EQ(DOWNLOAD_OK, StartAbsDownload2MbWithFeedback(b, DWCext, f, 1, &signedImage, nullptr, nullptr));
    std::fclose(f);
    // The expected record is the adapter's own with just the SLI-3 slot and the word after it
    // replaced by the PRG's program id and progId1. Every other word must come through the
    // download unchanged.
    std::vector<uint32_t> want = before;
    want[WAKEUP_SLOT_SLI3] = hlvdsim::prg_program_id(r.prgs[0]);
    want[WAKEUP_SLOT_SLI3 + 1] = r.prgs[0].progId1;
    EXPECT_EQ(want, region4(host, b));
}

// The older single-image path: the image base rule, the families it leaves
// to SLI-2 firmware, and a LOAD_SM refused by the adapter.
TEST(FcAbsolute, OlderSingleImagePath)
{
    struct Case {
        const char *name;
        json adapter;
        uint32_t base;
        int id;
        DOWNLOAD_STATUS want;
        const char *text;
    } cases[] = {
        {"base refused", hba(0xF700, "0x0020"), 0x10000, 0x12, DownloadStatusOf(INVALID_IMAGE_ERROR, INVALID_IMAGE_BASE),
         nullptr},
        {"high base on 0xF098 only", hba(0xF700, "0x0020"), 0x40000, 0x12,
         DownloadStatusOf(INVALID_IMAGE_ERROR, INVALID_IMAGE_BASE), nullptr},
        {"0xF098 is not SLI-2", hba(0xF098, "0x0038"), 0x40000, 0x22, static_cast<DOWNLOAD_STATUS>(NOT_IN_SLI2),
         "Not in SLI-2: Do NOT proceed"},
        {"AWC of another family", hba(0xF700, "0x0020"), 0x20000, 0x16, kIncorrect, nullptr},
        {"LOAD_SM refused", hba(0xF700, "0x0020"), 0x20000, 0x12, WAKEUP_PARMS_ERROR, nullptr},
    };
    // texts is static so that the captureless lambda, which converts to a plain function pointer,
    // can still append to it. It is cleared before each case.
    static std::vector<std::string> texts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fctest::FcHost host(fctest::machine({c.adapter}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        AifRecipe r = recipe(hlvdsim::AIF_KIND_AWC, c.id);
        // The older path checks this image base: 0x10000 is refused on 0xF700, and 0x40000 passes
        // the base rule only on 0xF098, where the SLI-2 refusal comes next.
        r.base = c.base;
        FILE *f = std::fopen(write_image(host.root() + "/f.aif", image({r})).c_str(), "rb");
        texts.clear();
        EXPECT_EQ(c.want, StartAbsDownloadWithFeedback(
                              b, f, 1, [](const char *t) { texts.push_back(t); }, nullptr));
        std::fclose(f);
        // Only the 0xF098 case reports a text, and it reports it exactly once; every other case
        // reports none.
        EXPECT_EQ(c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}, texts);
    }
}

} // namespace absolute_download_test
} // namespace
