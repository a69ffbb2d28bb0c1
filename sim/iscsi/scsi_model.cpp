/*
 * Answers the firmware's SCSI pass-through request for one iSCSI session. It finds the session by
 * handle in the function's "initiator" description and its target, then does one of three things:
 * reports a planned check condition, forwards the command through the real-target bridge, or plays
 * a small target from the description. The played target handles REPORT LUNS, INQUIRY, READ
 * CAPACITY(10)/(16) and WRITE(10). The answer keeps the request's layout. Played commands build
 * their data in Scsi::data, and the end of cmd_scsi_passthru copies it behind the fixed part and
 * sets the residual. Changes to the description (unit attention, write counters, errors) set
 * c.dirty.
 */
#include "sim/iscsi/scsi_model.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/iscsi/real_session.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// The fixed part ends where the 256 sense bytes starting at kSenseAt end: 36 + 256 = 292. The data
// area follows it in both request and answer.
const uint32_t kFixed = 292;
const size_t kLunAt = 4;
const size_t kDirectionAt = 12;
const size_t kSenseLenAt = 13;
const size_t kStatusAt = 15;
const size_t kCdbAt = 16;
const size_t kResidualAt = 32;
const size_t kTransferAt = 34;
const size_t kSenseAt = 36;

const uint8_t kGood = 0x00;
const uint8_t kCheckCondition = 0x02;

const uint8_t kKeyIllegalRequest = 0x05;
const uint8_t kKeyUnitAttention = 0x06;
const uint8_t kAscInvalidOpcode = 0x20;
const uint8_t kAscInvalidField = 0x24;
const uint8_t kAscLunNotSupported = 0x25;
const uint8_t kAscPowerOnReset = 0x29;

// The firmware's answer when the target of a session cannot be reached.
const uint16_t kAddlUnreachable = 19;

// Per-command state of a played target. `transfer` is already clipped to the bytes the request
// really carries.
struct Scsi {
    FwContext &c;
    uint16_t transfer;                   // data area the initiator gave
    std::vector<uint8_t> data;           // what the target answers
};

json *initiator_of(FwContext &c)
{
    json &f = c.m.doc["adapters"][c.adapter]["functions"][c.function];
    if (!f.contains("initiator") || !f["initiator"].is_object())
        return nullptr;
    return &f["initiator"];
}

// Compares only the low 16 bits of each session's handle, so a stored handle of 65537 answers
// request handle 1.
json *session_of(json &init, uint16_t handle)
{
    if (!init.contains("sessions") || !init["sessions"].is_array())
        return nullptr;
    for (json &s : init["sessions"])
        if (s.is_object() && (static_cast<unsigned long>(desc_number(s, "handle", -1)) & 0xFFFF) == handle)
            return &s;
    return nullptr;
}

// The first two bytes of a LUN's single-level address.
void lun_address(long number, uint8_t out[2])
{
    if (number < 256) {
        out[0] = 0;
        out[1] = static_cast<uint8_t>(number);
    } else {
        out[0] = static_cast<uint8_t>(0x40 | ((number >> 8) & 0x3F));
        out[1] = static_cast<uint8_t>(number);
    }
}

// A match also needs bytes 2 to 7 of the 8-byte LUN to be zero, since only single-level addresses
// are given out.
json *lun_of(json &target, const uint8_t *lun)
{
    if (!target.contains("luns") || !target["luns"].is_array())
        return nullptr;
    for (json &l : target["luns"]) {
        uint8_t a[2];
        lun_address(desc_number(l, "number", -1), a);
        if (a[0] == lun[0] && a[1] == lun[1] && std::all_of(lun + 2, lun + 8, [](uint8_t b) { return b == 0; }))
            return &l;
    }
    return nullptr;
}

// The LUN's peripheral device type, as INQUIRY reports it: 0 a disk.
uint8_t device_type(const json &lun)
{
    return static_cast<uint8_t>(desc_number(lun, "type", 0) & 0x1F);
}

