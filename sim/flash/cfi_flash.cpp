/*
 * Simulates a NOR flash chip of 16-bit words that a host drives through a few registers. The host
 * writes an ownership request and polls until it is granted. It then reads through a read-address
 * register and a read latch, and writes through write-address and write-data registers. Writes go
 * to a command decoder in one of two styles, picked by the command set; both end in program and
 * erase, which respect lock bits and planned fault addresses and log traffic for cfi_take_summary.
 * Chip state is stored as a file of big-endian words followed by one byte per lock block. A
 * process-wide cache, guarded by CfiCacheLock, holds chips in use so that cfi_fast_call can answer
 * register accesses without the files.
 */
#include "sim/flash/cfi_flash.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "sim/machine.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

// Addresses are reduced with this mask rather than checked against the chip size.
const uint32_t kAddressMask = kCfiChipBytes - 1;
// The default sector size, 64 KB.
const uint32_t kRegular = 64u << 10;
// These caps keep the summary bounded over a whole-chip download. Programmed ranges beyond the cap
// are only counted in moreRanges, and erases beyond it are not recorded.
const size_t kMaxRanges = 256;
const size_t kMaxErased = 1024;

// Every command set except 2 takes the status-register command path below.
bool intel(const CfiChip &c)
{
    return c.kind.commandSet != 2;
}

