/*
 * Builds SLI_CONFIG mailbox commands for an adapter board, issues them through
 * KPL_IssueMboxWithRetryV2 and turns the replies into RM_STATUS codes and caller-side values.
 * Every public call follows one path: begin_embedded or begin_external lays out the mailbox and
 * command header in a SliCommand, the call writes its parameters at cmd + kParams, send issues it,
 * rule folds the three status levels through SC_ProcessSliConfigResponseStatus, and reply fields
 * are read back from the same buffer. Only begin_external allocates, so end must follow it on
 * every path once it succeeds. The XROM calls read the profile, pick its PCIe descriptor and, for
 * a change, write it back as a one-descriptor profile.
 */
#include "hba/sli_config.h"

#include <cstdlib>
#include <cstring>

#include "flash/engine_log.h"
#include "hba/mbox_commands.h"
#include "hba/mbox_transport.h"
#include "kpl.h"
#include "mgmt/aw/vexo-backend/transport/ioctl_header.h"

namespace {

// Mailbox byte 4 differs by form: begin_embedded stores kEmbeddedBit there, begin_external stores
// kOneSge (bit 3).
const uint8_t kEmbeddedBit = 0x01;
const uint8_t kOneSge = 1u << 3;
const uint32_t kParams = IOCTL_HEADER_SIZE; // parameters behind the header
// Both are compared in SC_ProcessSliConfigResponseStatus: kAddStatusSuccess as the additional
// status lets several branches return RM_STATUS_OK, and kMboxStatusExtended is a mailbox status
// checked together with it.
const uint8_t kAddStatusSuccess = 0x67;
const uint16_t kMboxStatusExtended = 0x4001;
// port_bits combines these as kPortTypeBits | (port & kPortBitsUnknown), so port 3 gives 0x43 and
// an unknown port (-1) gives 0x7F.
const uint8_t kPortBitsUnknown = 0x3F;
const uint8_t kPortTypeBits = 0x40; // bits 6-7 = 01
// SC_Perform_FcoeGetDPortResults copies entries of 12 bytes each, starting at byte 32 of the
// command.
const uint32_t kDportEntrySize = 12;
const uint32_t kDportEntriesOffset = 32;
const uint32_t kProfileReplyHeader = 4; // descriptor count in front of them
const uint32_t kProfileFixed = 20;      // header and count in front of the descriptors
// The most descriptors a reply of PROFILE_CONFIG_MAX_LENGTH bytes can carry.
const uint32_t kProfileMaxDescriptors = (PROFILE_CONFIG_MAX_LENGTH - kProfileFixed) / PROFILE_DESCRIPTOR_SIZE;
// Offsets within the COMMON_GET_CNTL_ADDL_ATTRIBUTES parameters: four 32-byte text fields and one
// 16-byte field; kFwTextOffsets are offsets from the command start, not from the parameters.
const uint32_t kAttrTextOffsets[4] = {388, 420, 452, 484};
const uint32_t kAttrIplOffset = 524;
const uint32_t kAttrIplLength = 16;
const uint32_t kAttrTextLength = 32;
const uint32_t kFwTextOffsets[2] = {16, 48};

// One command on its way: the buffer, where the command starts in it, and
// the room the command has.
struct SliCommand {
    // Start of the whole mailbox: local for the embedded form, a calloc block for the external
    // form.
    uint8_t *buffer = nullptr;
    // Command header inside buffer, at SLI_CONFIG_PAYLOAD_OFFSET in the embedded form and at
    // SLI_CONFIG_MBOX_SIZE in the external form; requests are written and replies read through it.
    uint8_t *cmd = nullptr;
    // Bytes the command owns from cmd on; send takes the external size from it and room_behind
    // bounds reply copies with it.
    uint32_t room = 0;
    // True only after begin_external succeeds, so end frees only calloc memory.
    bool heap = false;
    // In the embedded form buffer and cmd point into this array, so a copied SliCommand would
    // still point at the original's bytes.
    uint8_t local[MBOX_CMD_SIZE];
};

// The reply reuses this header: rule reads bytes 4 and 5, response_length reads the word at 8
// written here as the request length, and actual_length reads the word at 12.
void header(uint8_t *cmd, uint8_t opcode, uint8_t subsystem, uint32_t requestLength, uint8_t version)
{
    cmd[0] = opcode;
    cmd[1] = subsystem;
    mbox_put_u32(cmd, 8, requestLength);
    cmd[12] = version;
}

// The embedded form in a zeroed 384-byte buffer.
void begin_embedded(SliCommand &c, uint32_t payloadLength, uint8_t opcode, uint8_t subsystem, uint32_t requestLength,
                    uint8_t version = 0)
{
    // Zeroing the whole local buffer leaves every parameter the caller does not write at zero.
    std::memset(c.local, 0, sizeof c.local);
    c.buffer = c.local;
    c.buffer[1] = MBX_SLI_CONFIG;
    c.buffer[4] = kEmbeddedBit;
    mbox_put_u32(c.buffer, 8, payloadLength);
    c.cmd = c.buffer + SLI_CONFIG_PAYLOAD_OFFSET;
    c.room = SLI_CONFIG_EMBEDDED_SIZE;
    header(c.cmd, opcode, subsystem, requestLength, version);
}

// The non-embedded form: the command behind the 256-byte mailbox in one
// allocation of 256 + length bytes. False when it cannot be had.
bool begin_external(SliCommand &c, uint32_t length, uint8_t opcode, uint8_t subsystem, uint32_t requestLength,
                    uint8_t version = 0)
{
    // calloc zeroes mailbox and command alike; a failed allocation leaves heap false, so that path
    // needs no end.
    c.buffer = static_cast<uint8_t *>(std::calloc(1, SLI_CONFIG_MBOX_SIZE + length));
    if (!c.buffer)
        return false;
    c.heap = true;
    c.buffer[1] = MBX_SLI_CONFIG;
    c.buffer[4] = kOneSge;
    mbox_put_u32(c.buffer, 8, length);
    // Only the low 24 bits of the length go into this second word: a length of 0x01000010 would be
    // stored there as 0x000010.
    mbox_put_u32(c.buffer, SLI_CONFIG_PAYLOAD_OFFSET + 8, length & 0x00FFFFFFu);
    c.cmd = c.buffer + SLI_CONFIG_MBOX_SIZE;
    c.room = length;
    header(c.cmd, opcode, subsystem, requestLength, version);
    return true;
}

// Pointers are cleared and heap reset, so a second end on the same command frees nothing.
void end(SliCommand &c)
{
    if (c.heap)
        std::free(c.buffer);
    c.buffer = nullptr;
    c.cmd = nullptr;
    c.heap = false;
}

int send(int board, SliCommand &c)
{
    // The size goes to the KPL call in 32-bit words: an external command with room 1024 sends
    // (SLI_CONFIG_MBOX_SIZE + 1024) / 4 words, an embedded one MBOX_SLI4_BYTES / 4.
    uint32_t total = c.heap ? SLI_CONFIG_MBOX_SIZE + c.room : MBOX_SLI4_BYTES;
    return KPL_IssueMboxWithRetryV2(board, c.buffer, static_cast<int>(total / 4), 1, MBOX_WAIT);
}

uint16_t mbox_status(const SliCommand &c)
{
    return mbox_u16(c.buffer, 2);
}

// Folds the KPL result, the mailbox status at byte 2 and the command's status and additional
// status bytes into one RM_STATUS.
RM_STATUS rule(int r, const SliCommand &c)
{
    return SC_ProcessSliConfigResponseStatus(r, mbox_status(c), c.cmd[4], c.cmd[5]);
}

uint32_t response_length(const SliCommand &c)
{
    return mbox_u32(c.cmd, 8);
}

uint32_t actual_length(const SliCommand &c)
{
    return mbox_u32(c.cmd, 12);
}

// Reply bytes the command's room holds behind `offset`.
uint32_t room_behind(const SliCommand &c, uint32_t offset)
{
    // Returns 0 once offset reaches room, so a bound taken from it never wraps below zero.
    return c.room > offset ? c.room - offset : 0;
}

void log_failure(int r, const SliCommand &c, const char *op, const char *command)
{
    // Only a nonzero KPL result is logged; a command that was issued but failed in its status
    // bytes is not.
    if (r != 0 && EngineTraceOn())
        rm_fprintf(LogFp, "[%s]Error issuing %s: kplStatus x%04x, rsp status x%04x, rsp additionalStatus x%04x\n", op,
                   command, static_cast<unsigned>(r), c.cmd[4], c.cmd[5]);
}

void log_entry(const char *op)
{
    if (EngineTraceOn())
        rm_fprintf(LogFp, "[%s]\n", op);
}

void log_statuses(int r, const SliCommand &c)
{
    if (EngineTraceOn())
        rm_fprintf(LogFp, "MBX: kplStat=%x, sliConfigStat=%x, SubCmdStat=%d\n", static_cast<unsigned>(r),
                   mbox_status(c), c.cmd[4]);
}

// Stricter than rule: the additional status is not consulted, so a nonzero command status fails
// here even where SC_ProcessSliConfigResponseStatus returns RM_STATUS_OK.
bool all_clear(int r, const SliCommand &c)
{
    return r == 0 && mbox_status(c) == 0 && c.cmd[4] == 0;
}

// The port bits of the FCoE commands: the physical port number, all ones
// when it cannot be had.
uint8_t port_bits(int board)
{
    // SLI_CFG_GetPortNumber issues its own mailbox command when the board supports it, so each
    // FCoE command built with these bits first costs that extra exchange.
    int32_t port = SLI_CFG_GetPortNumber(board);
    return static_cast<uint8_t>(kPortTypeBits | (port == -1 ? kPortBitsUnknown : (port & kPortBitsUnknown)));
}

// A text of at most `max` - 1 characters with its terminator.
void copy_text(char *dst, const uint8_t *src, uint32_t max)
{
    // dst needs max bytes; with max 32, a 40-character source yields its first 31 characters plus
    // the terminator.
    size_t n = strnlen(reinterpret_cast<const char *>(src), max - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

RM_STATUS code(int32_t value)
{
    // Numeric status codes are cast straight into RM_STATUS.
    return static_cast<RM_STATUS>(value);
}

} // namespace

// Checks run in a fixed order: a zero KPL result is decided by the command status bytes alone, any
// result other than 0 and 2 is a mailbox failure, and only result 2 consults the mailbox status.
// Example: result 2, mailbox status 1, status 3 gives code 248; result 2, mailbox status 5, status
// 0 reaches the last check and gives RM_STATUS_OK.
RM_STATUS SC_ProcessSliConfigResponseStatus(int result, uint16_t mboxStatus, uint8_t status, uint8_t addStatus)
{
    if (result == 0) {
        if (status == 0 || addStatus == kAddStatusSuccess)
            return RM_STATUS_OK;
        return code(SC_STATUS_SUBCMD_FAILED);
    }
    if (result != 2)
        return code(SC_STATUS_MBOX_FAILED);
    // Checked first for result 2, so this combination succeeds even though the status byte is 1.
    if (mboxStatus == kMboxStatusExtended && status == 1 && addStatus == kAddStatusSuccess)
        return RM_STATUS_OK;
    if (mboxStatus == 1) {
        if (status == 0x7E)
            return code(60);
        if (status == 1 && addStatus == 0xA7)
            return code(15);
        if (status == 2 && addStatus == 0x1E)
            return code(251);
        if (status == 1 && addStatus == 0x1C)
            return code(204);
        if (status == 3)
            return code(248);
    }
    // Mailbox statuses 0, 1 and kMboxStatusExtended that matched nothing above end here; only
    // other mailbox statuses fall through to the command status check.
    if (mboxStatus == 0 || mboxStatus == 1 || mboxStatus == kMboxStatusExtended)
        return code(SC_STATUS_MBOX_FAILED);
    if (status == 0 || addStatus == kAddStatusSuccess)
        return RM_STATUS_OK;
    return code(SC_STATUS_MBOX_FAILED);
}

// The caller's buffer receives the texts from CNTL_ATTRIBUTES_FILLED_FROM on; nothing is written
// unless rule returns RM_STATUS_OK, and end runs on both outcomes.
RM_STATUS SC_PerformCommonGetCntlAddlAttributes(int board, uint8_t *attributes)
{
    if (!attributes)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    if (!IsIssueMboxV2ExtSupported(board))
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    SliCommand c;
    if (!begin_external(c, CNTL_ATTRIBUTES_LENGTH, OPCODE_COMMON_GET_CNTL_ADDL_ATTRIBUTES, SUBSYSTEM_COMMON, 0))
        return code(SC_STATUS_NO_REQUEST_MEMORY);
    int r = send(board, c);
    log_failure(r, c, "SC_PerformCommonGetCntlAddlAttributes", "COMMON_GET_CNTL_ADDL_ATTRIBUTES");
    RM_STATUS s = rule(r, c);
    if (s == RM_STATUS_OK) {
        const uint8_t *params = c.cmd + kParams;
        uint8_t *out = attributes + CNTL_ATTRIBUTES_FILLED_FROM;
        // Slot i starts at out + 32 * i; a reply text "ABC DEF" puts "ABC" in its slot and leaves
        // the slot's other bytes as the caller had them.
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t *text = params + kAttrTextOffsets[i];
            // At most 31 characters, up to the first blank; no terminator of its own.
            uint32_t n = 0;
            while (n < kAttrTextLength - 1 && text[n] != 0 && text[n] != ' ')
                ++n;
            std::memcpy(out + i * kAttrTextLength, text, n);
        }
        const uint8_t *ipl = params + kAttrIplOffset;
        // The 16-byte field follows the four slots at out + 128 and is copied up to its first NUL
        // or all 16 bytes.
        std::memcpy(out + 4 * kAttrTextLength, ipl, strnlen(reinterpret_cast<const char *>(ipl), kAttrIplLength));
    }
    end(c);
    return s;
}

RM_STATUS SC_PerformCommonGetBootConfig(int board, uint8_t *value)
{
    if (!value)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_GET_BOOT_CONFIG, SUBSYSTEM_COMMON, 0);
    int r = send(board, c);
    RM_STATUS s = rule(r, c);
    // The boot value is the first parameter byte of the reply.
    if (s == RM_STATUS_OK)
        *value = c.cmd[kParams];
    return s;
}

