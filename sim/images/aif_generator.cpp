/*
 * Builds AIF image files from recipes, optionally with planted faults, and parses those recipes
 * from command-line options. aif_recipe_from_args fills one recipe per --image group, and
 * finish_image gives DWC and BWC recipes a default PRG. build_file builds each image with
 * build_image, copies it at a running offset advanced by that image's stride, and for an .ALL set
 * of checksum kind 1 closes the file with a folded word. build_image checks the recipe, assembles
 * the data (PRGs, or a patterned fill), writes the kind's own words, prepends the header and, for
 * checksum kind 1, appends a checksum word.
 */
#include "sim/images/aif_generator.h"

#include <cstring>

#include "sim/images/generator_args.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

// The key block of a signed AWC image starts this many bytes before the end of its read-only data.
const uint32_t kKeyBlockBack = 268;
const uint32_t kKeyIdOffset = 112;
// The key id field is 152 bytes; check_recipe keeps ids shorter, so the zeroed block always leaves
// a zero after the id.
const uint32_t kKeyIdSize = 152;
const uint32_t kKeyFlag = 0x10;
// Erase lengths default to the data size rounded up to a multiple of 0x10000.
const uint32_t kEraseStep = 0x10000;
// The mark with its lowest bit set, written by the not-aif fault.
const uint32_t kNotAifWord = kAifMark | 1;
const uint32_t kUnknownKindWord = 0xE1A05005u;
// 16 plus kKeyBlockBack, so a key block placed kKeyBlockBack before the read-only end starts at
// offset 16 or later, past word 3.
const uint32_t kAwcMinSigned = 16 + kKeyBlockBack;

void put_key_block(std::vector<uint8_t> &b, size_t at, const std::string &kekId)
{
    // The whole block is zeroed, its first word set to 1 and the id copied at offset 112 without
    // its terminator, which the zeroing supplies.
    std::memset(&b[at], 0, kPrgKeyBlockSize);
    put32be(b, at, 1);
    std::memcpy(&b[at + kKeyIdOffset], kekId.data(), kekId.size());
}

uint32_t default_area(AifKind kind)
{
    // The default area type is the kind's enum value plus one.
    return static_cast<uint32_t>(kind) + 1;
}

bool free_size(const AifRecipe &r)
{
    // Whether the recipe chooses the data size: AWC and FWC always, BWC only without PRGs;
    // otherwise the size follows from the PRGs.
    return r.kind == AIF_KIND_AWC || r.kind == AIF_KIND_FWC || (r.kind == AIF_KIND_BWC && r.prgs.empty());
}

bool check_recipe(const AifRecipe &r, std::string *err)
{
    // Optional signed fields hold a negative value when unset, which is why several checks test
    // for >= 0.
    if (r.kind < AIF_KIND_AWC || r.kind > AIF_KIND_FWC)
        return generator_fail(err, "unknown image kind");
    if (r.checksumKind != 1 && r.checksumKind != 2)
        return generator_fail(err, "the checksum kind must be 1 or 2");
    if (r.areaType > 0xFF || r.id > 0xFF)
        return generator_fail(err, "the area type and the id must be below 256");
    if (r.word14 > 0xFFFFFFFFll || r.eraseLength > 0xFFFFFFFFll)
        return generator_fail(err, "header words are 32 bits");
    if (r.roSize > kAifMaxDataSize || r.rwSize > kAifMaxDataSize || r.dataSize > kAifMaxDataSize)
        return generator_fail(err, "image data is at most " + std::to_string(kAifMaxDataSize) + " bytes");
    if (r.kekId.size() >= kKeyIdSize)
        return generator_fail(err, "the key id must be shorter than 152 characters");
    // Only kind 1 has a trailing checksum word for the fault to corrupt.
    if ((r.faults & AIF_FAULT_CHECKSUM) && r.checksumKind != 1)
        return generator_fail(err, "the checksum fault needs checksum kind 1");
    if ((r.faults & AIF_FAULT_NO_END_MARK) && r.kind != AIF_KIND_DWC)
        return generator_fail(err, "only a DWC image has an end mark");
    if (!r.prgs.empty() && (r.kind == AIF_KIND_AWC || r.kind == AIF_KIND_FWC))
        return generator_fail(err, "only DWC and BWC images carry PRGs");
    if (r.kind == AIF_KIND_BWC && r.prgs.size() > 1)
        return generator_fail(err, "a BWC image carries one boot PRG");
    // finish_image moves a given id into the default PRG and resets it to -1, so this passes for
    // recipes from aif_recipe_from_args unless --prg was also given.
    if (r.id >= 0 && r.kind != AIF_KIND_AWC && r.kind != AIF_KIND_FWC)
        return generator_fail(err, "DWC and BWC images take the ids of their PRGs");
    if (r.dataSize >= 0 && !free_size(r))
        return generator_fail(err, "the data size of an image of PRGs follows from them");
    for (const PrgRecipe &p : r.prgs)
        if (p.size > kAifMaxDataSize)
            return generator_fail(err, "a PRG is at most " + std::to_string(kAifMaxDataSize) + " bytes");
    return true;
}