bool unhex(const std::string &text, std::vector<uint8_t> &out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char *end = nullptr;
        unsigned long v = std::strtoul(pair, &end, 16);
        // strtoul alone would skip a leading space or accept a sign, as in "-1", so those pairs
        // are refused explicitly.
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ')
            return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// The answer of a CFI query read.
uint16_t query_word(const CfiChip &c, uint32_t a)
{
    // Only three query offsets carry data; every other offset reads 0.
    switch (a) {
    case 0x00:
        return c.kind.manufacturer;
    case 0x26:
        return c.kind.commandSet;
    case 0x4E:
        return c.kind.sizeCode;
    default:
        return 0;
    }
}

uint16_t identify_word(const CfiChip &c, uint32_t a)
{
    // Only the low address byte is compared, so the identify answers repeat every 256 bytes:
    // offset 0 gives the manufacturer, 2 the device code, and the rest 0.
    if ((a & 0xFF) == 0)
        return c.kind.manufacturer;
    if ((a & 0xFF) == 2)
        return c.kind.deviceCode;
    return 0;
}

bool in_sector(long at, uint32_t start, uint32_t size)
{
    // A negative fault address means no fault is planned. Otherwise it is masked like any access,
    // so a fault at 0x1E0004 falls in the 64 KB sector that starts at 0x1E0000.
    return at >= 0 && static_cast<uint32_t>(at & kAddressMask) >= start &&
           static_cast<uint32_t>(at & kAddressMask) - start < size;
}

void note_programmed(CfiTraffic &t, uint32_t a)
{
    ++t.programs;
    // Programs at rising word addresses extend the last range instead of adding a new one: 0x100,
    // 0x102, 0x104 leave the single range [0x100, 0x106).
    if (!t.programmed.empty() && t.programmed.back().second == a) {
        t.programmed.back().second = a + 2;
        return;
    }
    if (t.programmed.size() >= kMaxRanges) {
        ++t.moreRanges;
        return;
    }
    t.programmed.push_back({a, a + 2});
}

// Erases the sector at `a`; false when it fails (a locked J3 block, a
// planned error).
bool erase(CfiChip &c, uint32_t a)
{
    uint32_t start = 0, size = 0;
    cfi_sector(c.kind, a, &start, &size);
    // Only command set 1 has lock bits, and only the lock block at the sector start is checked; a
    // failed erase changes no word.
    if (c.kind.commandSet == 1 && c.locks[start / kCfiLockBlock])
        return false;
    if (in_sector(c.faults.eraseErrorAt, start, size))
        return false;
    // Every word of the containing sector is erased, whichever address inside it was given.
    for (uint32_t i = start / 2; i < (start + size) / 2; ++i)
        c.words[i] = 0xFFFF;
    if (c.traffic.erased.size() < kMaxErased)
        c.traffic.erased.push_back({start, size});
    return true;
}

// Programs the word at `a` (bits only cleared); false when it fails.
bool program(CfiChip &c, uint32_t a, uint16_t data)
{
    if (c.kind.commandSet == 1 && c.locks[a / kCfiLockBlock])
        return false;
    // Both addresses are compared word-aligned, so either byte of the faulted word makes the
    // program fail.
    if (c.faults.programErrorAt >= 0 && static_cast<uint32_t>(c.faults.programErrorAt & kAddressMask) == (a & ~1u))
        return false;
    // Programming can only clear bits: 0x00FF over 0xF0F0 leaves 0x00F0, and only an erase sets
    // bits back.
    c.words[a / 2] &= data;
    note_programmed(c.traffic, a & ~1u);
    return true;
}

void intel_write(CfiChip &c, uint32_t a, uint16_t v)
{
    // The setup latched by the previous write decides how this value is read: after a program
    // setup it is data, after an erase or lock setup it is the confirm.
    uint16_t setup = c.pending;
    c.pending = 0;
    if (setup == 0x40 || setup == 0x10) {
        if (!program(c, a, v))
            c.status |= kCfiStatusProgramError;
        c.mode = CFI_STATUS;
        return;
    }
    // Program data is not counted as a command; every other write is, including confirms.
    ++c.traffic.commands[v & 0xFF];
    if (setup == 0x20) {
        // Only 0xD0 confirms an erase; any other value leaves the sector untouched.
        if (v != 0xD0)
            c.status |= kCfiStatusEraseError | kCfiStatusProgramError; // sequence error
        else if (!erase(c, a))
            c.status |= kCfiStatusEraseError;
        c.mode = CFI_STATUS;
        return;
    }
    // 0xD0 clears every lock and 0x01 locks the block holding a. On other command sets these two
    // values are accepted and do nothing, and any other value sets both error bits.
    if (setup == 0x60) {
        if (v == 0xD0 && c.kind.commandSet == 1) {
            for (bool &l : c.locks)
                l = false;
        } else if (v == 0x01 && c.kind.commandSet == 1) {
            c.locks[a / kCfiLockBlock] = true;
        } else if (v != 0xD0 && v != 0x01) {
            c.status |= kCfiStatusEraseError | kCfiStatusProgramError;
        }
        c.mode = CFI_STATUS;
        return;
    }
    // With no setup pending, the value is a command. Error bits accumulate across operations until
    // 0x50 clears them.
    switch (v) {
    case 0x98:
        c.mode = CFI_QUERY;
        break;
    case 0xFF:
        c.mode = CFI_ARRAY;
        break;
    case 0x90:
        c.mode = CFI_IDENTIFY;
        break;
    case 0x70:
        c.mode = CFI_STATUS;
        break;
    case 0x50:
        c.status = 0;
        break;
    case 0x20:
    case 0x40:
    case 0x10:
    case 0x60:
        // These only arm the next write; the mode stays as it was until that write arrives.
        c.pending = v;
        break;
    default:
        break;
    }
}

void amd_write(CfiChip &c, uint32_t a, uint16_t v)
{
    // An armed program takes this write as data, whatever its address. On failure the word is
    // marked for polling, so reads of it show bit 7 inverted from the intended data and never
    // match it.
    if (c.amdProgram) {
        c.amdProgram = false;
        if (!program(c, a, v)) {
            c.pollAddress = a & ~1u;
            c.pollData = v;
        }
        return;
    }
    ++c.traffic.commands[v & 0xFF];
    // Only the low 12 bits are compared, so the unlock addresses match in any sector.
    uint32_t lo = a & 0xFFF;
    if (v == 0xF0) {
        c.mode = CFI_ARRAY;
        c.amdStep = 0;
        c.pollAddress = -1;
        return;
    }
    if (v == 0x98 && lo == 0xAA) {
        c.mode = CFI_QUERY;
        c.amdStep = 0;
        return;
    }
    // amdStep counts unlock cycles. AA at AAA, then 55 at 555, reach step 2, where 0x90 enters
    // identify, 0xA0 arms a program and 0x80 goes to step 3. Another AA and 55 reach step 5, where
    // 0x30 erases the sector at a. Any write out of sequence sets the count back to 0.
    int step = c.amdStep;
    c.amdStep = 0;
    if ((step == 0 || step == 3) && v == 0xAA && lo == 0xAAA) {
        c.amdStep = step + 1;
    } else if ((step == 1 || step == 4) && v == 0x55 && lo == 0x555) {
        c.amdStep = step + 1;
    } else if (step == 2 && lo == 0xAAA) {
        if (v == 0x90)
            c.mode = CFI_IDENTIFY;
        else if (v == 0xA0)
            c.amdProgram = true;
        else if (v == 0x80)
            c.amdStep = 3;
    } else if (step == 5 && v == 0x30) {
        if (!erase(c, a)) {
            // The sector never reads erased: keep its first word busy.
            uint32_t start = 0, size = 0;
            cfi_sector(c.kind, a, &start, &size);
            c.pollAddress = start;
            c.pollData = 0xFFFF;
        }
        c.mode = CFI_ARRAY;
    }
}

uint16_t read_word(const CfiChip &c, uint32_t a)
{
    switch (c.mode) {
    case CFI_QUERY:
        return query_word(c, a);
    case CFI_IDENTIFY:
        return identify_word(c, a);
    case CFI_STATUS:
        if (intel(c))
            return static_cast<uint16_t>(c.status | (c.faults.neverReady ? 0 : kCfiStatusReady));
        break;
    case CFI_ARRAY:
        break;
    }
    // Array data, which on chips of command set 2 is also the answer in status mode, because they
    // keep no status register.
    uint16_t w = c.words[a / 2];
    if (c.pollAddress >= 0 && static_cast<uint32_t>(c.pollAddress) == (a & ~1u))
        w = static_cast<uint16_t>((w & ~0x80u) | (~c.pollData & 0x80u));
    return w;
}

} // namespace