RM_STATUS SC_PerformCommonSetBootConfig(int board, uint8_t value)
{
    SliCommand c;
    // Request length 4 covers the two parameter bytes written below: the value, then a 1 in the
    // byte after it.
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_SET_BOOT_CONFIG, SUBSYSTEM_COMMON, 4);
    c.cmd[kParams] = value;
    c.cmd[kParams + 1] = 1;
    int r = send(board, c);
    return rule(r, c);
}

RM_STATUS SC_CommonGetProfileConfig_V0(int board, uint8_t hdr15, uint8_t hdr14, uint8_t domain, uint8_t *descriptors,
                                       uint32_t *count)
{
    if (!descriptors || !count || *count == 0)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Length needed for *count descriptors behind the 20 fixed bytes, computed in 64 bits and
    // capped at PROFILE_CONFIG_MAX_LENGTH; for *count 2 it is 2 * PROFILE_DESCRIPTOR_SIZE + 20.
    uint64_t want = static_cast<uint64_t>(*count) * PROFILE_DESCRIPTOR_SIZE + kProfileFixed;
    uint32_t length = want > PROFILE_CONFIG_MAX_LENGTH ? PROFILE_CONFIG_MAX_LENGTH : static_cast<uint32_t>(want);
    SliCommand c;
    if (!begin_external(c, length, OPCODE_COMMON_GET_PROFILE_CONFIG, SUBSYSTEM_COMMON, 4))
        return code(SC_STATUS_NO_REQUEST_MEMORY);
    // domain goes in header byte 3 and the two caller bytes in header bytes 14 and 15.
    c.cmd[3] = domain;
    c.cmd[14] = hdr14;
    c.cmd[15] = hdr15;
    int r = send(board, c);
    RM_STATUS s = rule(r, c);
    if (s == RM_STATUS_OK) {
        // The first reply parameter word is the adapter's descriptor count.
        uint32_t reported = mbox_u32(c.cmd, kParams);
        // Even with RM_STATUS_ERROR_BUFFER_TOO_SMALL the descriptors that fit are copied and
        // *count becomes the reported count; find_pcie_descriptor sizes its second try from that
        // count.
        if (reported > *count || actual_length(c) > response_length(c))
            s = RM_STATUS_ERROR_BUFFER_TOO_SMALL;
        // response_length - 4 bytes, bounded by the caller's array and by the
        // reply the buffer holds.
        uint64_t n = response_length(c) > kProfileReplyHeader ? response_length(c) - kProfileReplyHeader : 0;
        uint64_t array = static_cast<uint64_t>(*count) * PROFILE_DESCRIPTOR_SIZE;
        if (n > array)
            n = array;
        if (n > room_behind(c, kProfileFixed))
            n = room_behind(c, kProfileFixed);
        // n is the least of the reply length minus 4, the caller's array and the bytes behind
        // offset 20 in the allocation.
        std::memcpy(descriptors, c.cmd + kProfileFixed, static_cast<size_t>(n));
        *count = reported;
    }
    end(c);
    return s;
}

