// Matching over the default machine: each function of the simulated host
// becomes a working record from the versions it reports, and meets a
// directory of generated images.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "flash/device_versions.h"
#include "flash/image_list.h"
#include "flash/version_rules.h"
#include "image_fixture.h"
#include "sim/machine.h"

namespace {
namespace matching_test {

using imgtest::small_spec;
using imgtest::write_image;

// Any kind text other than "nic", "iscsi" or "fcoe" falls through to HBA_KIND_FC, so an unknown
// kind is treated as Fibre Channel.
int32_t kind_of(const std::string &kind)
{
    if (kind == "nic")
        return HBA_KIND_NIC;
    if (kind == "iscsi")
        return HBA_KIND_ISCSI;
    if (kind == "fcoe")
        return HBA_KIND_FCOE;
    return HBA_KIND_FC;
}

TEST(Matching, DefaultMachineMeetsAnImageDirectory)
{
    hlvdtest::SimHost host;
    hlvdsim::Machine m;
    std::string err;
    ASSERT_TRUE(hlvdsim::load_machine(host.root(), m, &err)) << err;

    imgtest::ScratchDir images;
    write_image(images.file("aw2-new.ufi"), small_spec(2, "4.2.433.700"));
    write_image(images.file("aw2-same.ufi"), small_spec(2, "4.2.433.604"));
    write_image(images.file("aw3-same.ufi"), small_spec(3, "10.2.370.15"));
    // The third small_spec argument becomes the image's ASIC support byte, which is what separates
    // the two AW3 images and the two Trelmont images.
    write_image(images.file("aw3-older.ufi"), small_spec(3, "10.2.370.14", 0x10));
    write_image(images.file("trm-new-base.ufi"), small_spec(4, "12.0.0.0", 0x00));
    write_image(images.file("trm-older-r.ufi"), small_spec(4, "11.1.183.20", 0x10));
    // A file holding only a short text sits among the candidates; no row of the table below
    // expects it, so the match must pass over it.
    hlvdtest::write_file(images.file("broken.ufi"), "3 10.9");
    // empty starts at 1, so the assertion proves that makeFileNameList2 cleared it after finding
    // image files.
    int empty = 1;
    CLUImage *head = makeFileNameList2(images.path().c_str(), &empty, VALIDATE_FIRMWARE_ITEM);
    ASSERT_EQ(empty, 0);

    // Each row is applied to every function of the named adapter, so an adapter with several
    // functions adds several checks to checked.
    const struct {
        const char *adapter;
        const char *image;
        int comparison;
    } expected[] = {
        {"aw2", "aw2-new.ufi", 1},        // upgrade
        {"aw3", "aw3-same.ufi", 0},       // rewrite: the newest AW3 image, whatever its revision
        {"trelmont", "trm-older-r.ufi", -1}, // downgrade: the base image is below the adapter's revision
        {"varrow", nullptr, 0},           // no object-flash images here
        {"fc-sli3", nullptr, 0},          // FC functions meet no UFI image
        {"fc-sli4", nullptr, 0},
    };
    int checked = 0;
    for (const hlvdsim::Adapter &a : m.adapters) {
        for (const hlvdsim::Function &f : a.functions) {
            _Hba h = imgtest::make_hba(kind_of(f.kind), f.device_id, f.vendor, f.subdevice, f.subvendor);
            // The revision and both raw version texts go into the record before setPrefixFields
            // and the version encoding, which work from them.
            h.activeFw.asicRevisionId = f.revision;
            copyBoundedText(h.rawFwVersion, sizeof h.rawFwVersion, a.active_version.c_str());
            copyBoundedText(h.rawBootVersion, sizeof h.rawBootVersion, a.boot_version.c_str());
            setPrefixFields(&h);
            // Converged adapters and Varrow FC adapters take the CNA version encoding; other FC
            // functions take the FC encoding.
            if (isCNA(&h) || isVarrowFCHBA(&h))
                encodeAndUpdateCNAVersion(&h);
            else
                encodeAndUpdateFCVersion(&h);

            // The search runs over the whole list built above and considers only firmware items.
            CLUImage *match = GetMatchingImageFile(&h, head, MATCH_ITEM_FIRMWARE);
            for (const auto &e : expected) {
                if (a.name != e.adapter)
                    continue;
                ++checked;
                if (!e.image) {
                    EXPECT_EQ(match, nullptr) << a.name;
                    continue;
                }
                ASSERT_NE(match, nullptr) << a.name;
                EXPECT_STREQ(match->filename, e.image) << a.name;
                // The comparison gives 1, 0 or -1 for upgrade, rewrite or downgrade, as the table
                // marks them.
                EXPECT_EQ(CompareAdapterAndImageFileVersion(&h, match, h.rawFwVersion), e.comparison) << a.name;
                EXPECT_EQ(IsCompatibleFirmwareFile(&h, match, DOWNLOAD_TYPE_FIRMWARE), 1) << a.name;
            }
        }
    }
    // Each adapter has exactly one row, so 14 pairs of function and row means every one of the
    // machine's functions was checked once.
    EXPECT_EQ(checked, 14); // every function of the default machine
    // Releases the list that makeFileNameList2 built.
    FreeGlobalFileNameList();
}

} // namespace matching_test
} // namespace
