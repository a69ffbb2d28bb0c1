/*
 * Builds PRG images and reads the make-prg command line. build_prg validates the recipe and lays a
 * pattern over a zeroed buffer. It then writes the body pieces: for boot images a PCI ROM and
 * byte-reversed groups, then the description and a key block. Next it fills the header and its
 * fold word, closes the whole image with a final fold word, and applies each fault right after the
 * value it breaks. fold_closing_word also serves other generators for their closing words, and
 * write_prg hands the bytes to write_file_atomic.
 */
#include "sim/images/prg_generator.h"

#include <cerrno>
#include <cstring>

#include "sim/images/generator_args.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

uint32_t rotl1(uint32_t v)
{
    return (v << 1) | (v >> 31);
}

// Where the pieces of the body lie, from the body's start.
const uint32_t kRomLocator = 0x18;
const uint32_t kPcirOffset = 0x1C;
const uint32_t kDescriptionOffset = 0x40;
const uint32_t kDescriptionSize = 24;
const uint32_t kKekIdOffset = 112;
const uint32_t kKekIdSize = 152;

} // namespace

// Starts at 0xAAAAAAAA, which is 0x55555555 rotated right by one. Folding the returned word w in
// last gives rotl1(c) ^ w = 0, and the final left rotation keeps 0. The range is read in whole
// 4-byte words, so from and to are expected to be word-aligned.
uint32_t fold_closing_word(const std::vector<uint8_t> &b, size_t from, size_t to)
{
    uint32_t c = 0xAAAAAAAAu;
    for (size_t i = from; i < to; i += 4)
        c = rotl1(c) ^ get32be(&b[i]);
    return rotl1(c);
}

// A negative id takes the type's default, 0x5E for boot and 0xBE for any other type. Type 11 with
// id -1 and rev 0x2113 gives 0x0BBE2113.
uint32_t prg_program_id(const PrgRecipe &recipe)
{
    int id = recipe.id;
    if (id < 0)
        id = recipe.type == kPrgTypeBoot ? kPrgDefaultBootId : kPrgDefaultSli3Id;
    return static_cast<uint32_t>(recipe.type) << 24 | static_cast<uint32_t>(id & 0xFF) << 16 | recipe.rev;
}