RM_STATUS SC_CommonSetProfileConfig_V0(int board, uint8_t hdr15, uint8_t hdr14, const uint8_t *descriptors,
                                       uint32_t count)
{
    (void)hdr15;
    (void)hdr14;
    // The order decides the code: an oversized count gives RM_STATUS_ERROR_NOT_SUPPORTED even when
    // descriptors is null.
    if (count > PROFILE_SET_MAX_DESCRIPTORS)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    if (!descriptors)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // A third descriptor would run past the embedded area.
    if (count > PROFILE_SET_EMBEDDED_DESCRIPTORS)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_SET_PROFILE_CONFIG, SUBSYSTEM_COMMON,
                   count * PROFILE_DESCRIPTOR_SIZE + 8);
    mbox_put_u32(c.cmd, kParams, 0);
    mbox_put_u32(c.cmd, kParams + 4, count);
    std::memcpy(c.cmd + kParams + 8, descriptors, count * PROFILE_DESCRIPTOR_SIZE);
    int r = send(board, c);
    return rule(r, c);
}

namespace {

// Shared tail of both VPD reads: it sends c and runs end on every path, so the callers hand c over
// to it.
RM_STATUS get_vpd(int board, SliCommand &c, const char *op, const char *command, uint8_t *dst, uint32_t *got)
{
    int r = send(board, c);
    // *got is zeroed only when the send itself fails; on a rule failure or a length mismatch it
    // keeps the caller's value.
    if (r != 0)
        *got = 0;
    log_failure(r, c, op, command);
    RM_STATUS s = rule(r, c);
    if (s == RM_STATUS_OK) {
        if (response_length(c) < actual_length(c)) {
            s = RM_STATUS_ERROR_ARRAY_TOO_SMALL;
        } else {
            // Exactly VPD_BUFFER_MIN bytes are copied, which is why the callers only require len
            // to reach VPD_BUFFER_MIN.
            std::memcpy(dst, c.cmd + kParams, VPD_BUFFER_MIN);
            // Never more than was copied.
            uint32_t n = response_length(c);
            *got = n < VPD_BUFFER_MIN ? n : VPD_BUFFER_MIN;
        }
    }
    end(c);
    return s;
}

} // namespace

