/*
 * Builds, writes and checks grouped FC image files. build_grp validates the recipe and fills the
 * body with a pattern seeded from the version's CRC. It then writes the header words and build
 * text, and applies faults as it goes. write_grp stores the built bytes through write_file_atomic,
 * and read_grp_header checks magic, signature and the build text's end before taking the version
 * from it. The command-line reader hands everything to the shared versioned-file parser, with
 * --gen6 as its switch.
 */
#include "sim/images/grp_generator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/images/generator_args.h"
#include "sim/images/ufi_generator.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

const size_t kBuildTextSize = 128;

// Accepts 1 to 100 characters, each a digit or a dot; an empty text is refused.
bool version_text_ok(const std::string &v)
{
    if (v.empty() || v.size() > 100)
        return false;
    for (char c : v)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

bool build_grp(const GrpRecipe &recipe, std::vector<uint8_t> &out, std::string *err)
{
    if (!version_text_ok(recipe.version))
        return generator_fail(err, "the version is 1 to 100 digits and dots");
    if (recipe.size < kGrpHeaderSize || recipe.size > 64u * 1024 * 1024)
        return generator_fail(err, "the file size must be from 140 bytes to 64 MiB");
    // The odd-length byte is added after the size check, and the size word written below counts it
    // too: 0x2000 becomes 0x2001.
    uint32_t size = recipe.size + ((recipe.faults & GRP_FAULT_ODD_LENGTH) ? 1 : 0);
    out.assign(size, 0);
    // The CRC seed makes the pattern depend on the version, and the i >> 10 term adds one every
    // KiB; byte 140, for instance, is (4060 + seed) & 0xFF.
    uint32_t seed = ufi_crc32(reinterpret_cast<const uint8_t *>(recipe.version.data()), recipe.version.size());
    for (uint32_t i = kGrpHeaderSize; i < size; ++i)
        out[i] = static_cast<uint8_t>((i * 29u + seed + (i >> 10)) & 0xFF);

    put32be(out, 0, size);
    uint32_t magic = recipe.gen6 ? kGrpMagicG6 : kGrpMagic;
    uint16_t signature = recipe.gen6 ? kGrpSignatureG6 : kGrpSignature;
    // The replacement magic and signature match neither kind, so read_grp_header refuses the file
    // whatever gen6 is.
    if (recipe.faults & GRP_FAULT_BAD_MAGIC)
        magic = 0xFEAA0002;
    if (recipe.faults & GRP_FAULT_BAD_SIGNATURE)
        signature = 0xF7A3;
    put32be(out, 4, magic);
    // The signature fills the upper half and 0x0001 the lower, for example 0xF7A20001.
    put32be(out, 8, uint32_t(signature) << 16 | 0x0001);
    std::string build = recipe.version + " grouped FC image (simulated)";
    // At most 127 bytes are copied into the zeroed 128-byte field, so the field keeps a final zero
    // byte for read_grp_header's strnlen even when the text is cut.
    std::memcpy(&out[12], build.data(), std::min(build.size(), kBuildTextSize - 1));
    // This cut comes after every write, leaving 139 bytes, one short of the header, so
    // read_grp_header fails on length.
    if (recipe.faults & GRP_FAULT_SHORT)
        out.resize(kGrpHeaderSize - 1);
    return true;
}

bool write_grp(const GrpRecipe &recipe, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (!build_grp(recipe, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

bool read_grp_header(const uint8_t *data, size_t len, bool gen6, std::string *version)
{
    if (!data || len < kGrpHeaderSize)
        return false;
    uint32_t magic = get32be(data + 4);
    uint16_t signature = static_cast<uint16_t>(get32be(data + 8) >> 16);
    if (magic != (gen6 ? kGrpMagicG6 : kGrpMagic) || signature != (gen6 ? kGrpSignatureG6 : kGrpSignature))
        return false;
    const char *text = reinterpret_cast<const char *>(data + 12);
    // If strnlen finds no zero within the 128-byte field, the text runs past its field and the
    // header is refused.
    size_t n = strnlen(text, kBuildTextSize);
    if (n == kBuildTextSize)
        return false;
    size_t digits = 0;
    // Only the leading run of digits and dots is the version: "2.10 grouped ..." gives "2.10". A
    // text starting with another character gives an empty version and still returns true.
    while (digits < n && (text[digits] == '.' || (text[digits] >= '0' && text[digits] <= '9')))
        ++digits;
    if (version)
        version->assign(text, digits);
    return true;
}

bool grp_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"short", GRP_FAULT_SHORT},
        {"bad-magic", GRP_FAULT_BAD_MAGIC},
        {"bad-signature", GRP_FAULT_BAD_SIGNATURE},
        {"odd-length", GRP_FAULT_ODD_LENGTH},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

bool grp_recipe_from_args(const std::vector<std::string> &args, GrpRecipe &recipe, std::string &output,
                        std::string *err)
{
    recipe = GrpRecipe();
    // The recipe is reset first so the defaults apply to every option not given.
    return versioned_file_args(args, "--gen6", recipe.gen6, recipe.version, recipe.size, recipe.faults,
                               grp_fault_from_name, output, err);
}

} // namespace hlvdsim