// The PRGs of a DWC or BWC image one after another; unsigned ones take the
// image's key.
bool append_prgs(const AifRecipe &r, std::vector<uint8_t> &data, std::string *err)
{
    // Each PRG recipe is copied so the image's key can fill an empty key id without changing the
    // recipe.
    for (PrgRecipe p : r.prgs) {
        if (p.kekId.empty())
            p.kekId = r.kekId;
        std::vector<uint8_t> prg;
        if (!build_prg(p, prg, err))
            return false;
        // The running total is checked after each PRG so the data never passes the limit.
        if (data.size() + prg.size() > kAifMaxDataSize)
            return generator_fail(err, "image data is at most " + std::to_string(kAifMaxDataSize) + " bytes");
        data.insert(data.end(), prg.begin(), prg.end());
    }
    return true;
}

void fill_awc(const AifRecipe &r, uint32_t ro, uint32_t word14, std::vector<uint8_t> &data)
{
    // Word 0 of AWC data is the version word; word 3 is cleared and set to the key flag only when
    // signed.
    put32be(data, 0, word14);
    // Word 3 is read as a PRG header's flags: only a signed image sets the key flag.
    if (data.size() >= 16)
        put32be(data, 12, 0);
    // The id sits in bits 16 to 23 of its word: id 5 gives 0x00050000; data too short for the word
    // gets none.
    if (data.size() >= kAifAwcIdOffset + 4)
        put32be(data, kAifAwcIdOffset, static_cast<uint32_t>(r.id < 0 ? kAifDefaultAwcId : r.id) << 16);
    // The key block starts kKeyBlockBack bytes before the read-only end, which build_image has
    // checked lies clear of words 0 to 3 and the id word.
    if (!r.kekId.empty()) {
        put32be(data, 12, kKeyFlag);
        put_key_block(data, ro - kKeyBlockBack, r.kekId);
    }
}

void fill_fwc(const AifRecipe &r, uint32_t word14, std::vector<uint8_t> &data)
{
    const uint32_t size = static_cast<uint32_t>(data.size());
    // The first kPrgHeaderSize bytes become a PRG-style header: total size, word14 and, when
    // signed, the flag and the length before the key block, which fills the data's last
    // kPrgKeyBlockSize bytes.
    std::memset(&data[0], 0, kPrgHeaderSize);
    put32be(data, 0, size);
    put32be(data, 4, word14);
    if (!r.kekId.empty()) {
        put32be(data, 12, kKeyFlag);
        put32be(data, 32, size - kPrgHeaderSize);
        put_key_block(data, size - kPrgKeyBlockSize, r.kekId);
    }
    // Written last, because fold_closing_word reads the header words from offset 4 to 44 that
    // precede it.
    put32be(data, 44, fold_closing_word(data, 4, 44));
}