RM_STATUS SC_GetVPD_V0(int board, uint8_t *dst, uint32_t len, uint32_t *got)
{
    if (!IsIssueMboxV2ExtSupported(board))
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    if (len < VPD_BUFFER_MIN)
        return RM_STATUS_ERROR_ARRAY_TOO_SMALL;
    if (!dst || !got)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    SliCommand c;
    if (!begin_external(c, VPD_LENGTH, OPCODE_COMMON_GET_VPD_DATA, SUBSYSTEM_COMMON, 0))
        return code(SC_STATUS_NO_REQUEST_MEMORY);
    // Version 0 parameters: a zero 16-bit word, then the bytes 2 and 0.
    mbox_put_u16(c.cmd, kParams, 0);
    c.cmd[kParams + 2] = 2;
    c.cmd[kParams + 3] = 0;
    return get_vpd(board, c, "SC_GetVPD_V0", "COMMON_GET_VPD_DATA_V0", dst, got);
}

RM_STATUS SC_GetVPD_V1(int board, uint8_t domain, uint8_t *dst, uint32_t len, uint32_t *got)
{
    if (!IsIssueMboxV2ExtSupported(board))
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    if (len < VPD_BUFFER_MIN)
        return RM_STATUS_ERROR_ARRAY_TOO_SMALL;
    if (!dst || !got)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    SliCommand c;
    if (!begin_external(c, VPD_LENGTH, OPCODE_COMMON_GET_VPD_DATA, SUBSYSTEM_COMMON, 0, 1))
        return code(SC_STATUS_NO_REQUEST_MEMORY);
    // Version 1 carries domain in header byte 3 and keeps header bytes 14 and 15 at zero.
    c.cmd[3] = domain;
    c.cmd[14] = 0;
    c.cmd[15] = 0;
    return get_vpd(board, c, "SC_GetVPD_V1", "COMMON_GET_VPD_DATA_V1", dst, got);
}

