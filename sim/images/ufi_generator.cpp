/*
 * Produces UFI image bytes of generation 2, 3 or 4 from a UfiSpec, reads component stamps back,
 * and turns "make-ufi" arguments into a spec. ufi_spec_from_args starts from default_ufi_spec and
 * applies options on top. build_ufi validates the spec, lays out entries, fills each slot with
 * stamp, pattern and CRC, then writes directory, image headers and file header in an order where
 * each checksum covers bytes already final. read_ufi_stamp decodes the stamp layout fill_slot
 * writes, and ufi_crc32 serves both slot CRCs and header checksums.
 */
#include "sim/images/ufi_generator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/images/generator_args.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace hlvdsim {

const UfiAw2Region kUfiAw2Regions[8] = {
    {0, 0x100000, 0x140000, 0xA0},  // iSCSI firmware
    {9, 0x240000, 0x140000, 0xB0},  // iSCSI firmware backup
    {10, 0x380000, 0x140000, 0xA2}, // FCoE firmware
    {11, 0x4C0000, 0x140000, 0xB2}, // FCoE firmware backup
    {1, 0x0, 0x40000, 0xE0},        // redboot
    {2, 0x700000, 0x40000, 0x22},   // BIOS
    {8, 0x80000, 0x40000, 0x21},    // FCoE BIOS
    {3, 0x780000, 0x40000, 0x20},   // PXE BIOS
};

// Rows are found by their last field, entry_type (see aw3_component).
const UfiAw3Component kUfiAw3Components[10] = {
    {0x200000, 0, 0x200000, 0xA0}, {0x40000, 1, 0x100000, 0xE0},  {0xC00000, 2, 0x80000, 0x22},
    {0xC80000, 3, 0x80000, 0x20},  {0xD00000, 8, 0x80000, 0x21},  {0x400000, 9, 0x200000, 0xB0},
    {0x600000, 10, 0x200000, 0xA2}, {0x800000, 11, 0x200000, 0xB2}, {0xF40000, 13, 0x40000, 0x10},
    {0x140000, 99, 0x40000, 0xC0},
};

// Linear search of the pair table; an entry type absent from it gives 0xFFFF, which --component
// then stores as the op type.
uint32_t ufi_trelmont_op_type(uint32_t entry_type)
{
    static const uint32_t table[][2] = {
        {0x10, 13}, {0x20, 3}, {0x21, 8}, {0x22, 2},  {0x30, 22}, {0xA0, 0},
        {0xB0, 9},  {0xC0, 21}, {0xD0, 18}, {0xD1, 19}, {0xD2, 23}, {0xE0, 1},
    };
    for (const auto &row : table)
        if (row[0] == entry_type)
            return row[1];
    return 0xFFFF;
}

namespace {

// Byte-wise lookup table for the reflected CRC-32 polynomial 0xEDB88320: entry i is i shifted
// right through eight steps, XORing the polynomial whenever a 1 bit falls off the low end.
struct CrcTable {
    uint32_t v[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[i] = c;
        }
    }
};

} // namespace