bool cfi_register(long reg)
{
    return reg == kCfiRegRead || reg == kCfiRegReadAddress || reg == kCfiRegWriteAddress ||
           reg == kCfiRegWriteData || reg == kCfiRegOwnership;
}

bool cfi_configure(const nlohmann::json &desc, int channel, CfiChip &chip, std::string *err)
{
    // Resetting first means each field not configured takes its CfiChip default, and all words
    // start erased before data is laid over them from address 0.
    chip = CfiChip();
    nlohmann::json d = desc.is_object() ? desc : nlohmann::json::object();
    chip.kind.manufacturer = static_cast<uint8_t>(desc_integer(d, "manufacturer", 0x89));
    chip.kind.commandSet = static_cast<uint8_t>(desc_integer(d, "command_set", 3));
    chip.kind.sizeCode = static_cast<uint8_t>(desc_integer(d, "size_code", 0x15));
    // By default the command set is the high byte and the size code the low byte: command set 3
    // and size code 0x15 give 0x0315.
    chip.kind.deviceCode =
        static_cast<uint16_t>(desc_integer(d, "device_code", chip.kind.commandSet << 8 | chip.kind.sizeCode));
    chip.kind.channel = static_cast<int>(desc_integer(d, "channel", channel)) & 1;
    nlohmann::json f = d.contains("faults") && d["faults"].is_object() ? d["faults"] : nlohmann::json::object();
    // The number of ownership reads before the grant; 0 or 1 grants on the first read, and a
    // negative value never grants.
    chip.faults.grantReads = desc_integer(f, "grant_reads", 1);
    chip.faults.neverReady = f.value("never_ready", false);
    chip.faults.neverValid = f.value("never_valid", false);
    chip.faults.eraseErrorAt = desc_integer(f, "erase_error_at", -1);
    chip.faults.programErrorAt = desc_integer(f, "program_error_at", -1);
    chip.words.assign(kCfiChipBytes / 2, 0xFFFF);
    if (d.contains("data")) {
        std::vector<uint8_t> bytes;
        // Malformed or oversized data fails the whole configure; shorter data leaves the rest of
        // the chip erased.
        if (!d["data"].is_string() || !unhex(d["data"].get<std::string>(), bytes) || bytes.size() > kCfiChipBytes) {
            if (err)
                *err = "cfi_flash data is not hex of at most the chip's size";
            return false;
        }
        cfi_put_bytes(chip, 0, bytes.data(), bytes.size());
    }
    return true;
}