RM_STATUS SC_GetPhyConfig(int board, uint32_t phy[7])
{
    if (!phy)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_GET_PHY_CONFIG, SUBSYSTEM_COMMON, 0);
    int r = send(board, c);
    RM_STATUS s = rule(r, c);
    if (s == RM_STATUS_OK) {
        // Fields are read at fixed offsets from the command start; within the pairs at 24/26 and
        // 28/30 the higher offset is stored first.
        const uint8_t *p = c.cmd;
        phy[0] = mbox_u16(p, 16);
        phy[1] = mbox_u16(p, 18);
        phy[2] = mbox_u32(p, 20);
        phy[3] = mbox_u16(p, 26);
        phy[4] = mbox_u16(p, 24);
        phy[5] = mbox_u16(p, 30);
        phy[6] = mbox_u16(p, 28);
    }
    return s;
}

RM_STATUS SC_CommonSetFeature(int board, uint32_t feature, uint32_t len, const uint8_t *params)
{
    // The parameters must fit the embedded area behind the 24 bytes in front.
    if (len > SET_FEATURE_MAX_PARAMS)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    SliCommand c;
    // The request length is len plus the two words in front: the feature and the length.
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_SET_FEATURES, SUBSYSTEM_COMMON, len + 8);
    mbox_put_u32(c.cmd, kParams, feature);
    mbox_put_u32(c.cmd, kParams + 4, len);
    // With null params and a nonzero len the parameter bytes stay zero from begin_embedded and are
    // still sent.
    if (len && params)
        std::memcpy(c.cmd + kParams + 8, params, len);
    int r = send(board, c);
    return rule(r, c);
}