// The bytes of one image and the distance to the next.
bool build_image(const AifRecipe &r, std::vector<uint8_t> &image, uint32_t &stride, std::string *err)
{
    if (!check_recipe(r, err))
        return false;
    std::vector<uint8_t> data;
    if (r.kind == AIF_KIND_DWC) {
        // DWC data is a zero word, the PRGs, and four 0xFF bytes as end mark unless the
        // no-end-mark fault drops them.
        data.assign(4, 0);
        if (!append_prgs(r, data, err))
            return false;
        if (!(r.faults & AIF_FAULT_NO_END_MARK))
            data.insert(data.end(), 4, 0xFF);
    } else if (!free_size(r)) {
        if (!append_prgs(r, data, err))
            return false;
    } else {
        // The size is dataSize if given, else roSize plus rwSize, else the default: --ro 64 --rw
        // 16 gives 80 bytes. Each byte is i*5 + kind*17 + 3 modulo 256, so images of different
        // kinds differ.
        int64_t size = r.dataSize >= 0 ? r.dataSize : r.roSize >= 0 ? r.roSize + r.rwSize : kAifDefaultDataSize;
        if (size > kAifMaxDataSize)
            return generator_fail(err, "image data is at most " + std::to_string(kAifMaxDataSize) + " bytes");
        data.resize(static_cast<size_t>(size));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 5 + r.kind * 17 + 3);
    }

    const uint32_t size = static_cast<uint32_t>(data.size());
    if (r.rwSize > size)
        return generator_fail(err, "the read-write size exceeds the data size " + std::to_string(size));
    // An unset roSize takes what rwSize leaves: 80 bytes with --rw 16 gives 64; a given one must
    // add up with rwSize exactly.
    const uint32_t ro = r.roSize >= 0 ? static_cast<uint32_t>(r.roSize) : size - r.rwSize;
    if (ro + r.rwSize != size)
        return generator_fail(err, "read-only and read-write sizes must add up to the data size " +
                                       std::to_string(size));
    if (ro % 4 || r.rwSize % 4)
        return generator_fail(err, "the read-only and read-write sizes must be multiples of 4");

    // Chosen in order: the given value, the AWC default version, for FWC the type in the top byte
    // and the id in the next, the first PRG's program id, a default boot PRG's id for BWC;
    // otherwise 0.
    uint32_t word14 = 0;
    if (r.word14 >= 0) {
        word14 = static_cast<uint32_t>(r.word14);
    } else if (r.kind == AIF_KIND_AWC) {
        word14 = kAifDefaultAwcVersion;
    } else if (r.kind == AIF_KIND_FWC) {
        word14 = static_cast<uint32_t>(kAifFwcType) << 24 | static_cast<uint32_t>(r.id < 0 ? kAifDefaultFwcId : r.id)
                                                                  << 16;
    } else if (!r.prgs.empty()) {
        word14 = prg_program_id(r.prgs[0]);
    } else if (r.kind == AIF_KIND_BWC) {
        PrgRecipe boot;
        boot.type = kPrgTypeBoot;
        word14 = prg_program_id(boot);
    }

    // Only AWC and FWC are signed with the image's key; for DWC and BWC append_prgs hands it to
    // the PRGs.
    const bool keyed = !r.kekId.empty() && (r.kind == AIF_KIND_AWC || r.kind == AIF_KIND_FWC);
    // A signed AWC needs ro of at least kAwcMinSigned, and when the id word exists the block must
    // not start before the id word's end while the read-only end lies past it.
    if (r.kind == AIF_KIND_AWC) {
        if (size < 4)
            return generator_fail(err, "an AWC image holds at least its version word");
        // The block must not cover the flag word or the id word.
        if (keyed && (ro < kAwcMinSigned ||
                      (size >= kAifAwcIdOffset + 4 && ro - kKeyBlockBack < kAifAwcIdOffset + 4 && ro - 4 > kAifAwcIdOffset)))
            return generator_fail(err, "the key block of a signed AWC image must lie in its read-only data between "
                                       "offset 16 and the id word");
        fill_awc(r, ro, word14, data);
    } else if (r.kind == AIF_KIND_FWC) {
        // An FWC must hold its header and, when signed, its key block.
        if (size < kPrgHeaderSize + (keyed ? kPrgKeyBlockSize : 0))
            return generator_fail(err, "an FWC image holds its 48-byte header and its key block");
        fill_fwc(r, word14, data);
    }

    // Only kind 1 gets a four-byte trailer, which also counts in the stride.
    const uint32_t trailer = r.checksumKind == 1 ? 4 : 0;
    // The header is zeroed first, so words not written below read 0.
    image.assign(kAifHeaderSize, 0);
    put32be(image, 0, (r.faults & AIF_FAULT_NOT_AIF) ? kNotAifWord : kAifMark);
    put32be(image, 8, (r.faults & AIF_FAULT_BAD_KIND) ? kUnknownKindWord : aif_kind_word(r.kind));
    put32be(image, 12, keyed ? kKeyFlag : 0);
    put32be(image, 16, r.areaType >= 0 ? static_cast<uint32_t>(r.areaType) : default_area(r.kind));
    put32be(image, 20, ro);
    put32be(image, 24, r.rwSize);
    put32be(image, 40, r.base);
    // Default erase length: 80 bytes gives 0x10000, 0x10001 bytes gives 0x20000.
    put32be(image, 44, r.eraseLength >= 0 ? static_cast<uint32_t>(r.eraseLength)
                                           : (size + kEraseStep - 1) / kEraseStep * kEraseStep);
    put32be(image, 56, word14);
    image.insert(image.end(), data.begin(), data.end());
    if (trailer) {
        image.resize(image.size() + 4);
        // The checksum covers header and data; the checksum fault flips its lowest bit.
        uint32_t sum = fold_closing_word(image, 0, image.size() - 4);
        put32be(image, image.size() - 4, (r.faults & AIF_FAULT_CHECKSUM) ? sum ^ 1 : sum);
    }
    // Read-write bytes do not count: with rwSize 0 the next image starts right after this trailer,
    // otherwise rwSize bytes earlier, and its copy in build_file lies over them.
    stride = kAifHeaderSize + trailer + ro;
    return true;
}