void cfi_sector(const CfiKind &kind, uint32_t addr, uint32_t *start, uint32_t *size)
{
    // Command set 1 has uniform 128 KB sectors; the others have 64 KB, except at the top of the
    // range. Command set 3 with channel B or size code 0x15 has 8 KB sectors from 0x1F0000.
    // Command set 2 on channel B has them with size code 0x16, while with 0x15 it splits
    // 0x1E0000–0x1F0000 into 32, 8, 8 and 16 KB and keeps 64 KB above.
    addr &= kAddressMask;
    uint32_t s = kRegular;
    if (kind.commandSet == 1) {
        s = 128u << 10;
    } else if (addr >= 0x1E0000 && addr < 0x200000) {
        bool channelB = kind.channel == 1;
        bool small = false;
        if (kind.commandSet == 3)
            small = channelB || kind.sizeCode == 0x15;
        else if (kind.commandSet == 2 && channelB)
            small = kind.sizeCode == 0x16 || kind.sizeCode == 0x15;
        if (small && kind.commandSet == 2 && kind.sizeCode == 0x15) {
            // 32 KB, 8 KB, 8 KB, 16 KB in the last regular sector but one.
            if (addr >= 0x1E0000 && addr < 0x1F0000) {
                static const uint32_t starts[] = {0x1E0000, 0x1E8000, 0x1EA000, 0x1EC000, 0x1F0000};
                for (int i = 0; i < 4; ++i)
                    if (addr < starts[i + 1]) {
                        *start = starts[i];
                        *size = starts[i + 1] - starts[i];
                        return;
                    }
            }
        } else if (small && addr >= 0x1F0000) {
            s = 8u << 10;
        }
    }
    *start = addr & ~(s - 1);
    *size = s;
}

uint16_t cfi_word(const CfiChip &chip, uint32_t addr)
{
    return chip.words[(addr & kAddressMask) / 2];
}

void cfi_put_bytes(CfiChip &chip, uint32_t addr, const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t a = static_cast<uint32_t>((addr + i) & kAddressMask);
        uint16_t &w = chip.words[a / 2];
        // Words hold their bytes big-endian: the even address is the high byte, so bytes 12 34 at
        // 0 make word 0x1234. cfi_get_bytes reads them back the same way.
        w = (a & 1) ? static_cast<uint16_t>((w & 0xFF00) | bytes[i])
                    : static_cast<uint16_t>((w & 0x00FF) | bytes[i] << 8);
    }
}

void cfi_get_bytes(const CfiChip &chip, uint32_t addr, uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t a = static_cast<uint32_t>((addr + i) & kAddressMask);
        uint16_t w = chip.words[a / 2];
        bytes[i] = static_cast<uint8_t>((a & 1) ? w : w >> 8);
    }
}

uint32_t cfi_read_reg(CfiChip &c, uint32_t reg)
{
    switch (reg) {
    case kCfiRegRead:
        return c.readLatch;
    case kCfiRegOwnership:
        // Each ownership read while a request is pending counts readsToGrant down; when it reaches
        // 0 the chip becomes owned and the ack bit appears. With grant_reads 3, the third read
        // returns the ack.
        if (c.active && !c.owned && c.faults.grantReads >= 0 && --c.readsToGrant <= 0) {
            c.owned = true;
            ++c.traffic.grants;
            c.reg100 |= kCfiAck;
        }
        return c.reg100;
    default:
        return 0;
    }
}