RM_STATUS SC_GetFRUVPD(int board, uint8_t *dst, uint32_t *len)
{
    if (!dst || !len)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The EEPROM is read in chunks of FRU_TRANSFER_SIZE at increasing offsets; each chunk is a
    // fresh embedded command, so none needs end.
    uint32_t offset = 0;
    while (offset < FRU_EEPROM_SIZE) {
        SliCommand c;
        begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_VENDOR_READ_FRU_EEPROM, SUBSYSTEM_VENDOR, 8);
        mbox_put_u32(c.cmd, kParams, FRU_TRANSFER_SIZE);
        mbox_put_u32(c.cmd, kParams + 4, offset);
        int r = send(board, c);
        log_failure(r, c, "SC_GetFRUVPD", "VENDOR_READ_FRU_EEPROM");
        // A KPL result of 2 ends the read as not supported before rule can look at the mailbox
        // status.
        if (r == 2)
            return RM_STATUS_ERROR_NOT_SUPPORTED;
        RM_STATUS s = rule(r, c);
        if (s != RM_STATUS_OK)
            return s;
        // Never more than was asked for; a reply without data would never end.
        uint32_t n = response_length(c);
        if (n > FRU_TRANSFER_SIZE)
            n = FRU_TRANSFER_SIZE;
        if (n == 0)
            return RM_STATUS_ERROR;
        // *len is the capacity on entry: with *len 100, offset 96 and n 8 the chunk would end at
        // 104, so the read stops with the bytes already copied left in dst.
        if (*len < offset + n) {
            if (EngineTraceOn())
                rm_fprintf(LogFp, "[SC_GetFRUVPD]Insufficient VPD Buffer Length");
            return RM_STATUS_ERROR_TOO_MANY_PROFILES;
        }
        std::memcpy(dst + offset, c.cmd + kParams, n);
        offset += n;
    }
    *len = offset;
    return RM_STATUS_OK;
}

int32_t SLI_CFG_GetPortNumber(int board)
{
    log_entry("SLI_CFG_GetPortNumber");
    // Any failure, an unsupported board included, yields -1, which port_bits turns into the
    // unknown port value.
    if (!IsIssueMboxV2ExtSupported(board))
        return -1;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_GET_PORT_NUMBER, SUBSYSTEM_COMMON, 16);
    int r = send(board, c);
    log_statuses(r, c);
    if (!all_clear(r, c))
        return -1;
    // The port number is the word at command byte 24.
    return static_cast<int32_t>(mbox_u32(c.cmd, 24));
}

RM_STATUS SLI_CFG_GetPortName(int board, char name[4])
{
    log_entry("SLI_CFG_GetPortName");
    if (!name)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    if (!IsIssueMboxV2ExtSupported(board))
        return RM_STATUS_ERROR;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_GET_PORT_NAME, SUBSYSTEM_COMMON, 4, 1);
    c.cmd[kParams] = 1; // pt
    int r = send(board, c);
    log_statuses(r, c);
    // The four name bytes are copied without a terminator; on any status that all_clear rejects,
    // the name is zeroed.
    if (all_clear(r, c))
        std::memcpy(name, c.cmd + kParams, 4);
    else
        std::memset(name, 0, 4);
    return rule(r, c);
}

RM_STATUS SC_Perform_FcoeSetLinkDiagState(int board, uint32_t diag)
{
    log_entry("SC_Perform_FcoeSetLinkDiagState");
    uint8_t port = port_bits(board);
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_LINK_DIAG_LENGTH, OPCODE_FCOE_SET_LINK_DIAG_STATE, SUBSYSTEM_FCOE, 4);
    // The port bits go in the third parameter byte, after the state byte written below.
    c.cmd[kParams + 2] = port;
    uint8_t b = 0;
    // Bit 0 of diag counts only together with bit 2, and bit 3 adds 0x08: diag 0x5 gives 0x05, 0xD
    // gives 0x0D, 0x1 gives 0 and 0x8 gives 0x08.
    if (diag & 0x4)
        b |= static_cast<uint8_t>((diag & 1) | 0x4);
    if (diag & 0x8)
        b = static_cast<uint8_t>((b & ~0x2) | 0x8);
    c.cmd[kParams] = b;
    int r = send(board, c);
    log_statuses(r, c);
    log_failure(r, c, "SC_Perform_FcoeSetLinkDiagState", "FCOE_SET_LINK_DIAG_STATE");
    return rule(r, c);
}

