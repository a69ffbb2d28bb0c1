/*
 * Builds, writes and parses simulated Varrow firmware object files. build_varrow_object checks the
 * recipe, then writes a 184-byte header and fills the rest of the file with a pattern seeded by
 * the revision. Faults chosen in the recipe can spoil the header, and the first three header words
 * can be stored byte-swapped. read_varrow_object undoes that swap when the magic does not match as
 * stored, and then checks the header. varrow_spec_from_args fills a recipe from command arguments
 * and uses varrow_fault_from_name to turn fault names into bits.
 */
#include "sim/images/varrow_object.h"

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

const uint16_t kMagicLo = 0x0001;
const uint16_t kMagicHi = 0xFEAA;

// Reverses the bytes of each 4-byte group in place, so 00 01 02 03 becomes 03 02 01 00.
void swap_words(uint8_t *p, size_t words)
{
    for (size_t w = 0; w < words; ++w, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

// Reads bytes 4–5 and 6–7 as little-endian halves and accepts the header when either half matches.
bool magic_ok(const uint8_t *h)
{
    uint16_t lo = static_cast<uint16_t>(h[4] | h[5] << 8);
    uint16_t hi = static_cast<uint16_t>(h[6] | h[7] << 8);
    return lo == kMagicLo || hi == kMagicHi;
}

} // namespace

bool build_varrow_object(const VarrowObjectSpec &recipe, std::vector<uint8_t> &out, std::string *err)
{
    if (recipe.version.empty() || recipe.version.size() > 31)
        return generator_fail(err, "the revision text holds 1 to 31 characters");
    if (recipe.size < kVarrowHeaderSize || recipe.size > 64u * 1024 * 1024)
        return generator_fail(err, "the file size must be from 184 bytes to 64 MiB");
    out.assign(recipe.size, 0);
    // The CRC of the revision text seeds the fill, so two recipes that differ only in revision
    // give different bodies.
    uint32_t seed = ufi_crc32(reinterpret_cast<const uint8_t *>(recipe.version.data()), recipe.version.size());
    // Each byte depends only on its offset and the seed. The i >> 11 term adds one more every 2048
    // bytes.
    for (uint32_t i = kVarrowHeaderSize; i < recipe.size; ++i)
        out[i] = static_cast<uint8_t>((i * 13u + seed + (i >> 11)) & 0xFF);

    uint32_t size_field = recipe.size + ((recipe.faults & VOBJ_FAULT_BAD_SIZE) ? 1 : 0);
    put32(out, 0, size_field);
    // Stored little-endian, the low half lands in bytes 4–5 and the high half in bytes 6–7, which
    // is where magic_ok reads them.
    uint32_t magic = (recipe.faults & VOBJ_FAULT_BAD_MAGIC) ? 0x12345678u : (uint32_t(kMagicHi) << 16 | kMagicLo);
    put32(out, 4, magic);
    uint8_t type = (recipe.faults & VOBJ_FAULT_BAD_TYPE) ? 0xF1 : kVarrowFileTypeFirmware;
    // The type goes in the top byte, byte 11, which the reader checks. The 0x01 goes in byte 10.
    put32(out, 8, uint32_t(type) << 24 | uint32_t(0x01) << 16);
    const char revname[] = "Varrow firmware (simulated)";
    std::memcpy(&out[12], revname, sizeof revname - 1);
    const char date[] = "Jan 01 2020";
    std::memcpy(&out[140], date, sizeof date - 1);
    // At most 31 characters go into the 32-byte field, which was zero-filled, so a zero always
    // ends the text for the reader's strnlen.
    std::memcpy(&out[152], recipe.version.data(), recipe.version.size());
    if (recipe.big_endian)
        swap_words(out.data(), 3);
    // The header is finished before the cut, so a short file keeps its first 183 bytes intact.
    if (recipe.faults & VOBJ_FAULT_SHORT)
        out.resize(kVarrowHeaderSize - 1);
    return true;
}

bool write_varrow_object(const VarrowObjectSpec &recipe, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (!build_varrow_object(recipe, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

bool read_varrow_object(const uint8_t *data, size_t len, std::string *revision)
{
    if (!data || len < kVarrowHeaderSize)
        return false;
    uint8_t h[kVarrowHeaderSize];
    std::memcpy(h, data, sizeof h);
    if (!magic_ok(h))
        swap_words(h, 3);
    // The size word must equal the whole input length, so a file with a size one too large, or a
    // cut file, is rejected.
    if (!magic_ok(h) || get32(h) != len || h[11] != kVarrowFileTypeFirmware)
        return false;
    if (revision) {
        const char *r = reinterpret_cast<const char *>(h + 152);
        revision->assign(r, strnlen(r, 32));
    }
    return true;
}

bool varrow_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"bad-magic", VOBJ_FAULT_BAD_MAGIC},
        {"bad-size", VOBJ_FAULT_BAD_SIZE},
        {"bad-type", VOBJ_FAULT_BAD_TYPE},
        {"short", VOBJ_FAULT_SHORT},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

bool varrow_spec_from_args(const std::vector<std::string> &args, VarrowObjectSpec &recipe, std::string &output,
                           std::string *err)
{
    // The recipe is reset first, so values left over from an earlier call cannot leak into this
    // one.
    recipe = VarrowObjectSpec();
    return versioned_file_args(args, "--big-endian", recipe.big_endian, recipe.version, recipe.size, recipe.faults,
                               varrow_fault_from_name, output, err);
}

} // namespace hlvdsim