void cfi_write_reg(CfiChip &c, uint32_t reg, uint32_t value)
{
    switch (reg) {
    case kCfiRegOwnership:
        if (value == 1) {
            ++c.traffic.requests;
            // A repeated request is counted but does not restart the countdown.
            if (!c.active) {
                c.active = true;
                c.owned = false;
                c.readsToGrant = c.faults.grantReads;
                c.reg100 = 1;
            }
        } else if (value == 0 || value == 5) {
            if (value == 0)
                ++c.traffic.releases;
            else
                ++c.traffic.handBacks;
            // Writing 0 or 5 ends ownership, returns to array reads and drops any half-entered
            // command, armed program or polling mark; the register then reads back the written
            // value with the ack bit.
            c.active = false;
            c.owned = false;
            c.reg100 = value | kCfiAck;
            c.mode = CFI_ARRAY;
            c.pending = 0;
            c.amdStep = 0;
            c.amdProgram = false;
            c.pollAddress = -1;
        }
        return;
    case kCfiRegReadAddress: {
        if (!c.owned) {
            // Reads before the grant latch 0, so neither data nor the valid flag appears.
            c.readLatch = 0;
            return;
        }
        uint16_t w = read_word(c, value & kAddressMask);
        // The word goes in the upper 16 bits and the valid flag below it, unless never_valid is
        // planned.
        c.readLatch = static_cast<uint32_t>(w) << 16 | (c.faults.neverValid ? 0 : kCfiValid);
        return;
    }
    case kCfiRegWriteAddress:
        c.writeAddress = value & kAddressMask;
        return;
    case kCfiRegWriteData:
        // Data writes before the grant are dropped.
        if (!c.owned)
            return;
        if (intel(c))
            intel_write(c, c.writeAddress, static_cast<uint16_t>(value));
        else
            amd_write(c, c.writeAddress, static_cast<uint16_t>(value));
        return;
    default:
        return;
    }
}

nlohmann::json cfi_take_summary(CfiChip &chip)
{
    CfiTraffic &t = chip.traffic;
    nlohmann::json s;
    s["requests"] = t.requests;
    s["grants"] = t.grants;
    s["releases"] = t.releases;
    s["hand_backs"] = t.handBacks;
    nlohmann::json commands = nlohmann::json::object();
    for (unsigned i = 0; i < 256; ++i)
        if (t.commands[i]) {
            char key[8];
            // Commands are keyed by their byte, so 0x20 written twice gives "0x20": 2. Erased
            // entries are start and size pairs, and programmed entries are start and end pairs.
            std::snprintf(key, sizeof key, "0x%02X", i);
            commands[key] = t.commands[i];
        }
    s["commands"] = commands;
    s["programs"] = t.programs;
    nlohmann::json erased = nlohmann::json::array();
    for (const auto &e : t.erased)
        erased.push_back({e.first, e.second});
    s["erased"] = erased;
    nlohmann::json ranges = nlohmann::json::array();
    for (const auto &r : t.programmed)
        ranges.push_back({r.first, r.second});
    s["programmed"] = ranges;
    if (t.moreRanges)
        s["more_ranges"] = t.moreRanges;
    nlohmann::json locked = nlohmann::json::array();
    for (uint32_t i = 0; i < kCfiLockBlocks; ++i)
        if (chip.locks[i])
            locked.push_back(i * kCfiLockBlock);
    s["locked"] = locked;
    // Only the counters restart, so each summary covers traffic since the last one; locks and
    // words stay as they are.
    t = CfiTraffic();
    return s;
}

bool cfi_load(const std::string &path, CfiChip &chip)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // One byte beyond a valid file is requested, so a longer file is told apart from one of
    // exactly words plus lock bytes, which is the only size accepted.
    std::vector<uint8_t> b(kCfiChipBytes + kCfiLockBlocks + 1);
    size_t n = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    if (n != kCfiChipBytes + kCfiLockBlocks)
        return false;
    chip.words.resize(kCfiChipBytes / 2);
    for (uint32_t i = 0; i < kCfiChipBytes / 2; ++i)
        chip.words[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
    for (uint32_t i = 0; i < kCfiLockBlocks; ++i)
        chip.locks[i] = b[kCfiChipBytes + i] != 0;
    return true;
}

bool cfi_read_stored(const std::string &path, uint32_t addr, uint8_t *bytes, size_t n)
{
    // The range must lie within the word image, so the lock bytes after it are never read through
    // this call.
    if (addr > kCfiChipBytes || n > kCfiChipBytes - addr)
        return false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, static_cast<long>(addr), SEEK_SET) == 0 && std::fread(bytes, 1, n, f) == n;
    std::fclose(f);
    return ok;
}