RM_STATUS SC_Perform_FcoeSetDPortMode(int board, uint32_t unused, uint32_t enable)
{
    (void)unused;
    log_entry("SC_Perform_FcoeSetDPortMode");
    uint8_t port = port_bits(board);
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_DPORT_MODE_LENGTH, OPCODE_FCOE_SET_DPORT_MODE, SUBSYSTEM_FCOE, 20);
    // The mode byte is 0x04 when enable is zero and 0x05 otherwise; the port bits sit four bytes
    // later.
    c.cmd[kParams] = static_cast<uint8_t>(0x04 + (enable ? 1 : 0));
    c.cmd[kParams + 4] = port;
    int r = send(board, c);
    log_statuses(r, c);
    log_failure(r, c, "SC_Perform_FcoeSetDPortMode", "FCOE_SET_DPORT_MODE");
    return rule(r, c);
}

RM_STATUS SC_Perform_FcoeGetDPortResults(int board, DPORT_RESULTS *results)
{
    log_entry("SC_Perform_FcoeGetDPortResults");
    if (!results)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    uint8_t port = port_bits(board);
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_FCOE_GET_DPORT_RESULTS, SUBSYSTEM_FCOE, 4);
    c.cmd[kParams] = port;
    int r = send(board, c);
    log_statuses(r, c);
    log_failure(r, c, "SC_Perform_FcoeGetDPortResults", "FCOE_GET_DPORT_RESULTS");
    RM_STATUS s = rule(r, c);
    if (s == RM_STATUS_OK) {
        const uint8_t *p = c.cmd;
        results->status = p[16];
        results->entryCount = p[17];
        results->word20 = mbox_u32(p, 20);
        results->word24 = mbox_u32(p, 24);
        results->half28 = mbox_u16(p, 28);
        results->half30 = mbox_u16(p, 30);
        // Entry bytes are entryCount * 12, capped by the entries array and by the room behind byte
        // 32 rounded down to whole entries; entryCount 5 asks for 60 bytes.
        uint32_t n = static_cast<uint32_t>(p[17]) * kDportEntrySize;
        if (n > sizeof results->entries)
            n = sizeof results->entries;
        if (n > room_behind(c, kDportEntriesOffset))
            n = room_behind(c, kDportEntriesOffset) / kDportEntrySize * kDportEntrySize;
        std::memcpy(results->entries, p + kDportEntriesOffset, n);
    }
    return s;
}

RM_STATUS SLI_CFG_GetFwVersion(int board, char out[64])
{
    log_entry("SLI_CFG_GetFwVersion");
    if (!out)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    if (!IsIssueMboxV2ExtSupported(board))
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    SliCommand c;
    begin_embedded(c, SLI_CONFIG_EMBEDDED_SIZE, OPCODE_COMMON_GET_FW_VERSION, SUBSYSTEM_COMMON, 64);
    int r = send(board, c);
    log_statuses(r, c);
    // all_clear rather than rule decides here, and every failure maps to RM_STATUS_ERROR.
    if (!all_clear(r, c))
        return RM_STATUS_ERROR;
    // out holds two terminated texts, each in its own FW_VERSION_TEXT-byte half.
    copy_text(out, c.cmd + kFwTextOffsets[0], FW_VERSION_TEXT);
    copy_text(out + FW_VERSION_TEXT, c.cmd + kFwTextOffsets[1], FW_VERSION_TEXT);
    return RM_STATUS_OK;
}

RM_STATUS CLU_SLI_CFG_GetFwVersion(int board, char a[32], char b[32])
{
    if (!a || !b)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char out[2 * FW_VERSION_TEXT];
    RM_STATUS s = SLI_CFG_GetFwVersion(board, out);
    if (s == RM_STATUS_OK) {
        // Each half is copied whole, so a and b each need FW_VERSION_TEXT bytes.
        std::memcpy(a, out, FW_VERSION_TEXT);
        std::memcpy(b, out + FW_VERSION_TEXT, FW_VERSION_TEXT);
    }
    return s;
}

