// Readers and rules of the flashing code on their own: the UFI type of a
// file, the flash directory search, the Trelmont write method, the Varrow
// object header and the word swaps.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/adapter/firmware_flash.h"
#include "mgmt/aw/vexo-backend/adapter/varrow_flash.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/images/ufi_generator.h"
#include "sim/images/varrow_object.h"
#include "support/sim_host.h"

namespace
{
namespace images_test
{

// Each test gets its own temporary directory, removed by the destructor, so the files written by
// one test are never seen by another. Reusing a name within a test, as the "a2.ufi" cases do,
// rewrites the same file.
class Images : public ::testing::Test
{
  protected:
    std::string dir = hlvdtest::make_temp_dir("hlvdimages");
    ~Images() override { hlvdtest::remove_tree(dir); }

    // Writes the spec to the directory under the given name. A generator failure becomes a test
    // failure carrying the generator's error text, but the path is still returned, so the case
    // runs and fails on its own expectation as well.
    std::string ufi(const hlvdsim::UfiSpec &s, const std::string &name) const
    {
        std::string p = dir + "/" + name;
        std::string err;
        EXPECT_TRUE(hlvdsim::write_ufi(s, p, &err)) << err;
        return p;
    }
};

// A spec with every component removed, so only the headers, the signature and the ASIC support
// byte differ between cases. Generation 2 is made compact, which here means header and directory
// only.
hlvdsim::UfiSpec small(int generation, uint8_t asic_support = 0)
{
    hlvdsim::UfiSpec s = hlvdsim::default_ufi_spec(generation, "10.6.100.1");
    s.components.clear();
    s.compact = generation == 2;
    s.asic_support = asic_support;
    return s;
}

TEST_F(Images, UfiTypeOfAFile)
{
    hlvdsim::UfiSpec no_sig = small(4);
    no_sig.faults = hlvdsim::UFI_FAULT_BAD_SIGNATURE;
    // result is what VEXO_get_ufi_type returns: the file's generation when it fits the asked
    // generation, 0xFFFF for a mismatch or a bad signature, and 39 for a missing file.
    // flash_ufi_type comes from the ASIC support byte: for AW3, 0x00 gives 3, 0x10 gives 4 and
    // 0x11 gives 11; for Trelmont, 0x10 gives 16 and 0x20 gives 32, while 0x05 leaves 0.
    struct Case {
        const char *what;
        std::string file;
        int asked; // the adapter's generation
        int result;
        uint32_t flash_ufi_type; // starting from 0
    } cases[] = {
        {"AW2 file for AW2", ufi(small(2), "a2.ufi"), 2, 2, 0},
        {"AW3 file for AW2", ufi(small(3), "a3.ufi"), 2, 0xFFFF, 0},
        {"AW3 base", ufi(small(3), "a3.ufi"), 3, 3, 3},
        {"AW3 R", ufi(small(3, 0x10), "a3r.ufi"), 3, 3, 4},
        {"AW3 R P2", ufi(small(3, 0x11), "a3p.ufi"), 5, 3, 11},
        {"Trelmont R", ufi(small(4, 0x10), "t10.ufi"), 5, 5, 16},
        {"Trelmont 0x20", ufi(small(4, 0x20), "t20.ufi"), 5, 5, 32},
        {"Trelmont other", ufi(small(4, 0x05), "t05.ufi"), 5, 5, 0},
        {"AW2 file for Trelmont", ufi(small(2), "a2.ufi"), 5, 0xFFFF, 0},
        {"no signature", ufi(no_sig, "nosig.ufi"), 5, 0xFFFF, 0},
        {"no file", dir + "/missing.ufi", 5, 39, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The type starts at 0, so the cases expecting 0 also prove that the call leaves it at 0.
        uint32_t type = 0;
        EXPECT_EQ(c.result, VEXO_get_ufi_type(c.file.c_str(), &type, c.asked));
        EXPECT_EQ(c.flash_ufi_type, type);
    }
}

TEST_F(Images, FlashDirectoryOnlyOnThe32ByteGrid)
{
    // Puts the directory 0x20000 bytes, a multiple of 32, past the search start used below. The
    // search must step forward to it rather than find it next to the headers.
    hlvdsim::UfiSpec far = small(4);
    far.dir_offset = 128 + 48 + 0x20000; // far from the headers, on the grid
    hlvdsim::UfiSpec off = small(4);
    // The cookie is present but not on the grid, so the search is expected to report no directory
    // (1).
    off.faults = hlvdsim::UFI_FAULT_COOKIE_MISPLACED;
    hlvdsim::UfiSpec none = small(4);
    none.faults = hlvdsim::UFI_FAULT_NO_COOKIE;
    struct Case {
        const char *what;
        std::string file;
        int found;
    } cases[] = {
        {"after the headers", ufi(small(4), "near.ufi"), 0},
        {"far on", ufi(far, "far.ufi"), 0},
        {"off the grid", ufi(off, "off.ufi"), 1},
        {"no cookie", ufi(none, "none.ufi"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = std::fopen(c.file.c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        FLASHDIR_TYPE d;
        // get_flash_dir_aw3 returns 0 when it finds a directory and 1 when it does not. The search
        // starts at byte 128 + 48.
        EXPECT_EQ(c.found, get_flash_dir_aw3(128 + 48, fp, &d));
        std::fclose(fp);
    }

    // A cookie whose directory the file does not hold whole is no directory.
    std::string near = dir + "/near.ufi";
    // Keeps only 2000 bytes after the search start. The cookie survives the cut, but the directory
    // after it does not fit, so the search must fail.
    std::string cut = hlvdtest::read_file(near).substr(0, 128 + 48 + 2000);
    hlvdtest::write_file(dir + "/cut.ufi", cut);
    FILE *fp = std::fopen((dir + "/cut.ufi").c_str(), "rb");
    ASSERT_NE(nullptr, fp);
    FLASHDIR_TYPE d;
    EXPECT_EQ(1, get_flash_dir_aw3(128 + 48, fp, &d));
    std::fclose(fp);

    // Every one of the 32 entries counts, whatever num_of_images says.
    std::memset(&d, 0, sizeof d);
    d.flashdir_entry[20].entry_type = 0xC0;
    d.flashdir_entry[31].entry_type = 0xC0;
    int index = -1;
    // The lookup scans all 32 entries and ignores the count, so the first match wins: index 20,
    // not 31. A type that appears nowhere returns 0.
    EXPECT_EQ(1, is_comp_in_ufi(&d, 0xC0, &index));
    EXPECT_EQ(20, index);
    EXPECT_EQ(0, is_comp_in_ufi(&d, 0xA0, &index));
}

TEST(TrelmontRegionMethod, OnlyTheTenZeroRelease)
{
    struct Case {
        const char *active;
        int region;
    } cases[] = {
        {"10.0.803.37", 1}, {"10.0", 1},      {"10.00.1.1", 1}, {"11.10.0.5", 0}, {"110.0.1.2", 0},
        {"10.2.370.15", 0}, {"1.10.0.2", 0},  {"10", 0},        {"v10.0.1", 0},  {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.active);
        EXPECT_EQ(c.region, trelmont_region_method(c.active));
    }
    EXPECT_EQ(0, trelmont_region_method(nullptr));
}

TEST(VarrowHeader, Checks)
{
    std::vector<uint8_t> sound;
    hlvdsim::VarrowObjectSpec s;
    s.version = "11.4.300.2";
    s.size = 400;
    ASSERT_TRUE(hlvdsim::build_varrow_object(s, sound, nullptr));
    // Returns a copy of the sound object with each listed byte position overwritten. The sound
    // object itself stays untouched for the other cases.
    auto changed = [&sound](std::vector<std::pair<size_t, uint8_t>> bytes) {
        std::vector<uint8_t> b = sound;
        for (const auto &x : bytes)
            b[x.first] = x.second;
        return b;
    };
    std::vector<uint8_t> big = sound;
    // Byte-reverses the first three 32-bit words, so the header is expected to parse in either
    // byte order.
    for (size_t w = 0; w < 3; ++w) {
        std::swap(big[4 * w], big[4 * w + 3]);
        std::swap(big[4 * w + 1], big[4 * w + 2]);
    }
    // process_obj_file returns 0 with a success status, or 1 with
    // VEXO_STATUS_INVALID_IMAGE_FORMAT. One matching magic half is enough. Changing byte 11 makes
    // another file type, and 183 bytes is too short for a header.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint64_t size;
        int result;
    } cases[] = {
        {"sound", sound, 400, 0},
        {"big-endian words", big, 400, 0},
        {"magicnumhi only", changed({{4, 0x77}}), 400, 0},
        {"magicnumlo only", changed({{7, 0x77}}), 400, 0},
        {"neither magic half", changed({{4, 0x77}, {7, 0x77}}), 400, 1},
        {"size differs", sound, 401, 1},
        {"another file type", changed({{11, 0xF1}}), 400, 1},
        {"183 bytes", std::vector<uint8_t>(sound.begin(), sound.begin() + 183), 183, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VARROW_OBJ_HEADER h;
        // Resets the status before each call, so the check below sees only the status this call
        // left.
        vexo_set_fixed_status(VEXO_STATUS_SUCCESS);
        EXPECT_EQ(c.result, process_obj_file(c.bytes.data(), c.size, &h));
        EXPECT_EQ(c.result ? VEXO_STATUS_INVALID_IMAGE_FORMAT : VEXO_STATUS_SUCCESS, vexo_last_status_code);
        if (c.result == 0) {
            // Both values come from the parsed header: the size as built, and the version string
            // given to the generator.
            EXPECT_EQ(400u, h.filesize);
            EXPECT_STREQ("11.4.300.2", h.revision);
        }
    }
}

TEST(VarrowHeader, WordSwaps)
{
    uint32_t words[2] = {0x11223344u, 0xAABBCCDDu};
    // Five bytes round up to two 32-bit words, and both are byte-reversed. The return value is the
    // word count.
    EXPECT_EQ(2, swap32_buffer(words, 5)) << "sizes round up to whole words";
    EXPECT_EQ(0x44332211u, words[0]);
    EXPECT_EQ(0xDDCCBBAAu, words[1]);
    // Four bytes are one word. Within it the two 16-bit halves trade places, so 0x44332211 becomes
    // 0x22114433. The second word is left as it was.
    EXPECT_EQ(1, swap16_buffer(words, 4));
    EXPECT_EQ(0x22114433u, words[0]);
    EXPECT_EQ(0xDDCCBBAAu, words[1]);
}

} // namespace images_test
} // namespace