uint32_t ufi_crc32(const uint8_t *data, size_t len, uint32_t crc)
{
    // The static local is built on first use and shared by every later call.
    static const CrcTable crcTable;
    const uint32_t *table = crcTable.v;
    // Inverting on entry and exit lets a caller continue a running CRC: passing the result for
    // bytes A as `crc` while hashing B gives the CRC of A followed by B; the default 0 starts a
    // fresh one.
    crc = ~crc;
    for (size_t i = 0; i < len; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

const char kSignature[] = "Tranquilforge Corp";
const uint32_t kAw2HeaderSize = 96;
const uint32_t kHeaderSize = 128;
const uint32_t kImageHeaderSize = 48;
const uint32_t kAw2DirSize = 2256;
const uint32_t kDirSize = 2240;
const uint32_t kAw2DirEntries = 208; // offset of the entries in the gen-2 directory
const uint32_t kDirEntries = 192;    // in the gen-3/gen-4 directory
const uint32_t kEntrySize = 64;
const uint32_t kMaxEntries = 32;
// The furthest region end in kUfiAw2Regions is 0x780000 + 0x40000 = 0x7C0000, so a full gen-2 file
// covers all eight regions.
const uint32_t kAw2FullSize = kAw2HeaderSize + 0x7C0000;
const uint32_t kAw2DirFull = kAw2HeaderSize + 0x40000;
const uint32_t kTrelmontFirstSlot = 0x1000;
const uint32_t kTrelmontAlign = 0x1000;
const uint64_t kMaxFileSize = 64u * 1024 * 1024; // far above any real layout

// Copies at most `width` bytes and writes no terminator; shorter text relies on the buffer already
// being zero, as build_ufi's out.assign makes it.
void put_text(std::vector<uint8_t> &b, uint64_t off, const std::string &text, size_t width)
{
    std::memcpy(&b[off], text.data(), std::min(text.size(), width));
}

// One directory entry, as it lands in the file.
struct Entry {
    uint32_t type;
    uint32_t offset;
    uint32_t max_size;
    uint32_t op_type;
    // Stays 0 until fill_slot's result is stored; the bad-entry rows keep 0.
    uint32_t crc;
};

// Fills one slot: stamp, pattern, CRC in the last 4 bytes.
uint32_t fill_slot(std::vector<uint8_t> &b, uint64_t at, uint32_t size, uint32_t entry_type, uint32_t op_type,
                   int generation, const std::string &version)
{
    // The stamp is kUfiStampSize bytes: the 8-byte magic, four little-endian words (entry type, op
    // type, slot size, generation) at 8 to 23, and up to 32 zero-padded version bytes from 24,
    // exactly what read_ufi_stamp decodes.
    uint8_t stamp[kUfiStampSize] = {};
    std::memcpy(stamp, kUfiComponentMagic, 8);
    const uint32_t words[4] = {entry_type, op_type, size, static_cast<uint32_t>(generation)};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            stamp[8 + 4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    std::memcpy(stamp + 24, version.data(), std::min<size_t>(version.size(), 32));

    // The last 4 bytes hold the CRC, so only `body` bytes take stamp and pattern; a slot smaller
    // than stamp plus CRC gets a truncated stamp, and one under 4 bytes is left untouched with CRC
    // 0.
    uint32_t body = size >= 4 ? size - 4 : 0;
    // The pattern seed is the CRC of the version text started from the entry type, so slots differ
    // by version and by type.
    uint32_t seed = ufi_crc32(reinterpret_cast<const uint8_t *>(version.data()), version.size(), entry_type);
    size_t stampLen = std::min<size_t>(kUfiStampSize, body);
    std::memcpy(&b[at], stamp, stampLen);
    // With seed s, offset i = 56 gives (392 + s) & 0xFF; the i >> 9 term adds one more every 512
    // bytes.
    for (uint32_t i = static_cast<uint32_t>(stampLen); i < body; ++i)
        b[at + i] = static_cast<uint8_t>((i * 7u + seed + (i >> 9)) & 0xFF);
    if (size < 4)
        return 0;
    // The CRC covers stamp and pattern and sits right after them: a 0x4000-byte slot gets it at
    // slot offset 0x3FFC.
    uint32_t crc = ufi_crc32(&b[at], body);
    put32(b, at + body, crc);
    return crc;
}

uint32_t version_part(const std::string &version, int index)
{
    size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        pos = version.find('.', pos);
        if (pos == std::string::npos)
            return 0;
        ++pos;
    }
    return static_cast<uint32_t>(std::strtoul(version.c_str() + pos, nullptr, 10));
}

void put_controller(std::vector<uint8_t> &b, uint64_t off, const UfiControllerId &id)
{
    put32(b, off, id.vendor);
    put32(b, off + 4, id.device);
    put32(b, off + 8, id.subvendor);
    put32(b, off + 12, id.subdevice);
}

// Linear lookup in kUfiAw3Components; nullptr when the type is not in the table.
const UfiAw3Component *aw3_component(uint32_t entry_type)
{
    for (const UfiAw3Component &c : kUfiAw3Components)
        if (c.entry_type == entry_type)
            return &c;
    return nullptr;
}

bool build_string(const UfiSpec &recipe, std::string &build, std::string *err)
{
    if (recipe.raw_build) {
        if (recipe.build.size() > 24)
            return generator_fail(err, "a build string holds at most 24 characters");
        build = recipe.build;
        return true;
    }
    char digit = recipe.digit ? recipe.digit : static_cast<char>('0' + recipe.generation);
    build = std::string(1, digit) + " " + recipe.version;
    if (build.size() > 23)
        return generator_fail(err, "the version does not fit the build string (" + build + ")");
    return true;
}

} // namespace

// Only generations 2 to 4 get ids and components; any other number yields a spec that build_ufi
// rejects. Gen-2 keeps no components because its regions are fixed, and each directory id list
// starts with the header id.
UfiSpec default_ufi_spec(int generation, const std::string &version)
{
    UfiSpec s;
    s.generation = generation;
    s.version = version;
    switch (generation) {
    case 2:
        s.header_id = {0x19A2, 0x0700, 0x10DF, 0xE602};
        s.dir_ids = {s.header_id};
        break;
    case 3:
        s.header_id = {0x19A2, 0x0710, 0x10DF, 0xE70E};
        s.dir_ids = {s.header_id, {0x19A2, 0x0712, 0x10DF, 0xE70E}};
        s.components = {{0xA0, 0, 0}};
        break;
    case 4:
        // The default Trelmont adapter is an R part (revision 0x10).
        s.asic_support = 0x10;
        s.header_id = {0x19A2, 0x0720, 0x10DF, 0xE81E};
        s.dir_ids = {s.header_id, {0x19A2, 0x0722, 0x10DF, 0xE81E}};
        // These default slots land at 0x1000, 0x5000 and 0x7000 after H, by build_ufi's 4 KiB
        // rounding.
        s.components = {{0xA0, 0, 0x4000}, {0xE0, 1, 0x2000}, {0x22, 2, 0x2000}};
        break;
    default:
        break;
    }
    return s;
}

bool build_ufi(const UfiSpec &recipe, std::vector<uint8_t> &out, std::string *err)
{
    const int gen = recipe.generation;
    if (gen != 2 && gen != 3 && gen != 4)
        return generator_fail(err, "the generation must be 2, 3 or 4");
    if (recipe.dir_ids.size() > 8)
        return generator_fail(err, "a directory holds at most 8 controller ids");
    if (recipe.components.size() > kMaxEntries)
        return generator_fail(err, "a directory holds at most 32 entries");
    if (gen == 2 && !recipe.components.empty())
        return generator_fail(err, "gen-2 images have fixed regions; components are not taken");
    if (gen != 2 && recipe.compact)
        return generator_fail(err, "only gen-2 images have a compact form");
    if (recipe.ufi_version.size() > 4)
        return generator_fail(err, "the UFI version text holds at most 4 characters");
    if (recipe.image_ids.size() > 64)
        return generator_fail(err, "at most 64 image headers");
    std::string build;
    if (!build_string(recipe, build, err))
        return false;

    // headerSize is the file header alone, which the file checksum skips; H also counts the image
    // headers, and entry offsets count from it. Gen-2 has 96 for both; gen-3 with one image header
    // has H = 128 + 48 = 176.
    const uint32_t headerSize = gen == 2 ? kAw2HeaderSize : kHeaderSize;
    const uint32_t H =
        gen == 2 ? kAw2HeaderSize : kHeaderSize + kImageHeaderSize * static_cast<uint32_t>(recipe.image_ids.size());
    const uint32_t dirSize = gen == 2 ? kAw2DirSize : kDirSize;

    // Where everything goes.
    uint64_t dirAt = recipe.dir_offset >= 0 ? static_cast<uint64_t>(recipe.dir_offset)
                                          : (gen == 2 ? (recipe.compact ? kAw2HeaderSize : kAw2DirFull) : H);
    // The fault shift applies on top of an explicit --dir-offset as well.
    if (recipe.faults & UFI_FAULT_COOKIE_MISPLACED)
        dirAt += 8;
    uint64_t end = dirAt + dirSize;
    std::vector<Entry> entries;
    // A full gen-2 layout lists all eight fixed regions; a compact one lists none, so only the
    // directory follows the header.
    if (gen == 2 && !recipe.compact) {
        end = std::max<uint64_t>(end, kAw2FullSize);
        for (const UfiAw2Region &r : kUfiAw2Regions)
            entries.push_back({r.entry_type, r.flash_offset, r.length, r.op_type, 0});
    } else if (gen == 3) {
        for (const UfiComponent &c : recipe.components) {
            const UfiAw3Component *t = aw3_component(c.entry_type);
            if (!t)
                return generator_fail(err, "gen-3 component types are those of the fixed component table");
            entries.push_back({t->entry_type, t->offset, t->size, t->op_type, 0});
            end = std::max<uint64_t>(end, uint64_t(H) + t->offset + t->size);
        }
    } else if (gen == 4) {
        // Gen-4 slots are packed in order from 0x1000, each next start rounded up to 4 KiB: sizes
        // 0x4000 then 0x2000 give offsets 0x1000 and 0x5000, and 0x7000 for a third.
        uint64_t next = kTrelmontFirstSlot;
        for (const UfiComponent &c : recipe.components) {
            if (c.max_size < 4)
                return generator_fail(err, "a component slot holds at least its 4-byte CRC");
            entries.push_back({c.entry_type, static_cast<uint32_t>(next), c.max_size, c.op_type, 0});
            end = std::max<uint64_t>(end, H + next + c.max_size);
            next = (next + c.max_size + kTrelmontAlign - 1) / kTrelmontAlign * kTrelmontAlign;
        }
    }
    if (end > kMaxFileSize)
        return generator_fail(err, "the layout would exceed 64 MiB");
    // An explicit directory offset below H would overwrite the file or image headers.
    if (dirAt < H)
        return generator_fail(err, "the directory would overlap the headers");
    for (const Entry &e : entries) {
        uint64_t from = uint64_t(H) + e.offset;
        // Half-open ranges [dirAt, dirAt + dirSize) and [from, from + max_size) intersect when
        // each starts before the other ends.
        if (dirAt < from + e.max_size && from < dirAt + dirSize)
            return generator_fail(err, "the directory would overlap a component");
    }

    // Zero fill leaves unwritten header fields, the cookie gap and padding between slots at 0,
    // which put_text's unterminated copies depend on.
    out.assign(end, 0);

    // Component data first: the directory records their CRCs.
    for (Entry &e : entries) {
        uint64_t at = uint64_t(H) + e.offset;
        e.crc = fill_slot(out, at, e.max_size, e.type, e.op_type, gen, recipe.version);
    }

    // Bad entries: listed in the directory, never backed by data.
    if (recipe.faults & UFI_FAULT_BAD_ENTRIES) {
        // These rows are appended after the slots are filled, so they get no data and CRC 0;
        // `past` lies 0x1000 beyond the file's end counted from H, and the size check keeps the
        // table at 32 rows.
        uint32_t past = static_cast<uint32_t>(end - H) + 0x1000;
        const Entry bad[] = {
            {0xA0, past, 0x1000, 0, 0},          // beyond the end of the file
            {0xB0, 0xFFFFFF00u, 0x200, 9, 0},    // offset + size wraps
            {0x22, kTrelmontFirstSlot, 2, 2, 0}, // smaller than its CRC
        };
        for (const Entry &e : bad)
            if (entries.size() < kMaxEntries)
                entries.push_back(e);
    }

    // The directory.
    if (dirAt + dirSize > out.size())
        return generator_fail(err, "the directory does not fit the file");
    // The cookie is split: bytes 0 to 10 and 16 to 31 of the directory, with 11 to 15 left zero.
    if (!(recipe.faults & UFI_FAULT_NO_COOKIE)) {
        std::memcpy(&out[dirAt], "*** TQ FLAS", 11);
        std::memcpy(&out[dirAt + 16], "H DIRECTORY *** ", 16);
    }
    put32(out, dirAt + 32, 1); // format revision
    if (gen == 2) {
        // Gen-2 stores the version's fourth field at +44; later generations store the entry count
        // there instead.
        put32(out, dirAt + 44, version_part(recipe.version, 3)); // build number
    } else {
        // The count defaults to the rows actually written; an explicit --dir-count wins even over
        // the bad-entries fault, which otherwise claims 33, one above the table's 32 rows.
        uint32_t count = static_cast<uint32_t>(entries.size());
        if (recipe.dir_count >= 0)
            count = static_cast<uint32_t>(recipe.dir_count);
        else if (recipe.faults & UFI_FAULT_BAD_ENTRIES)
            count = kMaxEntries + 1;
        put32(out, dirAt + 44, count);
    }
    for (size_t k = 0; k < recipe.dir_ids.size(); ++k)
        put_controller(out, dirAt + 48 + 16 * k, recipe.dir_ids[k]);
    if (gen == 2) {
        // One bit per entry, lowest first: eight regions give 0xFF, none gives 0; the 64-bit shift
        // keeps 32 entries from overflowing.
        uint32_t mask = entries.empty() ? 0 : static_cast<uint32_t>((uint64_t(1) << entries.size()) - 1);
        put32(out, dirAt + 176, mask);
        put32(out, dirAt + 180, mask);
        put32(out, dirAt + 184, mask);
    }
    const uint64_t entriesAt = dirAt + (gen == 2 ? kAw2DirEntries : kDirEntries);
    // Each 64-byte row has type, offset from H, max size, image size (slot less its CRC) and CRC
    // at 0 to 19; gen-2 adds 32 version bytes at 32, later generations the op type at 24 and 24
    // version bytes at 40, both ending at byte 64.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        uint64_t at = entriesAt + kEntrySize * i;
        put32(out, at, e.type);
        put32(out, at + 4, e.offset);
        put32(out, at + 8, e.max_size);             // pad_size (gen-2), max_size
        put32(out, at + 12, e.max_size >= 4 ? e.max_size - 4 : 0); // image_size
        put32(out, at + 16, e.crc);
        if (gen == 2) {
            put_text(out, at + 32, recipe.version, 32);
        } else {
            put32(out, at + 24, e.op_type);
            put_text(out, at + 40, recipe.version, 24);
        }
    }

    // Image headers (gen-3/gen-4).
    if (gen != 2) {
        // Computed after the directory is written, because it covers everything from H, directory
        // included; every image header gets the same start, length and CRC.
        uint32_t imageCrc = ufi_crc32(&out[H], out.size() - H);
        for (size_t i = 0; i < recipe.image_ids.size(); ++i) {
            uint64_t at = kHeaderSize + kImageHeaderSize * i;
            put32(out, at, recipe.image_ids[i]);
            put32(out, at + 4, H);
            put32(out, at + 8, static_cast<uint32_t>(out.size() - H));
            put32(out, at + 12, imageCrc);
            put_text(out, at + 16, recipe.version, 32);
        }
    }

    // The file header.
    std::string signature = kSignature;
    // The fault changes only the last character, keeping the length.
    if (recipe.faults & UFI_FAULT_BAD_SIGNATURE)
        signature[signature.size() - 1] = 'q';
    put_text(out, 0, signature, signature.size());
    put_text(out, 72, build, 24);
    // The length is recorded before the length faults below alter the vector.
    put32(out, 56, static_cast<uint32_t>(out.size()));
    if (gen == 2) {
        put_controller(out, 40, recipe.header_id);
        put32(out, 60, 1); // chunk number
        put32(out, 64, 1); // total chunks
        put32(out, 68, 1); // images
    } else {
        put_text(out, 52, recipe.ufi_version, 4);
        put32(out, 68, static_cast<uint32_t>(recipe.image_ids.size()));
        out[96] = recipe.asic_support;
    }
    // Computed last among the contents because it covers everything after the file header,
    // including the gen-3/gen-4 image headers; its complement is stored right after it.
    uint32_t checksum = ufi_crc32(&out[headerSize], out.size() - headerSize);
    put32(out, gen == 2 ? 32 : 60, checksum);
    put32(out, gen == 2 ? 36 : 64, ~checksum);

    // Length faults come last, against the length the header states.
    if (recipe.faults & UFI_FAULT_LONG)
        out.push_back(0xA5);
    // With both length faults set the pushed 0xA5 is popped again, leaving the stated length.
    if ((recipe.faults & UFI_FAULT_SHORT) && !out.empty())
        out.pop_back();
    return true;
}