namespace {

// Byte fields of the PCIe resource descriptor.
const uint32_t kDescFlagsByte = 3;   // bit 6 immediate, bit 7 no_save
const uint32_t kDescSriovState = 12; // then pf_state, pf_type
const uint32_t kDescNumVfs = 16;
const uint32_t kDescChangeByte = 23; // bits 3-5 pchg, schg, xchg; bits 6-7 xrom
const uint8_t kXchg = 0x20;

uint8_t xrom_of(const uint8_t *d)
{
    // xrom is the top two bits of kDescChangeByte: 1 and 2 are the values SC_GetXROMPresentation
    // accepts, and 0 makes SC_SetXROMPresentation refuse.
    return static_cast<uint8_t>(d[kDescChangeByte] >> 6);
}

// Finds the first descriptor of type 0x40 of the profile: true with it in
// `found`; `status` is the last code of the reads.
bool find_pcie_descriptor(int board, uint8_t found[PROFILE_DESCRIPTOR_SIZE], RM_STATUS *status)
{
    // The first try asks for two descriptors; when it returns RM_STATUS_ERROR_BUFFER_TOO_SMALL,
    // count then holds the adapter's count and one second try asks for that many. Example: the
    // adapter reports 5, the first try scans the 2 copied and, if none has the PCIe type, the
    // second scans all 5.
    uint32_t count = 2;
    bool have = false;
    RM_STATUS s = RM_STATUS_OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The adapter's count is bounded by what one reply can carry.
        if (count > kProfileMaxDescriptors)
            count = kProfileMaxDescriptors;
        if (count == 0)
            break;
        uint8_t *array = static_cast<uint8_t *>(std::calloc(count, PROFILE_DESCRIPTOR_SIZE));
        if (!array) {
            s = code(SC_STATUS_NO_REQUEST_MEMORY);
            break;
        }
        // room keeps the array's size because count is overwritten with the reported count, which
        // may be larger.
        uint32_t room = count;
        s = SC_CommonGetProfileConfig_V0(board, 0, 0, 0, array, &count);
        if (s == RM_STATUS_OK || s == RM_STATUS_ERROR_BUFFER_TOO_SMALL) {
            uint32_t copied = count < room ? count : room;
            // A descriptor found on the first try skips later scans, though the second read still
            // runs when the first was too small.
            for (uint32_t i = 0; i < copied && !have; ++i) {
                const uint8_t *d = array + i * PROFILE_DESCRIPTOR_SIZE;
                if (d[0] == DESCRIPTOR_TYPE_PCIE) {
                    std::memcpy(found, d, PROFILE_DESCRIPTOR_SIZE);
                    have = true;
                }
            }
        }
        std::free(array);
        // Any other status, success or failure, ends the attempts and becomes *status.
        if (s != RM_STATUS_ERROR_BUFFER_TOO_SMALL)
            break;
    }
    *status = s;
    return have;
}

} // namespace

RM_STATUS SC_GetXROMPresentation(int board, uint8_t *presented, uint8_t *fixed)
{
    if (!presented || !fixed)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    uint8_t d[PROFILE_DESCRIPTOR_SIZE];
    RM_STATUS s;
    if (!find_pcie_descriptor(board, d, &s))
        return s;
    // presented is 1 only for xrom 2 and fixed is 1 when the kXchg bit is clear; both are written
    // before an xrom of 0 or 3 is reported as SC_STATUS_XROM_UNKNOWN.
    uint8_t xrom = xrom_of(d);
    *presented = xrom == 2 ? 1 : 0;
    *fixed = (d[kDescChangeByte] & kXchg) ? 0 : 1;
    return (xrom == 1 || xrom == 2) ? RM_STATUS_OK : code(SC_STATUS_XROM_UNKNOWN);
}

RM_STATUS SC_SetXROMPresentation(int board, uint8_t presented)
{
    uint8_t d[PROFILE_DESCRIPTOR_SIZE];
    RM_STATUS s;
    bool have = find_pcie_descriptor(board, d, &s);
    if (s != RM_STATUS_OK)
        return s;
    // Nothing to write without the descriptor: not a success.
    if (!have)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    // A change needs a nonzero xrom and the kXchg bit set in the descriptor just read.
    if (xrom_of(d) == 0 || (d[kDescChangeByte] & kXchg) == 0)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    // Clears bits 6 and 7 of the flags byte.
    d[kDescFlagsByte] &= 0x3F;
    // The three state bytes and the 16-bit VF count are all set to ones.
    d[kDescSriovState] = 0xFF;
    d[kDescSriovState + 1] = 0xFF;
    d[kDescSriovState + 2] = 0xFF;
    mbox_put_u16(d, kDescNumVfs, 0xFFFF);
    // Keeps the low three bits, clears bits 3 to 5 and writes the new xrom: byte 0x65 with
    // presented 1 becomes 0x85.
    d[kDescChangeByte] = static_cast<uint8_t>((d[kDescChangeByte] & 0x07) | ((presented ? 2 : 1) << 6));
    // The changed descriptor is written back as a profile of one descriptor.
    return SC_CommonSetProfileConfig_V0(board, 0, 0, d, 1);
}