bool build_file(const std::vector<AifRecipe> &recipes, bool allSet, std::vector<uint8_t> &out, std::string *err)
{
    if (recipes.empty())
        return generator_fail(err, "no image to build");
    std::vector<uint8_t> file;
    uint64_t at = 0;
    uint64_t lastEnd = 0;
    unsigned faults = 0;
    for (const AifRecipe &r : recipes) {
        // The images of a set all take the first image's checksum kind.
        if (allSet && r.checksumKind != recipes[0].checksumKind)
            return generator_fail(err, "the images of a set take one checksum kind");
        std::vector<uint8_t> image;
        uint32_t stride = 0;
        if (!build_image(r, image, stride, err))
            return false;
        lastEnd = at + image.size();
        // Four bytes are kept free for a possible final word.
        if (lastEnd + 4 > kAifMaxFileSize)
            return generator_fail(err, "the file is at most " + std::to_string(kAifMaxFileSize) + " bytes");
        // The file only grows, since with overlapping strides a later image may end before an
        // earlier one.
        if (file.size() < lastEnd)
            file.resize(static_cast<size_t>(lastEnd));
        std::memcpy(&file[static_cast<size_t>(at)], image.data(), image.size());
        at += stride;
        faults |= r.faults;
    }
    // Only an .ALL set of checksum kind 1 gets a final word, placed at the sum of the strides.
    const bool finalWord = allSet && recipes[0].checksumKind == 1;
    if ((faults & AIF_FAULT_FILE_CHECKSUM) && !finalWord)
        return generator_fail(err, "the file-checksum fault needs an .ALL set of checksum kind 1");
    if (finalWord) {
        // The product folds (total + 4) / 4 words from the start.
        const size_t total = static_cast<size_t>(at);
        if (file.size() < total + 4)
            file.resize(total + 4);
        uint32_t sum = fold_closing_word(file, 0, total);
        put32be(file, total, (faults & AIF_FAULT_FILE_CHECKSUM) ? sum ^ 1 : sum);
    }
    if (faults & AIF_FAULT_SHORT)
        file.resize(lastEnd >= 4 ? static_cast<size_t>(lastEnd - 4) : 0);
    out.swap(file);
    return true;
}

// Indexed by kind value; these are the names --kind accepts.
const char *const kKindNames[] = {"awc", "dwc", "bwc", "fwc"};

// "TYPE:ID[:VERSION]".
bool parse_prg(const std::string &text, PrgRecipe &p)
{
    size_t first = text.find(':');
    if (first == std::string::npos)
        return false;
    // "3:7:1.2" gives type 3, id 7 and version "1.2"; with no second colon the id runs to the end
    // and the version stays default. Each number is at most 0xFF.
    size_t second = text.find(':', first + 1);
    uint64_t type = 0, id = 0;
    if (!parse_generator_number(text.substr(0, first), 0xFF, type) ||
        !parse_generator_number(text.substr(first + 1, second == std::string::npos ? second : second - first - 1),
                                0xFF, id))
        return false;
    // Reset so nothing from an earlier value remains in p.
    p = PrgRecipe();
    p.type = static_cast<uint8_t>(type);
    p.id = static_cast<int>(id);
    if (second != std::string::npos)
        p.version = text.substr(second + 1);
    return true;
}

// A DWC or BWC image given no PRG carries the kind's default one, with the
// id given.
void finish_image(AifRecipe &r)
{
    // Running this twice adds nothing, since the list is no longer empty; the id moves to the PRG
    // and is cleared so check_recipe accepts it.
    if ((r.kind == AIF_KIND_DWC || r.kind == AIF_KIND_BWC) && r.prgs.empty()) {
        PrgRecipe p;
        if (r.kind == AIF_KIND_BWC)
            p.type = kPrgTypeBoot;
        p.id = r.id;
        r.prgs.push_back(p);
        r.id = -1;
    }
}