bool write_ufi(const UfiSpec &recipe, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    // The file is written only when the build succeeds.
    if (!build_ufi(recipe, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

// The inverse of fill_slot's stamp: rejects null, short or unmarked data, then decodes the four
// little-endian words and the version, which strnlen bounds to 32 bytes since a 32-character
// version has no terminator.
bool read_ufi_stamp(const uint8_t *data, size_t len, UfiStamp &stamp)
{
    if (!data || len < kUfiStampSize || std::memcmp(data, kUfiComponentMagic, 8) != 0)
        return false;
    auto word = [data](size_t off) {
        return uint32_t(data[off]) | uint32_t(data[off + 1]) << 8 | uint32_t(data[off + 2]) << 16 |
               uint32_t(data[off + 3]) << 24;
    };
    stamp.entry_type = word(8);
    stamp.op_type = word(12);
    stamp.slot_size = word(16);
    stamp.generation = word(20);
    const char *v = reinterpret_cast<const char *>(data + 24);
    stamp.version.assign(v, strnlen(v, 32));
    return true;
}

// Names map to UfiFault bits through generator_fault_bit; unknown names return false.
bool ufi_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"long", UFI_FAULT_LONG},
        {"short", UFI_FAULT_SHORT},
        {"cookie-misplaced", UFI_FAULT_COOKIE_MISPLACED},
        {"no-cookie", UFI_FAULT_NO_COOKIE},
        {"bad-signature", UFI_FAULT_BAD_SIGNATURE},
        {"bad-entries", UFI_FAULT_BAD_ENTRIES},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

namespace {

// The full 32-bit range is passed as the bound, so the narrowing below loses nothing.
bool parse_u32(const std::string &text, uint32_t &value)
{
    uint64_t v;
    if (!parse_generator_number(text, 0xFFFFFFFFu, v))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// "a:b:c" into `min` to `max` numbers.
bool split_numbers(const std::string &text, size_t min, size_t max, std::vector<uint32_t> &fields)
{
    fields.clear();
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        uint32_t v;
        // A field is refused once `max` are taken, so "1:2:3:4:5" with max 4 fails at the fifth;
        // substr with npos takes the rest of the string as the last field.
        if (fields.size() == max || !parse_u32(text.substr(start, colon == std::string::npos ? colon : colon - start), v))
            return false;
        fields.push_back(v);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // Too few fields fail only after all have parsed: "1:2" with min 4 gives false.
    return fields.size() >= min;
}

} // namespace

bool ufi_spec_from_args(const std::vector<std::string> &args, UfiSpec &recipe, std::string &output,
                        std::string *err)
{
    struct Option {
        std::string name;
        std::string value;
    };
    // Options are applied once the generation is known: the defaults depend on it.
    std::vector<Option> options;
    int generation = 0;
    bool versionGiven = false;
    std::string version;
    output.clear();
    // The first pass takes --generation, --version and -o and stores every other option with its
    // value; every option but the two flags consumes the next argument, so an unknown one also
    // swallows a value and is reported only in the second pass.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &opt = args[i];
        bool flag = opt == "--no-components" || opt == "--compact";
        if (!flag && i + 1 >= args.size())
            return generator_fail(err, "missing value for " + opt);
        std::string value = flag ? std::string() : args[++i];
        if (opt == "--generation") {
            uint64_t g;
            // The parser's bound rejects values above 4, and the check rejects 0 and 1.
            if (!parse_generator_number(value, 4, g) || g < 2)
                return generator_fail(err, "the generation must be 2, 3 or 4: " + value);
            generation = static_cast<int>(g);
        } else if (opt == "--version") {
            version = value;
            versionGiven = true;
        } else if (opt == "-o" || opt == "--output") {
            output = value;
        } else {
            options.push_back({opt, value});
        }
    }
    if (!generation)
        return generator_fail(err, "--generation is required");
    if (output.empty())
        return generator_fail(err, "-o FILE is required");
    // The defaults replace the whole recipe, which is why the stored options are applied only now,
    // in their given order.
    recipe = default_ufi_spec(generation, version);

    // The first --dir-id, --component or --image-id clears the generation's defaults and later
    // ones append; --no-components also counts as given, so a later --component appends to the
    // empty list.
    bool idGiven = false, dirIdsGiven = false, componentsGiven = false, imageIdsGiven = false;
    for (const Option &o : options) {
        const std::string &opt = o.name;
        const std::string &value = o.value;
        uint32_t n = 0;
        std::vector<uint32_t> f;
        if (opt == "--asic-support") {
            if (generation == 2)
                return generator_fail(err, "gen-2 headers have no ASIC_Support");
            if (!parse_u32(value, n) || n > 0xFF)
                return generator_fail(err, "bad ASIC_Support: " + value);
            recipe.asic_support = static_cast<uint8_t>(n);
        } else if (opt == "--build") {
            recipe.raw_build = true;
            recipe.build = value;
        } else if (opt == "--digit") {
            if (value.size() != 1)
                return generator_fail(err, "the digit is one character: " + value);
            recipe.digit = value[0];
        } else if (opt == "--ufi-version") {
            recipe.ufi_version = value;
        } else if (opt == "--vendor-id" || opt == "--device-id" || opt == "--subvendor-id" ||
                   opt == "--subdevice-id") {
            if (!parse_u32(value, n))
                return generator_fail(err, "bad id: " + value);
            // These set header_id, which a gen-3/gen-4 file carries only through dir_ids (see the
            // end of this function).
            uint32_t *field = opt == "--vendor-id"      ? &recipe.header_id.vendor
                              : opt == "--device-id"    ? &recipe.header_id.device
                              : opt == "--subvendor-id" ? &recipe.header_id.subvendor
                                                        : &recipe.header_id.subdevice;
            *field = n;
            idGiven = true;
        } else if (opt == "--dir-id") {
            if (!split_numbers(value, 4, 4, f))
                return generator_fail(err, "a directory id is VEN:DEV:SUBVEN:SUBDEV: " + value);
            if (!dirIdsGiven)
                recipe.dir_ids.clear();
            dirIdsGiven = true;
            recipe.dir_ids.push_back({f[0], f[1], f[2], f[3]});
        } else if (opt == "--component") {
            if (!split_numbers(value, 1, 3, f))
                return generator_fail(err, "a component is TYPE[:SIZE[:OPTYPE]]: " + value);
            if (generation == 3 && f.size() > 1)
                return generator_fail(err, "gen-3 component sizes and op types are fixed: " + value);
            if (!componentsGiven)
                recipe.components.clear();
            componentsGiven = true;
            UfiComponent c;
            c.entry_type = f[0];
            // Without a size a component gets 0x4000; without an op type it gets
            // ufi_trelmont_op_type's answer for its entry type.
            c.max_size = f.size() > 1 ? f[1] : 0x4000;
            c.op_type = f.size() > 2 ? f[2] : ufi_trelmont_op_type(f[0]);
            recipe.components.push_back(c);
        } else if (opt == "--no-components") {
            recipe.components.clear();
            componentsGiven = true;
        } else if (opt == "--image-id") {
            if (!parse_u32(value, n))
                return generator_fail(err, "bad image id: " + value);
            if (!imageIdsGiven)
                recipe.image_ids.clear();
            imageIdsGiven = true;
            recipe.image_ids.push_back(n);
        } else if (opt == "--compact") {
            recipe.compact = true;
        } else if (opt == "--dir-offset") {
            if (!parse_u32(value, n))
                return generator_fail(err, "bad directory offset: " + value);
            recipe.dir_offset = n;
        } else if (opt == "--dir-count") {
            if (!parse_u32(value, n))
                return generator_fail(err, "bad directory count: " + value);
            recipe.dir_count = n;
        } else if (opt == "--fault") {
            unsigned bit;
            if (!ufi_fault_from_name(value, bit))
                return generator_fail(err, "unknown fault: " + value);
            recipe.faults |= bit;
        } else {
            return generator_fail(err, "unknown option: " + opt);
        }
    }
    // --build can stand in for --version because the build string is then taken as given; the
    // version text may stay empty.
    if (!versionGiven && !recipe.raw_build)
        return generator_fail(err, "--version is required (or --build)");
    // Changing any header id field without --dir-id replaces the default directory ids with that
    // single header id.
    if (idGiven && !dirIdsGiven)
        recipe.dir_ids = {recipe.header_id};
    return true;
}

} // namespace hlvdsim