bool build_prg(const PrgRecipe &recipe, std::vector<uint8_t> &out, std::string *err)
{
    // Negative ids pass this check, since they select the default in prg_program_id.
    if (recipe.id > 255)
        return generator_fail(err, "the id must be below 256");
    if (recipe.version.size() >= kDescriptionSize)
        return generator_fail(err, "the version must be shorter than 24 characters");
    if (recipe.kekId.size() >= kKekIdSize)
        return generator_fail(err, "the key id must be shorter than 152 characters");
    if (recipe.size % 4 != 0)
        return generator_fail(err, "the size must be a multiple of 4");
    const bool boot = recipe.type == kPrgTypeBoot;
    const bool signedImage = !recipe.kekId.empty();
    // The description ends at 0x40 + 24 = 88 body bytes, plus the key block when signed, plus the
    // closing word. That makes 92 (356 signed), so the whole image needs at least 140 bytes, or
    // 404 when signed.
    uint32_t needBody = kDescriptionOffset + kDescriptionSize + (signedImage ? kPrgKeyBlockSize : 0) + 4;
    if (recipe.size < kPrgHeaderSize + needBody)
        return generator_fail(err, "the size must be at least " + std::to_string(kPrgHeaderSize + needBody));
    const uint32_t bodyLen = recipe.size - kPrgHeaderSize;
    std::vector<uint8_t> b(recipe.size, 0);

    // Body: a pattern, then the pieces. Boot bodies are built in ROM order
    // and group-reversed below.
    for (uint32_t i = 0; i < bodyLen; ++i)
        b[kPrgHeaderSize + i] = static_cast<uint8_t>((i * 7 + recipe.rev) & 0xFF);
    const size_t body = kPrgHeaderSize;
    // The ROM bytes run 0x55 0xAA, zeros up to the locator at 0x18 (which points at 0x1C), "PCIR",
    // vendor and device ids, then zeros. All of it ends at 0x38, below the description at 0x40.
    if (boot) {
        b[body] = 0x55;
        b[body + 1] = 0xAA;
        for (uint32_t i = 2; i < kRomLocator; ++i)
            b[body + i] = 0;
        b[body + kRomLocator] = static_cast<uint8_t>(kPcirOffset);
        b[body + kRomLocator + 1] = 0;
        b[body + kRomLocator + 2] = 0;
        b[body + kRomLocator + 3] = 0;
        std::memcpy(&b[body + kPcirOffset], "PCIR", 4);
        b[body + kPcirOffset + 4] = 0xDF; // vendor id 0x10DF, little-endian
        b[body + kPcirOffset + 5] = 0x10;
        b[body + kPcirOffset + 6] = static_cast<uint8_t>(recipe.deviceId);
        b[body + kPcirOffset + 7] = static_cast<uint8_t>(recipe.deviceId >> 8);
        for (uint32_t i = 8; i < 28; ++i)
            b[body + kPcirOffset + i] = 0;
    }
    // The version is zero-padded to 24 bytes, and its length was checked below 24, so a
    // terminating zero always remains.
    for (uint32_t i = 0; i < kDescriptionSize; ++i)
        b[body + kDescriptionOffset + i] = i < recipe.version.size() ? static_cast<uint8_t>(recipe.version[i]) : 0;
    // The 22 groups from the body's start through the description are reversed, so 0x55 0xAA 0x00
    // 0x00 is stored as 0x00 0x00 0xAA 0x55. Body word 2 is written after this step so it stays a
    // plain big-endian word.
    if (boot) {
        for (size_t i = body; i + 4 <= body + kDescriptionOffset + kDescriptionSize; i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    }
    // The description's offset, read as a file word at body word 2.
    put32be(b, body + 8, kDescriptionOffset);
    if (signedImage) {
        // The block ends 4 bytes before the image, leaving room for the closing word. Size 1000
        // gives bodyLen 952 and a block at file offset 732, which matches header word 8 (952)
        // minus 268 behind the header.
        const size_t block = body + bodyLen - 4 - kPrgKeyBlockSize;
        std::memset(&b[block], 0, kPrgKeyBlockSize);
        put32be(b, block, 1);
        // The key id is shorter than 152 bytes, so it fits in the 264-byte block after offset 112,
        // and the memset leaves it zero-terminated.
        std::memcpy(&b[block + kKekIdOffset], recipe.kekId.data(), recipe.kekId.size());
    }

    // Header.
    put32be(b, 0, recipe.size);
    put32be(b, 4, prg_program_id(recipe));
    put32be(b, 8, recipe.progId1);
    put32be(b, 12, signedImage ? 0x10 : 0);
    // Words 4 to 10 are zeroed. This keeps word 7 at 0, so the description offset counts from the
    // body's start.
    for (size_t w = 4; w < 11; ++w)
        put32be(b, w * 4, 0);
    put32be(b, 32, signedImage ? bodyLen : 0);
    // Word 0, the length, lies outside the header fold, which covers words 1 to 10 closed by word
    // 11.
    put32be(b, 44, fold_closing_word(b, 4, 44));
    // Each fault flips bit 0 after its own checksum is made. The header fault comes before the
    // file fold, so the file fold still closes and only the header is wrong.
    if (recipe.faults & PRG_FAULT_HEADER_CHECKSUM)
        put32be(b, 44, get32be(&b[44]) ^ 1);

    // The file fold runs after the header is final, so it covers the header words as stored.
    put32be(b, recipe.size - 4, fold_closing_word(b, 0, recipe.size - 4));
    if (recipe.faults & PRG_FAULT_FILE_CHECKSUM)
        put32be(b, recipe.size - 4, get32be(&b[recipe.size - 4]) ^ 1);
    // Both length faults act after the checksums. Together they leave the image 3 bytes short of
    // its stated size.
    if (recipe.faults & PRG_FAULT_EXTRA_BYTE)
        b.push_back(0);
    if (recipe.faults & PRG_FAULT_SHORT)
        b.resize(b.size() - 4);
    out.swap(b);
    return true;
}

bool write_prg(const PrgRecipe &recipe, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (!build_prg(recipe, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

bool prg_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"header-checksum", PRG_FAULT_HEADER_CHECKSUM},
        {"file-checksum", PRG_FAULT_FILE_CHECKSUM},
        {"extra-byte", PRG_FAULT_EXTRA_BYTE},
        {"short", PRG_FAULT_SHORT},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

bool prg_recipe_from_args(const std::vector<std::string> &args, PrgRecipe &recipe, std::string &output,
                          std::string *err)
{
    recipe = PrgRecipe();
    output.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &opt = args[i];
        // Every option here takes a value; there is no switch.
        if (i + 1 >= args.size())
            return generator_fail(err, "missing value for " + opt);
        const std::string &value = args[++i];
        // Type and id are bounded to one byte, rev and device id to 16 bits, id1 and size to 32
        // bits. build_prg checks whether the size is a multiple of 4 and large enough.
        uint64_t v = 0;
        if (opt == "-o" || opt == "--output") {
            output = value;
        } else if (opt == "--version") {
            recipe.version = value;
        } else if (opt == "--kek") {
            recipe.kekId = value;
        } else if (opt == "--fault") {
            unsigned bit = 0;
            if (!prg_fault_from_name(value, bit))
                return generator_fail(err, "unknown fault: " + value);
            recipe.faults |= bit;
        } else if (opt == "--type" || opt == "--id") {
            if (!parse_generator_number(value, 0xFF, v))
                return generator_fail(err, "bad " + opt + ": " + value);
            if (opt == "--type")
                recipe.type = static_cast<uint8_t>(v);
            else
                recipe.id = static_cast<int>(v);
        } else if (opt == "--rev" || opt == "--device-id") {
            if (!parse_generator_number(value, 0xFFFF, v))
                return generator_fail(err, "bad " + opt + ": " + value);
            if (opt == "--rev")
                recipe.rev = static_cast<uint16_t>(v);
            else
                recipe.deviceId = static_cast<uint16_t>(v);
        } else if (opt == "--id1" || opt == "--size") {
            if (!parse_generator_number(value, 0xFFFFFFFFull, v))
                return generator_fail(err, "bad " + opt + ": " + value);
            if (opt == "--id1")
                recipe.progId1 = static_cast<uint32_t>(v);
            else
                recipe.size = static_cast<uint32_t>(v);
        } else {
            return generator_fail(err, "unknown option: " + opt);
        }
    }
    // The output path is the only required option; everything else keeps its default.
    if (output.empty())
        return generator_fail(err, "-o FILE is required");
    return true;
}

} // namespace hlvdsim