// One image option with its value: false with *err set when it is unknown
// or its value is bad.
bool image_option(const std::string &opt, const std::string &value, AifRecipe &r, std::string *err)
{
    uint64_t v = 0;
    // Parsed once for the options that take a number, bounded by 0xFFFFFFFF; options that need it
    // test the result.
    const bool number = parse_generator_number(value, 0xFFFFFFFFull, v);
    const std::string bad = "bad " + opt + ": " + value;
    if (opt == "--kind") {
        for (int k = AIF_KIND_AWC; k <= AIF_KIND_FWC; ++k)
            if (value == kKindNames[k]) {
                r.kind = static_cast<AifKind>(k);
                return true;
            }
        return generator_fail(err, bad);
    }
    if (opt == "--kek") {
        r.kekId = value;
    } else if (opt == "--fault") {
        unsigned bit = 0;
        if (!aif_fault_from_name(value, bit))
            return generator_fail(err, "unknown fault: " + value);
        r.faults |= bit;
    } else if (opt == "--prg") {
        PrgRecipe p;
        if (!parse_prg(value, p))
            return generator_fail(err, bad + " (TYPE:ID[:VERSION])");
        r.prgs.push_back(p);
    } else if (opt == "--area" || opt == "--id") {
        if (!number || v > 0xFF)
            return generator_fail(err, bad);
        (opt == "--area" ? r.areaType : r.id) = static_cast<int>(v);
    } else if (opt == "--ro" || opt == "--rw") {
        if (!number || v > kAifMaxDataSize)
            return generator_fail(err, bad + " (at most " + std::to_string(kAifMaxDataSize) + ")");
        if (opt == "--ro")
            r.roSize = static_cast<int64_t>(v);
        else
            r.rwSize = static_cast<uint32_t>(v);
    } else if (opt == "--checksum-kind") {
        if (value != "1" && value != "2")
            return generator_fail(err, bad);
        r.checksumKind = value[0] - '0';
    } else if (opt == "--base" || opt == "--erase" || opt == "--version") {
        if (!number)
            return generator_fail(err, bad);
        if (opt == "--base")
            r.base = static_cast<uint32_t>(v);
        else
            (opt == "--erase" ? r.eraseLength : r.word14) = static_cast<int64_t>(v);
    } else {
        return generator_fail(err, "unknown option: " + opt);
    }
    return true;
}

} // namespace

uint32_t aif_kind_word(AifKind kind)
{
    static const uint32_t kWords[] = {0xE1A01001u, 0xE1A02002u, 0xE1A03003u, 0xE1A04004u};
    // Any value outside the four kinds gives 0.
    return kind >= AIF_KIND_AWC && kind <= AIF_KIND_FWC ? kWords[kind] : 0;
}

AifRecipe aif_default_recipe(AifKind kind)
{
    AifRecipe r;
    r.kind = kind;
    finish_image(r);
    return r;
}

bool build_aif(const std::vector<AifRecipe> &recipes, std::vector<uint8_t> &out, std::string *err)
{
    // More than one recipe is built as a set; build_aif_set always builds one, and write_aif also
    // does when allSet is asked for.
    return build_file(recipes, recipes.size() > 1, out, err);
}

bool build_aif_set(const std::vector<AifRecipe> &recipes, std::vector<uint8_t> &out, std::string *err)
{
    return build_file(recipes, true, out, err);
}

bool write_aif(const std::vector<AifRecipe> &recipes, bool allSet, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (!build_file(recipes, allSet || recipes.size() > 1, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

bool aif_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"checksum", AIF_FAULT_CHECKSUM}, {"file-checksum", AIF_FAULT_FILE_CHECKSUM},
        {"short", AIF_FAULT_SHORT},       {"not-aif", AIF_FAULT_NOT_AIF},
        {"bad-kind", AIF_FAULT_BAD_KIND}, {"no-end-mark", AIF_FAULT_NO_END_MARK},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

bool aif_recipe_from_args(const std::vector<std::string> &args, std::vector<AifRecipe> &recipes, bool &allSet,
                          std::string &output, std::string *err)
{
    // Starts with one recipe so options before any --image apply to it; each --image opens a new
    // one for later options. --all and --image take no value, and every other option takes the
    // next argument.
    recipes.assign(1, AifRecipe());
    allSet = false;
    output.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &opt = args[i];
        if (opt == "--all") {
            allSet = true;
            continue;
        }
        if (opt == "--image") {
            recipes.push_back(AifRecipe());
            continue;
        }
        if (i + 1 >= args.size())
            return generator_fail(err, "missing value for " + opt);
        const std::string &value = args[++i];
        if (opt == "-o" || opt == "--output")
            output = value;
        else if (!image_option(opt, value, recipes.back(), err))
            return false;
    }
    // Checked after all arguments, so -o may come anywhere.
    if (output.empty())
        return generator_fail(err, "-o FILE is required");
    // Each recipe gets its default PRG here, after all its options are known.
    for (AifRecipe &r : recipes)
        finish_image(r);
    return true;
}

} // namespace hlvdsim
