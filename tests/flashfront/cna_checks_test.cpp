// The converged image checks: file length, the gen-2, gen-3 and gen-4 rules
// against the request's ids and ASIC revision, the check by generation, and
// the hand-over's refusals before the client layer is asked.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "flash/cna_download.h"
#include "flash/engine_log.h"
#include "flashfront_fixture.h"

namespace {
namespace cna_checks_test {

using fronttest::make_ufi;
using hlvdtest::read_file;
using hlvdtest::write_file;

// Device ids put into requests. The check-by-generation cases show that the first three lead to
// the gen-2, gen-3 and gen-4 checks. kFcDevice has none of the three ids, so it falls through to
// the gen-2 check.
const uint32_t kAw2Device = 0x0700, kAw3Device = 0x0710, kTrelmontDevice = 0x0720, kFcDevice = 0xFE00;

// Each test gets its own temporary directory. TearDown puts back the globals a test may have
// changed, so the next test starts from zeroed engine state.
class CnaChecks : public ::testing::Test {
protected:
    std::string dir = hlvdtest::make_temp_dir("hlvdcna");
    void TearDown() override
    {
        // NullRequestGivesFourEverywhere points binDIR into the temporary directory, and that
        // directory is removed two lines below. Emptying binDIR stops later tests from keeping a
        // path to a removed directory.
        binDIR[0] = '\0';
        // Zeroing Options also clears the LOG_MODE_ENGINE setting, so engine logging is off again
        // for the next test.
        std::memset(&Options, 0, sizeof Options);
        hlvdtest::remove_tree(dir);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }

    // Builds a request that sets only the file, ids and revision. Filename points into the
    // caller's string, so that string must outlive the request; in the loops it lives in the cases
    // array. The default vendor must match the header vendor of an unedited image: 'fits' passes
    // with it, while a header vendor of 0x10DF is refused.
    static CNADownloadRequest request(const std::string &file, uint32_t device, uint32_t revision = 0,
                                      uint32_t vendor = 0x19A2)
    {
        CNADownloadRequest r;
        // Zeroing the whole struct first leaves every field not set below at zero.
        std::memset(&r, 0, sizeof r);
        r.Filename = file.c_str();
        r.deviceId = device;
        r.vendorId = vendor;
        r.revisionId = revision;
        return r;
    }
};

// Engine logging is turned on so the test can also show what gets logged before the argument is
// looked at.
TEST_F(CnaChecks, NullRequestGivesFourEverywhere)
{
    // The trailing slash is kept because the test expects the engine log as ovndbg.log directly
    // inside this directory.
    std::snprintf(binDIR, sizeof binDIR, "%s/", dir.c_str());
    // The log starts empty, so the comparison at the end sees only lines written by these calls.
    write_file(path("ovndbg.log"), "");
    Options.LOG_MODE = LOG_MODE_ENGINE;
    EXPECT_EQ(4, VerifyUFIFileSize(nullptr));
    EXPECT_EQ(4, VerifyCNAFirmwareAW2(nullptr));
    EXPECT_EQ(4, VerifyCNAFirmwareAW3(nullptr));
    EXPECT_EQ(4, VerifyCNAFirmwareTrelmont(nullptr));
    EXPECT_EQ(4, VerifyCNAImage(nullptr));
    EXPECT_EQ(4, DownloadCNAImage(nullptr, true));
    EXPECT_EQ(4, DownloadCNAImage(nullptr, false));
    // The gen-2 check writes its first line before it looks at the argument.
    EXPECT_EQ("[VerifyCNAFirmwareAW2] AW2 device detected.  Verifying AW2 firmware.\n",
              read_file(path("ovndbg.log")));
}

// VerifyUFIFileSize reports an empty file, a missing file and a directory all as
// RM_STATUS_ERROR_NOT_FOUND. The gen-2 check below splits these same cases into a short image and
// a read error.
TEST_F(CnaChecks, FileLength)
{
    std::string exact = make_ufi(path("exact.ufi"), 3, "10.2.400.1");
    std::string longer = make_ufi(path("long.ufi"), 3, "10.2.400.1", [](hlvdsim::UfiSpec &s) {
        s.faults = hlvdsim::UFI_FAULT_LONG;
    });
    std::string shorter = make_ufi(path("short.ufi"), 3, "10.2.400.1", [](hlvdsim::UfiSpec &s) {
        s.faults = hlvdsim::UFI_FAULT_SHORT;
    });
    write_file(path("empty.ufi"), "");
    struct Case {
        std::string file;
        RM_STATUS status;
    } cases[] = {
        {exact, RM_STATUS_OK},
        {longer, RM_STATUS_ERROR_LONG_FWIMAGE},
        {shorter, RM_STATUS_ERROR_SHORT_FWIMAGE},
        {path("empty.ufi"), RM_STATUS_ERROR_NOT_FOUND},
        {path("missing.ufi"), RM_STATUS_ERROR_NOT_FOUND},
        {dir, RM_STATUS_ERROR_NOT_FOUND},
    };
    // The file name is streamed so that a failing case shows which one it was.
    for (const Case &c : cases)
        EXPECT_EQ(c.status, VerifyUFIFileSize(c.file.c_str())) << c.file;
}

// Every case asks for the same device id, 0x0700, unless stated. Only the image changes, through
// an edit applied after the compact layout is set.
TEST_F(CnaChecks, Gen2Rules)
{
    // The edit runs after compact is set, so an edit could still override it. A null edit gives
    // the unedited gen-2 image.
    auto aw2 = [&](const std::string &name, const std::function<void(hlvdsim::UfiSpec &)> &edit) {
        return make_ufi(path(name), 2, "4.2.500.1", [&edit](hlvdsim::UfiSpec &s) {
            s.compact = true; // header and directory are all the checks read
            if (edit)
                edit(s);
        });
    };
    std::string fits = aw2("fits.ufi", nullptr);
    // The header vendor 0x10DF differs from the request's default 0x19A2, so this image is
    // refused.
    std::string other_vendor = aw2("vendor.ufi", [](hlvdsim::UfiSpec &s) { s.header_id.vendor = 0x10DF; });
    // The header names another gen-2 device; the directory lists gen-2 ids.
    std::string dir_gen2 = aw2("dir2.ufi", [](hlvdsim::UfiSpec &s) {
        // The header now names 0x0702 and no longer the requested 0x0700, so only the directory
        // can accept the image.
        s.header_id.device = 0x0702;
        // This image passes only because of the second entry. dir_gen3 below holds just the first
        // entry and is refused.
        s.dir_ids = {{0x19A2, 0x0710, 0x10DF, 0xE70E}, {0x19A2, 0x0211, 0x10DF, 0xE602}};
    });
    std::string dir_gen3 = aw2("dir3.ufi", [](hlvdsim::UfiSpec &s) {
        s.header_id.device = 0x0702;
        s.dir_ids = {{0x19A2, 0x0710, 0x10DF, 0xE70E}};
    });
    // With no cookie the directory cannot be found. A request for 0x0700 then gets
    // RM_STATUS_ERROR_NOT_FOUND, while a request for 0x0702 matches the header and passes.
    std::string no_cookie = aw2("nocookie.ufi", [](hlvdsim::UfiSpec &s) {
        s.header_id.device = 0x0702;
        s.faults = hlvdsim::UFI_FAULT_NO_COOKIE;
    });
    // A vendor mismatch is decided before the directory is read.
    std::string vendor_no_cookie = aw2("vendornocookie.ufi", [](hlvdsim::UfiSpec &s) {
        s.header_id.vendor = 0x10DF;
        s.faults = hlvdsim::UFI_FAULT_NO_COOKIE;
    });
    // The gen-2 check does its own length check: these two give the long and short errors.
    std::string longer = aw2("long.ufi", [](hlvdsim::UfiSpec &s) { s.faults = hlvdsim::UFI_FAULT_LONG; });
    std::string shorter = aw2("short.ufi", [](hlvdsim::UfiSpec &s) { s.faults = hlvdsim::UFI_FAULT_SHORT; });
    // A gen-3 image is refused by the gen-2 check even when the device id is the gen-2 one.
    std::string gen3 = make_ufi(path("gen3.ufi"), 3, "10.2.400.1");
    write_file(path("empty.ufi"), "");
    struct Case {
        std::string file;
        uint32_t device;
        RM_STATUS status;
    } cases[] = {
        {fits, kAw2Device, RM_STATUS_OK},
        {other_vendor, kAw2Device, RM_STATUS_ERROR_INCOMP_IMAGE},
        {vendor_no_cookie, kAw2Device, RM_STATUS_ERROR_INCOMP_IMAGE},
        {dir_gen2, kAw2Device, RM_STATUS_OK}, // the request's own id need not be listed
        {dir_gen3, kAw2Device, RM_STATUS_ERROR_INCOMP_IMAGE},
        {no_cookie, kAw2Device, RM_STATUS_ERROR_NOT_FOUND},
        {no_cookie, 0x0702, RM_STATUS_OK}, // the header's device id decides without the directory
        {longer, kAw2Device, RM_STATUS_ERROR_LONG_FWIMAGE},
        {shorter, kAw2Device, RM_STATUS_ERROR_SHORT_FWIMAGE},
        {path("empty.ufi"), kAw2Device, RM_STATUS_ERROR_SHORT_FWIMAGE},
        {path("missing.ufi"), kAw2Device, RM_STATUS_ERROR_READING_RESOURCE},
        {gen3, kAw2Device, RM_STATUS_ERROR_INCOMP_IMAGE},
    };
    // The revision stays 0 here; the gen-2 cases do not vary it.
    for (const Case &c : cases) {
        CNADownloadRequest r = request(c.file, c.device);
        EXPECT_EQ(c.status, VerifyCNAFirmwareAW2(&r)) << c.file << " for device " << std::hex << c.device;
    }
}

// The image's asic_support byte sets the highest request revision it accepts. Image 0 takes
// revision 15 but not 16. Image 16 takes 16 but not 17. Image 17 takes 17 and also 200.
TEST_F(CnaChecks, Gen3RulesByAsicRevision)
{
    // The asic value is part of the file name, so each image is a separate file.
    auto aw3 = [&](uint8_t asic) {
        return make_ufi(path("aw3-" + std::to_string(asic) + ".ufi"), 3, "10.2.400.1",
                        [asic](hlvdsim::UfiSpec &s) { s.asic_support = asic; });
    };
    std::string base = aw3(0), r = aw3(16), p2 = aw3(17);
    struct Case {
        uint32_t revision;
        std::string file;
        RM_STATUS status;
    } cases[] = {
        {15, base, RM_STATUS_OK},  {15, r, RM_STATUS_OK},     {15, p2, RM_STATUS_OK},
        {16, base, RM_STATUS_ERROR_INCOMP_IMAGE},             {16, r, RM_STATUS_OK},
        {16, p2, RM_STATUS_OK},    {17, base, RM_STATUS_ERROR_INCOMP_IMAGE},
        {17, r, RM_STATUS_ERROR_INCOMP_IMAGE},                {17, p2, RM_STATUS_OK},
        {200, r, RM_STATUS_ERROR_INCOMP_IMAGE},               {200, p2, RM_STATUS_OK},
    };
    for (const Case &c : cases) {
        CNADownloadRequest req = request(c.file, kAw3Device, c.revision);
        EXPECT_EQ(c.status, VerifyCNAFirmwareAW3(&req)) << c.file << " on revision " << c.revision;
    }
    std::string gen2 = make_ufi(path("gen2.ufi"), 2, "4.2.500.1", [](hlvdsim::UfiSpec &s) { s.compact = true; });
    std::string gen4 = make_ufi(path("gen4.ufi"), 4, "11.2.100.7");
    std::string longer = make_ufi(path("long3.ufi"), 3, "10.2.400.1", [](hlvdsim::UfiSpec &s) {
        s.faults = hlvdsim::UFI_FAULT_LONG;
    });
    // At revision 1 the ASIC rule would pass, so these refusals come from the generation alone.
    for (const std::string &f : {gen2, gen4}) {
        CNADownloadRequest req = request(f, kAw3Device, 1);
        EXPECT_EQ(RM_STATUS_ERROR_INCOMP_IMAGE, VerifyCNAFirmwareAW3(&req)) << f;
    }
    // The gen-3 check also reports length errors, and a read error for a missing file, like the
    // gen-2 check does.
    CNADownloadRequest req = request(longer, kAw3Device, 1);
    EXPECT_EQ(RM_STATUS_ERROR_LONG_FWIMAGE, VerifyCNAFirmwareAW3(&req));
    req = request(path("missing.ufi"), kAw3Device, 1);
    EXPECT_EQ(RM_STATUS_ERROR_READING_RESOURCE, VerifyCNAFirmwareAW3(&req));
}

// Same rule for gen-4: image 0 takes revision 0 but not 16, and image 16 takes 16 but not 17.
// Image 255 takes 17 but not 256, a revision the image's byte cannot reach.
TEST_F(CnaChecks, Gen4RulesByAsicRevision)
{
    auto trelmont = [&](uint8_t asic) {
        return make_ufi(path("t-" + std::to_string(asic) + ".ufi"), 4, "11.2.100.7",
                        [asic](hlvdsim::UfiSpec &s) { s.asic_support = asic; });
    };
    std::string base = trelmont(0), r = trelmont(16), high = trelmont(255);
    struct Case {
        uint32_t revision;
        std::string file;
        RM_STATUS status;
    } cases[] = {
        {0, base, RM_STATUS_OK},
        {0, r, RM_STATUS_OK},
        {16, r, RM_STATUS_OK},
        {16, base, RM_STATUS_ERROR_INCOMP_IMAGE},
        {17, r, RM_STATUS_ERROR_INCOMP_IMAGE},
        {17, high, RM_STATUS_OK},
        {256, high, RM_STATUS_ERROR_INCOMP_IMAGE},
    };
    for (const Case &c : cases) {
        CNADownloadRequest req = request(c.file, kTrelmontDevice, c.revision);
        EXPECT_EQ(c.status, VerifyCNAFirmwareTrelmont(&req)) << c.file << " on revision " << c.revision;
    }
    // At revision 0 every gen-4 ASIC rule passes, so the gen-3 image is refused for its
    // generation.
    std::string gen3 = make_ufi(path("gen3.ufi"), 3, "10.2.400.1");
    CNADownloadRequest req = request(gen3, kTrelmontDevice, 0);
    EXPECT_EQ(RM_STATUS_ERROR_INCOMP_IMAGE, VerifyCNAFirmwareTrelmont(&req));
}

// VerifyImage-by-generation: VerifyCNAImage picks the check from the request's device id alone,
// then returns that check's result.
TEST_F(CnaChecks, CheckByGeneration)
{
    std::string gen2 = make_ufi(path("gen2.ufi"), 2, "4.2.500.1", [](hlvdsim::UfiSpec &s) { s.compact = true; });
    std::string gen3 = make_ufi(path("gen3.ufi"), 3, "10.2.400.1");
    std::string gen4 = make_ufi(path("gen4.ufi"), 4, "11.2.100.7");
    struct Case {
        uint32_t device;
        std::string file;
        RM_STATUS status;
    } cases[] = {
        {kAw2Device, gen2, RM_STATUS_OK},
        {kAw3Device, gen3, RM_STATUS_OK},
        {kTrelmontDevice, gen4, RM_STATUS_OK},
        {kAw2Device, gen3, RM_STATUS_ERROR_INCOMP_IMAGE},
        {kAw3Device, gen4, RM_STATUS_ERROR_INCOMP_IMAGE},
        {kTrelmontDevice, gen3, RM_STATUS_ERROR_INCOMP_IMAGE},
        {0x0712, gen3, RM_STATUS_OK},  // the iSCSI function of a gen-3 adapter
        {0x0724, gen4, RM_STATUS_OK},  // the FCoE function of a gen-4 adapter
        // Any other id goes to the gen-2 check: a gen-2 image whose directory
        // lists a gen-2 id passes it even for an FC function.
        {kFcDevice, gen2, RM_STATUS_OK},
        {kFcDevice, gen3, RM_STATUS_ERROR_INCOMP_IMAGE},
    };
    for (const Case &c : cases) {
        // Revision 0 lets the ASIC rule of every base image pass, so each case turns on the
        // generation alone.
        CNADownloadRequest req = request(c.file, c.device, 0);
        EXPECT_EQ(c.status, VerifyCNAImage(&req)) << c.file << " for device " << std::hex << c.device;
    }
}

// DownloadCNAImage's second argument says whether to run VerifyCNAImage first.
TEST_F(CnaChecks, HandOverRefusesBeforeTheClientLayer)
{
    std::string gen3 = make_ufi(path("gen3.ufi"), 3, "10.2.400.1");
    // A failed check is returned as it is, and nothing is flashed.
    CNADownloadRequest req = request(gen3, kAw2Device);
    // The gen-3 image against the gen-2 device id fails the check, and that status is returned
    // unchanged.
    EXPECT_EQ(RM_STATUS_ERROR_INCOMP_IMAGE, DownloadCNAImage(&req, true));
    // Without the check the image goes to the client layer, which knows no
    // adapter with tag 0.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, DownloadCNAImage(&req, false));
    // A path longer than an action parameter is refused, never cut.
    std::string long_path = dir + "/" + std::string(250, 'x') + ".ufi";
    req = request(long_path, kAw2Device);
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, DownloadCNAImage(&req, false));
}

} // namespace cna_checks_test
} // namespace