bool cfi_save(const std::string &path, const CfiChip &chip, std::string *err)
{
    std::string b(kCfiChipBytes + kCfiLockBlocks, '\0');
    for (uint32_t i = 0; i < kCfiChipBytes / 2; ++i) {
        b[2 * i] = static_cast<char>(chip.words[i] >> 8);
        b[2 * i + 1] = static_cast<char>(chip.words[i] & 0xFF);
    }
    for (uint32_t i = 0; i < kCfiLockBlocks; ++i)
        b[kCfiChipBytes + i] = chip.locks[i] ? 1 : 0;
    // The parent directory is everything before the last '/'.
    std::string dir = path.substr(0, path.rfind('/'));
    if (!make_dirs(dir)) {
        if (err)
            *err = "cannot make " + dir;
        return false;
    }
    return write_file_atomic(path, b, err);
}

std::string cfi_chip_path(const std::string &sysroot, size_t adapter, size_t function)
{
    // For example, adapter 0 and function 1 give <state_dir>/cfi_flash/a0-f1.bin.
    return state_dir(sysroot) + "/cfi_flash/a" + std::to_string(adapter) + "-f" + std::to_string(function) + ".bin";
}

// ---------------------------------------------------------------------------
// Chips held in this process while owned. A download makes millions of
// register calls; the chip must not go through the state files for each.

namespace
{

// Guards g_cache and the last-found entries. find, put and drop take no lock themselves, while
// cfi_fast_call holds a CfiCacheLock for its whole access.
std::mutex g_cacheMutex;
// Each chip lives behind a unique_ptr, so its address does not move as the map changes; a returned
// pointer stays valid until its entry is replaced or dropped.
std::map<std::pair<std::string, int>, std::unique_ptr<CfiChip>> g_cache;
// The last chip found, so the common call skips the map.
std::string g_lastRoot;
int g_lastBoard = -1;
CfiChip *g_lastChip = nullptr;

} // namespace

CfiCacheLock::CfiCacheLock()
{
    g_cacheMutex.lock();
}

CfiCacheLock::~CfiCacheLock()
{
    g_cacheMutex.unlock();
}

CfiChip *cfi_cache_find(const std::string &sysroot, int board)
{
    if (g_lastChip && g_lastBoard == board && g_lastRoot == sysroot)
        return g_lastChip;
    auto it = g_cache.find({sysroot, board});
    if (it == g_cache.end())
        return nullptr;
    g_lastRoot = sysroot;
    g_lastBoard = board;
    g_lastChip = it->second.get();
    return g_lastChip;
}

CfiChip &cfi_cache_put(const std::string &sysroot, int board, CfiChip &&chip)
{
    std::unique_ptr<CfiChip> &slot = g_cache[{sysroot, board}];
    slot.reset(new CfiChip(std::move(chip)));
    // Replacing an entry frees the old chip, so the remembered pointer is cleared instead of being
    // left on freed memory.
    g_lastChip = nullptr;
    return *slot;
}

void cfi_cache_drop(const std::string &sysroot, int board)
{
    g_cache.erase({sysroot, board});
    g_lastChip = nullptr;
}

bool cfi_fast_call(const std::string &sysroot, int board, bool write, uint32_t reg, uint32_t value,
                   uint32_t *out)
{
    return cfi_fast_call(sysroot.c_str(), board, write, reg, value, out);
}

bool cfi_fast_call(const char *sysroot, int board, bool write, uint32_t reg, uint32_t value, uint32_t *out)
{
    // Unknown registers and ownership writes are refused with false; ownership reads, which may
    // grant, are served.
    if (!cfi_register(reg) || (write && reg == kCfiRegOwnership))
        return false;
    // A null sysroot matches chips stored under an empty root.
    const char *root = sysroot ? sysroot : "";
    CfiCacheLock hold;
    // Few chips are held at once: a walk finds one without building a key,
    // which keeps a register access cheap over a whole-chip download.
    for (auto &e : g_cache) {
        if (e.first.second != board || e.first.first != root)
            continue;
        CfiChip *c = e.second.get();
        // A matching chip that is not active fails the call instead of answering.
        if (!c || !c->active)
            return false;
        if (write) {
            cfi_write_reg(*c, reg, value);
        } else {
            uint32_t v = cfi_read_reg(*c, reg);
            if (out)
                *out = v;
        }
        return true;
    }
    // No chip is held for this root and board.
    return false;
}

} // namespace hlvdsim