// Writes 18 bytes of fixed-format sense: 8 header bytes plus additional length 10. Clearing the
// data makes the caller copy nothing and report the whole data area as residual.
void check_condition(Scsi &s, uint8_t key, uint8_t asc, uint8_t ascq = 0)
{
    std::vector<uint8_t> &a = s.c.answer;
    a[kStatusAt] = kCheckCondition;
    a[kSenseLenAt] = 18;
    a[kSenseAt] = 0x70; // fixed format, current error
    a[kSenseAt + 2] = key;
    a[kSenseAt + 7] = 10;
    a[kSenseAt + 12] = asc;
    a[kSenseAt + 13] = ascq;
    s.data.clear();
}

// Grows the buffer when needed and writes most significant byte first: 0x0102 in 4 bytes gives 00
// 00 01 02.
void put_be(std::vector<uint8_t> &b, size_t at, uint64_t v, int bytes)
{
    if (b.size() < at + bytes)
        b.resize(at + bytes);
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// The LUN list is 8 bytes per LUN behind an 8-byte header. With three LUNs the header says 24 and
// the list is 32 bytes; an allocation length of 16 keeps the header and the first entry.
void report_luns(Scsi &s, json &target, const uint8_t *cdb)
{
    const json empty = json::array();
    const json &luns = target.contains("luns") && target["luns"].is_array() ? target["luns"] : empty;
    // The header states the whole list; the allocation length cuts the copy.
    put_be(s.data, 0, 8ULL * luns.size(), 4);
    put_be(s.data, 4, 0, 4);
    size_t at = 8;
    for (const json &l : luns) {
        uint8_t a[2];
        lun_address(desc_number(l, "number", 0), a);
        put_be(s.data, at, 0, 8);
        s.data[at] = a[0];
        s.data[at + 1] = a[1];
        at += 8;
    }
    // The allocation length sits in CDB bytes 6 to 9.
    uint32_t alloc = get32be(cdb + 6);
    if (s.data.size() > alloc)
        s.data.resize(alloc);
}

// Capacity is in bytes. An unsigned JSON number is read whole; a missing or negative one counts as
// 0, and a block size of 0 or less counts as 512. For example, 1048576 bytes at 512 gives 2048
// blocks.
uint64_t block_count(const json &lun, uint32_t *block_size)
{
    long bs = desc_number(lun, "block_size", 512);
    *block_size = bs > 0 ? static_cast<uint32_t>(bs) : 512;
    uint64_t capacity = lun.contains("capacity") && lun["capacity"].is_number_unsigned()
                            ? lun["capacity"].get<uint64_t>()
                            : static_cast<uint64_t>(std::max(0L, desc_number(lun, "capacity", 0)));
    return capacity / *block_size;
}

void read_capacity10(Scsi &s, const json &lun)
{
    uint32_t bs = 0;
    uint64_t blocks = block_count(lun, &bs);
    // Reports the last LBA, so an empty LUN reports 0. READ CAPACITY(10) caps it at 0xFFFFFFFF,
    // the value that sends initiators to the 16-byte form.
    uint64_t last = blocks ? blocks - 1 : 0;
    put_be(s.data, 0, last >= 0xFFFFFFFFULL ? 0xFFFFFFFFULL : last, 4);
    put_be(s.data, 4, bs, 4);
}

void read_capacity16(Scsi &s, const json &lun, const uint8_t *cdb)
{
    uint32_t bs = 0;
    uint64_t blocks = block_count(lun, &bs);
    put_be(s.data, 0, blocks ? blocks - 1 : 0, 8);
    put_be(s.data, 8, bs, 4);
    // Pads with zeros to the full 32-byte parameter data before the allocation length, taken from
    // CDB bytes 10 to 13, cuts it.
    s.data.resize(32, 0); // the rest of the 32-byte parameter data
    uint32_t alloc = get32be(cdb + 10);
    if (s.data.size() > alloc)
        s.data.resize(alloc);
}

void padded(std::vector<uint8_t> &b, size_t at, const std::string &text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// With the EVPD bit set, only page 0x80 (unit serial number) is served. The serial is cut to 251
// bytes so the page fits in 255. Standard data is 36 bytes: version 5, response format 2,
// additional length 31 (36 - 5), and revision "0001".
void inquiry(Scsi &s, const json &lun, const uint8_t *cdb)
{
    const uint16_t alloc = static_cast<uint16_t>(cdb[3] << 8 | cdb[4]);
    if (cdb[1] & 0x01) {
        if (cdb[2] != 0x80) {
            check_condition(s, kKeyIllegalRequest, kAscInvalidField);
            return;
        }
        std::string serial = text(lun, "serial").substr(0, 251);
        s.data.assign(4 + serial.size(), 0);
        s.data[0] = device_type(lun);
        s.data[1] = 0x80;
        s.data[3] = static_cast<uint8_t>(serial.size());
        std::memcpy(s.data.data() + 4, serial.data(), serial.size());
    } else {
        s.data.assign(36, 0);
        s.data[0] = device_type(lun);
        s.data[2] = 0x05;
        s.data[3] = 0x02;
        s.data[4] = 31;
        padded(s.data, 8, text(lun, "vendor"), 8);
        padded(s.data, 16, text(lun, "product"), 16);
        padded(s.data, 32, "0001", 4);
    }
    if (s.data.size() > alloc)
        s.data.resize(alloc);
}

// Stores no data; it only counts writes and blocks. The range must fit the LUN, and the request
// must carry count times block size. For example, 8 blocks of 512 need a transfer of at least
// 4096.
void write10(Scsi &s, json &lun, const uint8_t *cdb)
{
    uint32_t bs = 0;
    uint64_t blocks = block_count(lun, &bs);
    uint32_t first = get32be(cdb + 2);
    uint32_t count = static_cast<uint32_t>(cdb[7] << 8 | cdb[8]);
    if (static_cast<uint64_t>(first) + count > blocks) {
        check_condition(s, kKeyIllegalRequest, 0x21); // LBA out of range
        return;
    }
    if (static_cast<uint64_t>(count) * bs > s.transfer) {
        check_condition(s, kKeyIllegalRequest, kAscInvalidField);
        return;
    }
    lun["writes"] = desc_number(lun, "writes", 0) + 1;
    lun["blocks_written"] = desc_number(lun, "blocks_written", 0) + count;
    s.c.dirty = true;
}

// The command sent to the real target through the session; its answer goes
// where the simulated target puts its own. False when the session does not
// stand: the firmware sends nothing through a failed session, and a session
// whose command failed on the wire has failed.
bool forward(FwContext &c, json &init, json &session, const RealTarget &target, const uint8_t *cdb, uint16_t transfer)
{
    // The session's stored state is checked before any wire traffic.
    if (!real_session_open(session))
        return false;
    RealCommand cmd;
    cmd.lun = c.req + kLunAt;
    cmd.cdb = cdb;
    cmd.direction = c.req[kDirectionAt];
    cmd.data_out = c.req + kFixed;
    cmd.transfer = transfer;
    RealAnswer a;
    std::string why;
    if (!real_target_command(target, real_login_of(c, init, session), cmd, &a, &why)) {
        real_session_failed(c, session, why);
        return false;
    }
    // A command that succeeds clears the error an earlier failure left on the session.
    if (session.contains("real_error")) {
        session.erase("real_error");
        c.dirty = true;
    }
    c.answer[kStatusAt] = a.status;
    std::memset(c.answer.data() + kSenseAt, 0, 256);
    // The sense length field is one byte, so at most 255 sense bytes are kept.
    const size_t sense = std::min<size_t>(a.sense.size(), 255);
    c.answer[kSenseLenAt] = static_cast<uint8_t>(sense);
    if (sense)
        std::memcpy(c.answer.data() + kSenseAt, a.sense.data(), sense);
    if (!a.data.empty())
        std::memcpy(c.answer.data() + kFixed, a.data.data(), std::min<size_t>(a.data.size(), transfer));
    // The residual is capped at the clipped transfer so it fits the 16-bit field.
    put16(c.answer, kResidualAt, static_cast<uint16_t>(std::min<uint32_t>(a.residual, transfer)));
    return true;
}

} // namespace

void cmd_scsi_passthru(FwContext &c)
{
    // A request shorter than the fixed part is refused with an empty answer, before any of its
    // fields are read.
    if (c.req_len < kFixed) {
        c.status = FW_STATUS_FAILED;
        c.additional = FW_ADDL_INVALID_REQUEST;
        c.answer.clear();
        return;
    }
    json *init = initiator_of(c);
    // The 32-bit handle field is cut to 16 bits, matching how session_of compares.
    json *session = init ? session_of(*init, static_cast<uint16_t>(get32(c.req))) : nullptr;
    json *target = session ? session_target(*init, *session) : nullptr;
    if (!target) {
        c.status = FW_STATUS_FAILED;
        c.additional = FW_ADDL_INVALID_REQUEST;
        c.answer.clear();
        return;
    }
    Scsi s{c, get16(c.req + kTransferAt), {}};
    // For example, a request of 292 + 100 bytes that claims a transfer of 512 is clipped to 100.
    if (c.req_len - kFixed < s.transfer)
        s.transfer = static_cast<uint16_t>(c.req_len - kFixed);
    uint8_t cdb[16];
    std::memcpy(cdb, c.req + kCdbAt, sizeof cdb);
    const uint8_t *lun_bytes = c.req + kLunAt;
    // Good status and cleared sense are the default that every played branch starts from.
    c.answer[kStatusAt] = kGood;
    std::memset(c.answer.data() + kSenseAt, 0, 256);

    if (c.fault && c.fault->value("kind", "") == "check-condition") {
        // Planned: the target reports this instead of running the command.
        check_condition(s, static_cast<uint8_t>(c.fault->value("sense_key", 0)),
                        static_cast<uint8_t>(c.fault->value("asc", 0)), static_cast<uint8_t>(c.fault->value("ascq", 0)));
    } else if (RealTarget real; real_session_target(*init, *target, *session, &real)) {
        // The real branch returns here because forward has already written status, sense, data and
        // residual itself.
        if (!forward(c, *init, *session, real, cdb, s.transfer)) {
            c.status = FW_STATUS_FAILED;
            c.additional = kAddlUnreachable;
            c.answer.clear();
        }
        return;
    } else if (desc_number(*session, "unit_attention", 1)) {
        (*session)["unit_attention"] = false;
        c.dirty = true;
        check_condition(s, kKeyUnitAttention, kAscPowerOnReset);
    } else if (cdb[0] == 0xA0) {
        // REPORT LUNS is answered whatever LUN it is addressed to.
        report_luns(s, *target, cdb);
    } else {
        json *lun = lun_of(*target, lun_bytes);
        // INQUIRY to an absent LUN still succeeds with byte 0x7F (qualifier 3, type 0x1F); other
        // commands get LUN not supported.
        if (!lun && cdb[0] != 0x12)
            check_condition(s, kKeyIllegalRequest, kAscLunNotSupported);
        else if (!lun)
            s.data = {0x7F}; // no unit behind this address
        else if ((cdb[0] == 0x25 || cdb[0] == 0x9E) && device_type(*lun) != 0)
            check_condition(s, kKeyIllegalRequest, kAscInvalidOpcode); // no blocks: a controller, say
        else if (cdb[0] == 0x25)
            read_capacity10(s, *lun);
        else if (cdb[0] == 0x9E && (cdb[1] & 0x1F) == 0x10)
            read_capacity16(s, *lun, cdb);
        else if (cdb[0] == 0x12)
            inquiry(s, *lun, cdb);
        else if (cdb[0] == 0x2A)
            write10(s, *lun, cdb);
        else
            check_condition(s, kKeyIllegalRequest, kAscInvalidOpcode);
    }
    // Data from the target goes into the data area, as much as it holds.
    size_t copy = std::min<size_t>(s.data.size(), s.transfer);
    // WRITE(10) sends nothing back, so it copies no data and reports residual 0.
    if (cdb[0] != 0x2A && copy)
        std::memcpy(c.answer.data() + kFixed, s.data.data(), copy);
    // The residual is the part of the data area left unfilled: a 36-byte INQUIRY into a transfer
    // of 255 leaves 219.
    put16(c.answer, kResidualAt, static_cast<uint16_t>(cdb[0] == 0x2A ? 0 : s.transfer - copy));
}

} // namespace hlvdsim
