/*
 * Builds and issues one adapter mailbox command per function. Each function zeroes an MBOX_CMD,
 * writes its command byte and request fields at fixed byte offsets through mbox_put_*, issues it,
 * and copies reply fields out of the same structure. Failures pass through record_failure into
 * gErrorData, and most functions answer MBOX_FAILED through the shared send helper. Memory dumps
 * try DumpMemory1 first and fall back to a plain send when it declines. The FFV name functions
 * either build an embedded SLI_CONFIG request by hand or, for converged entries, go through the
 * controller table and MAL.
 */
#include "hba/mbox_commands.h"

#include <cstring>

#include "adapters/adapter_table.h"
#include "adapters/board_predicates.h"
#include "adapters/converged_discovery.h"
#include "flash/engine_log.h"
#include "flash/neighbour_services.h"
#include "hba/adapter_family.h"
#include "hba/config_regions.h"
#include "hba/sli_config.h"
#include "kpl.h"
#include "mal/mal_maintenance.h"
#include "mgmt/aw/vexo-backend/transport/ioctl_header.h"

// Global switch read by DumpMemory1: while it is 1, that function declines at once and DumpMemory
// takes its own send path.
int16_t No_Sli2 = 1;

namespace {

// Byte offsets inside the dump mailbox: the request's address and word count, and where the
// reply's data words begin. The count offset is also read back as the reply's word count.
const uint32_t kDumpAddressOffset = 12;
const uint32_t kDumpCountOffset = 16;
const uint32_t kDumpDataOffset = 20;
const uint8_t kDumpTypeMemory = 1;
const uint8_t kDumpFlag = 0x02;
const uint32_t kReadRevFlags = 0x88000000u; // bits 31 and 27
const uint32_t kMaskDirectDownload = 0xE0000000u;
const uint32_t kMaskOther = 0xFE000000u;
const int kUpdateCfgWrite = 2;
const int kUpdateCfgRecreate = 1;
const uint32_t kRegionMustRecreate = 0xFFF5;
const uint32_t kEmbertipRegister = 12;
const uint32_t kEmbertipInitValue = 0x08000000u;
const uint32_t kIeeeRegion = 16;
const uint32_t kIeeeBytes = 8;
const uint32_t kFfvRequestLength = 36;
const char kNotAvailable[] = "Not Available";
const uint32_t kFfvWriteBuffer = 36;

// Clears the whole mailbox so no field of an earlier command carries into the next one, then sets
// the command byte.
void zero(MBOX_CMD &m, uint8_t command)
{
    std::memset(&m, 0, sizeof m);
    m.mbxCommand = command;
}

uint8_t *bytes(MBOX_CMD &m)
{
    return reinterpret_cast<uint8_t *>(&m);
}

// Saves the command byte and the 16-bit value at byte offset 2 of the returned mailbox, so a
// caller can report which command failed and with what status.
void record_failure(const MBOX_CMD &m)
{
    gErrorData.command = m.mbxCommand;
    gErrorData.status = mbox_u16(&m, 2);
}

// The common pattern: send, and on failure record it and answer MBOX_FAILED.
uint32_t send(int board, MBOX_CMD &m)
{
    // Any nonzero code from IssueMbox1 collapses into MBOX_FAILED, so callers of send see only 0
    // or MBOX_FAILED; the raw code is lost, and only the fields record_failure saved remain.
    uint32_t r = IssueMbox1(board, &m, 8, 44);
    if (r != 0) {
        record_failure(m);
        return MBOX_FAILED;
    }
    return 0;
}

// Clamps the count and returns the clamped value, which DumpMemory uses to size its copy. Were the
// limit 64, a count of 100 would ask for, and later copy, 64 words.
uint32_t fill_dump(MBOX_CMD &m, uint32_t address, uint32_t count)
{
    zero(m, MBX_DUMP_MEMORY);
    m.flags = kDumpFlag;
    m.words[0] = kDumpTypeMemory;
    if (count > DUMP_MEMORY_MAX_WORDS)
        count = DUMP_MEMORY_MAX_WORDS;
    // The low two bits are cleared, so an address of 0x1003 dumps from 0x1000.
    mbox_put_u32(&m, kDumpAddressOffset, address & ~3u);
    mbox_put_u32(&m, kDumpCountOffset, count);
    return count;
}

} // namespace

uint32_t ReadRev(int board, uint8_t *mailbox)
{
    MBOX_CMD m;
    zero(m, MBX_READ_REV);
    mbox_put_u32(&m, 4, kReadRevFlags);
    // The raw code is returned rather than MBOX_FAILED. The mailbox is copied out even on failure,
    // so the caller can inspect the returned status fields.
    uint32_t r = IssueMbox1(board, &m, 8, 44);
    if (r != 0)
        record_failure(m);
    if (mailbox)
        std::memcpy(mailbox, &m, sizeof m);
    return r;
}

uint32_t ReadRev4(int board, uint8_t *mailbox)
{
    MBOX_CMD m;
    zero(m, MBX_READ_REV);
    // Goes through IssueMbox4 and leaves byte 4 zero, unlike ReadRev, which sets kReadRevFlags
    // there.
    uint32_t r = IssueMbox4(board, &m);
    if (r != 0) {
        record_failure(m);
        QBprintf("Failed IssueMbox4\n");
    }
    if (mailbox)
        std::memcpy(mailbox, &m, sizeof m);
    return r;
}

uint32_t ReadNvparms(int board, uint8_t *out)
{
    MBOX_CMD m;
    zero(m, MBX_READ_NV);
    // Boards that isHBATypeArcwright reports leave request words 1 to 3 zero and get
    // READ_NV_MANAGED_BYTES back. All others send all-ones in those words and get READ_NV_BYTES.
    // Either copy starts at byte 4, past the command word.
    bool managed = isHBATypeArcwright(board) != 0;
    if (!managed) {
        mbox_put_u32(&m, 4, 0xFFFFFFFFu);
        mbox_put_u32(&m, 8, 0xFFFFFFFFu);
        mbox_put_u32(&m, 12, 0xFFFFFFFFu);
    }
    uint32_t r = send(board, m);
    if (r == 0 && out)
        std::memcpy(out, bytes(m) + 4, managed ? READ_NV_MANAGED_BYTES : READ_NV_BYTES);
    return r;
}

uint32_t InitLink(int board, const uint32_t *params)
{
    MBOX_CMD m;
    zero(m, MBX_INIT_LINK);
    // Only the low byte of params[1] is sent, at byte 8. With a null params the request goes out
    // with every field zero.
    if (params)
        bytes(m)[8] = static_cast<uint8_t>(params[1] & 0xFF);
    return send(board, m);
}

uint32_t ConfigLink(int board, const uint32_t *params)
{
    MBOX_CMD m;
    zero(m, MBX_CONFIG_LINK);
    if (params) {
        // params[1] lands at byte 8, and params[3] through params[7] land at bytes 16, 20, 24, 28
        // and 32. params[0] and params[2] are not sent.
        mbox_put_u32(&m, 8, params[1]);
        for (int w = 3; w <= 7; ++w)
            mbox_put_u32(&m, 16 + static_cast<size_t>(w - 3) * 4, params[w]);
    }
    return send(board, m);
}

uint32_t ConfigRing(int board, const uint8_t *params)
{
    MBOX_CMD m;
    zero(m, MBX_CONFIG_RING);
    if (params) {
        uint8_t *b = bytes(m);
        // The first and fourth bytes keep only their low 4 and 2 bits, so 0x1F becomes 0x0F and
        // 0x07 becomes 0x03. The 16-bit values at params offsets 4 and 6 go to mailbox bytes 8 and
        // 10.
        b[4] = params[0] & 0x0F;
        b[5] = params[1];
        b[6] = params[2];
        b[7] = params[3] & 0x03;
        mbox_put_u16(&m, 8, mbox_u16(params, 4));
        mbox_put_u16(&m, 10, mbox_u16(params, 6));
    }
    return send(board, m);
}

uint32_t ReadConfig(int board, uint8_t *out)
{
    MBOX_CMD m;
    zero(m, MBX_READ_CONFIG);
    uint32_t r = send(board, m);
    if (r == 0 && out)
        std::memcpy(out, bytes(m) + 4, READ_CONFIG_BYTES);
    return r;
}

uint32_t ReadStatus(int board, uint8_t *out, uint32_t clear)
{
    MBOX_CMD m;
    zero(m, MBX_READ_STATUS);
    // Only bit 0 of clear is sent, so clear = 2 sends 0.
    bytes(m)[4] = static_cast<uint8_t>(clear & 1);
    uint32_t r = send(board, m);
    if (r == 0 && out)
        std::memcpy(out, bytes(m) + 4, READ_STATUS_BYTES);
    return r;
}

uint32_t DumpMemory1(int board, uint8_t *dst, uint32_t address, uint32_t count)
{
    // DUMP_MEMORY_DECLINED tells DumpMemory to try its own path; it is not an adapter error.
    if (No_Sli2 == 1)
        return DUMP_MEMORY_DECLINED;
    // With kMaskOther, address 0x02000000 sets bit 25 and is refused with DUMP_MEMORY_BAD_ADDRESS,
    // while 0x01FFFFFC passes. The direct-download mask tests only the top three bits.
    uint32_t mask = IsItDirectDownloadJedecID(board) ? kMaskDirectDownload : kMaskOther;
    if ((address & mask) != 0) {
        QBprintf("Adr ERROR: %08lX Count %x\n", static_cast<unsigned long>(address), count);
        return DUMP_MEMORY_BAD_ADDRESS;
    }
    MBOX_CMD m;
    fill_dump(m, address, count);
    // Unlike send, a failure here is returned raw and is not recorded in gErrorData.
    uint32_t r = IssueMbox1(board, &m, 8, 44);
    if (r != 0)
        return r;
    // The reply's own word count, bounded by the reply area.
    uint32_t words = mbox_u32(&m, kDumpCountOffset);
    if (words > DUMP_MEMORY_MAX_WORDS)
        words = DUMP_MEMORY_MAX_WORDS;
    if (dst)
        std::memcpy(dst, bytes(m) + kDumpDataOffset, words * 4);
    return 0;
}

uint32_t DumpMemory(int board, uint8_t *dst, uint32_t address, uint32_t count)
{
    // Any result other than a decline is final, success or failure; only a decline leads to the
    // second attempt below.
    uint32_t r = DumpMemory1(board, dst, address, count);
    if (r != DUMP_MEMORY_DECLINED)
        return r;
    MBOX_CMD m;
    uint32_t words = fill_dump(m, address, count);
    if (send(board, m) != 0)
        return MBOX_FAILED;
    // This path copies the clamped requested word count, not the count the reply reports, so dst
    // must hold that many words.
    if (dst)
        std::memcpy(dst, bytes(m) + kDumpDataOffset, words * 4);
    return 0;
}

uint32_t Restart(int board, uint32_t flagA, uint32_t flagB)
{
    // The board environment is set offline for the restart and back online afterwards, whether or
    // not the command succeeded.
    SetBrdEnv_Common(board, BOARD_ENV_OFFLINE);
    MBOX_CMD m;
    zero(m, MBX_RESTART);
    // flagA sets bit 0 and flagB sets bit 1 of word 1, so both nonzero gives 3.
    mbox_put_u32(&m, 4, (flagA ? 1u : 0u) | (flagB ? 2u : 0u));
    uint32_t r = send(board, m);
    SetBrdEnv_Common(board, BOARD_ENV_ONLINE);
    return r;
}

uint32_t DeleteLoadEntry(int board, const uint32_t programId[2])
{
    MBOX_CMD m;
    zero(m, MBX_DEL_LD_ENTRY);
    // Byte 4 is always 1. A null programId sends a zero id.
    bytes(m)[4] = 1;
    if (programId) {
        mbox_put_u32(&m, 8, programId[0]);
        mbox_put_u32(&m, 12, programId[1]);
    }
    return send(board, m);
}

uint32_t ReadUla(int board, uint32_t out[2])
{
    MBOX_CMD m;
    zero(m, MBX_ULA);
    // Both ULA functions put ULA_ACCESS_WORD at byte 4; the read takes the two reply words at
    // bytes 8 and 12.
    mbox_put_u32(&m, 4, ULA_ACCESS_WORD);
    uint32_t r = send(board, m);
    if (r == 0 && out) {
        out[0] = mbox_u32(&m, 8);
        out[1] = mbox_u32(&m, 12);
    }
    return r;
}

uint32_t WriteUla(int board, const uint32_t words[2])
{
    MBOX_CMD m;
    zero(m, MBX_ULA);
    mbox_put_u32(&m, 4, ULA_ACCESS_WORD);
    if (words) {
        mbox_put_u32(&m, 8, words[0]);
        mbox_put_u32(&m, 12, words[1]);
    }
    // Failures are recorded, but IssueMbox1's raw code is returned instead of MBOX_FAILED.
    uint32_t r = IssueMbox1(board, &m, 8, 44);
    if (r != 0)
        record_failure(m);
    return r;
}

uint32_t ReadJedecID(int board)
{
    uint8_t w[4] = {0, 0, 0, 0};
    // Dumps one word and answers it; on failure the dump's code is answered instead.
    uint32_t r = DumpMemory(board, w, JEDEC_ID_ADDRESS, 1);
    if (r != 0)
        return r;
    return mbox_u32(w, 0);
}

uint32_t GetMaxSramSize(int board, uint32_t *first, uint32_t *second)
{
    uint8_t buf[8] = {};
    // Two words are dumped; either output pointer may be null to skip it.
    uint32_t r = DumpMemory(board, buf, SRAM_SIZE_ADDRESS, 2);
    if (r != 0)
        return r;
    if (first)
        *first = mbox_u32(buf, 0);
    if (second)
        *second = mbox_u32(buf, 4);
    return 0;
}

uint32_t ReadFlashIEEEAddress(int board, uint8_t *buf)
{
    // Reads config region 16 for kIeeeBytes / 4 = 2 words into buf. The count actually read is
    // discarded, and DumpConfigurationData's result is returned as is.
    uint32_t read = 0;
    return static_cast<uint32_t>(
        DumpConfigurationData(board, buf, static_cast<int>(kIeeeRegion), kIeeeBytes / 4, 0, &read));
}

uint32_t DoUpdateConfig4(int board, int region, uint8_t *data, uint32_t length)
{
    uint32_t response = 0;
    int r = KPL_IssueUpdateCfgMBox(board, kUpdateCfgWrite, region, length, data, &response);
    // Only a result of 2 is examined further; any other result, success included, is returned
    // directly.
    if (r != 2)
        return static_cast<uint32_t>(r);
    // When the low 16 bits of the response info equal kRegionMustRecreate, the region is recreated
    // with length 0 and the write is tried once more, and that result is final. Any other response
    // after a 2 is logged and 2 is returned.
    if ((response & 0xFFFF) == kRegionMustRecreate) {
        QBprintf("Re-initialize this config region %d\n", region);
        r = KPL_IssueUpdateCfgMBox(board, kUpdateCfgRecreate, region, 0, data, &response);
        if (r != 0) {
            QBprintf("Re-initialize region fails Status %x Rsp_info %x\n", r, response);
            return static_cast<uint32_t>(r);
        }
        return static_cast<uint32_t>(KPL_IssueUpdateCfgMBox(board, kUpdateCfgWrite, region, length, data, &response));
    }
    QBprintf("Return %x RspInfo %x\n", r, response);
    return 2;
}

namespace {

// The embedded FFV name command; answers the library's result, the reply
// over the buffer.
int issue_ffv(int board, uint8_t *buf, bool write, const char *name)
{
    // buf must hold MBOX_CMD_SIZE bytes. It carries the request and, after the call, the reply, so
    // the status at cmd[4] and cmd[5] and the lengths at cmd offsets 8 and 12 are read from the
    // same place.
    std::memset(buf, 0, MBOX_CMD_SIZE);
    buf[1] = MBX_SLI_CONFIG;
    buf[4] = 1;
    mbox_put_u32(buf, 8, SLI_CONFIG_EMBEDDED_SIZE);
    uint8_t *cmd = buf + SLI_CONFIG_PAYLOAD_OFFSET;
    cmd[0] = OPCODE_VENDOR_MANAGE_FFV;
    cmd[1] = SUBSYSTEM_VENDOR;
    mbox_put_u32(cmd, 8, kFfvRequestLength);
    _MANAGE_FFV_PARAMS p;
    std::memset(&p, 0, sizeof p);
    p.wr = write ? 1 : 0;
    if (write && name) {
        // The name is cut at FFV_NAME_LENGTH characters; ffv_length records that count, and the
        // rest of ffv_string stays zero from the memset.
        size_t n = strnlen(name, FFV_NAME_LENGTH);
        p.ffv_length = static_cast<uint8_t>(n);
        std::memcpy(p.ffv_string, name, n);
    }
    std::memcpy(cmd + IOCTL_HEADER_SIZE, &p, sizeof p);
    QBprintf("pSubCmd->opCode           = %X\n", cmd[0]);
    QBprintf("pSubCmd->subsystem        = %X\n", cmd[1]);
    QBprintf("pSubCmd->request_length   = %X\n", mbox_u32(cmd, 8));
    QBprintf("pSubCmd->wr               = %X\n", p.wr);
    QBprintf("pSubCmd->ffv_length       = %X\n", p.ffv_length);
    int r = KPL_IssueMboxWithRetryV2(board, buf, static_cast<int>(MBOX_SLI4_BYTES / 4), 1, MBOX_WAIT);
    QBprintf("KPL_IssueMboxWithRetryV2 = %d\n", r);
    QBprintf("pSubCmd->status           = %X\n", cmd[4]);
    QBprintf("pSubCmd->additional_status= %X\n", cmd[5]);
    QBprintf("pSubCmd->response_length  = %X\n", mbox_u32(cmd, 8));
    QBprintf("pSubCmd->actual_length    = %X\n", mbox_u32(cmd, 12));
    return r;
}

// Both FFV functions treat a reply whose actual length exceeds its response length as failed.
bool reply_lengths_bad(const uint8_t *cmd)
{
    uint32_t response = mbox_u32(cmd, 8);
    uint32_t actual = mbox_u32(cmd, 12);
    if (actual > response) {
        QBprintf("actualLength (%d) > responseLength (%d)\n", actual, response);
        return true;
    }
    return false;
}

} // namespace

uint32_t VendorManageFFV_Read(int board, char *dst)
{
    if (!IsIssueMboxV2ExtSupported(board)) {
        QBprintf("Extended mode not supported!\n");
        return FFV_READ_FAILED;
    }
    uint8_t buf[MBOX_CMD_SIZE];
    int r = issue_ffv(board, buf, false, nullptr);
    const uint8_t *cmd = buf + SLI_CONFIG_PAYLOAD_OFFSET;
    // The read succeeds on a zero library result with consistent lengths; unlike the write, it
    // does not require the status byte cmd[4] to be zero.
    if (r != 0 || reply_lengths_bad(cmd))
        return FFV_READ_FAILED;
    if (dst)
        std::memcpy(dst, cmd + IOCTL_HEADER_SIZE + offsetof(_MANAGE_FFV_PARAMS, ffv_string), FFV_NAME_LENGTH);
    return 0;
}

uint32_t VendorManageFFV_Write(int board, const char *name)
{
    if (!IsIssueMboxV2ExtSupported(board)) {
        QBprintf("Extended mode not supported!\n");
        return FFV_WRITE_FAILED;
    }
    uint8_t buf[MBOX_CMD_SIZE];
    int r = issue_ffv(board, buf, true, name);
    const uint8_t *cmd = buf + SLI_CONFIG_PAYLOAD_OFFSET;
    if (r != 0 || reply_lengths_bad(cmd) || cmd[4] != 0)
        return FFV_WRITE_FAILED;
    return 0;
}

namespace {

// The controller block of a converged entry, or null.
const _CB_Arcwright *controller_of(int index)
{
    // Null when the adapter does not exist, the controller table is absent, or the adapter's
    // controllerIndex is not below gAwCount.
    if (!AdapterExists4V2(static_cast<uint32_t>(index)) || !gCB_Arcwright)
        return nullptr;
    uint32_t c = gAdapters[index].controllerIndex;
    return c < gAwCount ? &gCB_Arcwright[c] : nullptr;
}

} // namespace

uint32_t VendorManageFFV_ReadViaVEXO(int index, char *dst)
{
    if (gVEXO == 0)
        return CONVERGED_LIBRARY_NOT_OPEN;
    const _CB_Arcwright *cb = controller_of(index);
    // A stored name equal to kNotAvailable is treated as no FFV support, the same as a missing
    // controller.
    if (!cb || std::strncmp(cb->properties.FFVName, kNotAvailable, sizeof cb->properties.FFVName) == 0)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    if (dst)
        std::memcpy(dst, cb->properties.FFVName, FFV_NAME_LENGTH);
    return 0;
}

uint32_t VendorManageFFV_WriteViaVEXO(int index, const char *name)
{
    if (gVEXO == 0)
        return CONVERGED_LIBRARY_NOT_OPEN;
    const _CB_Arcwright *cb = controller_of(index);
    if (!cb)
        return RM_STATUS_ERROR_NOT_SUPPORTED;
    char buffer[kFfvWriteBuffer];
    // At most FFV_NAME_LENGTH bytes of the name go into a zeroed kFfvWriteBuffer-byte buffer, so
    // MAL_SetFFVName always receives the full zero-padded buffer.
    std::memset(buffer, 0, sizeof buffer);
    if (name)
        std::memcpy(buffer, name, strnlen(name, FFV_NAME_LENGTH));
    return static_cast<uint32_t>(MAL_SetFFVName(cb->tag, buffer));
}

uint32_t InitializeEmbertip(int board)
{
    // Writes kEmbertipInitValue and then 0 to control register 12 with the board offline. The
    // first failing write stops with EMBERTIP_INIT_FAILED. Nothing here sets the environment back
    // online.
    SetBrdEnv_Common(board, BOARD_ENV_OFFLINE);
    uint32_t v = kEmbertipInitValue;
    if (WriteCtlReg1(board, &v, kEmbertipRegister) != 0)
        return EMBERTIP_INIT_FAILED;
    v = 0;
    if (WriteCtlReg1(board, &v, kEmbertipRegister) != 0)
        return EMBERTIP_INIT_FAILED;
    return 0;
}

uint32_t GetAdapterState(int board)
{
    (void)board;
    // Answers 0 for every board.
    return 0;
}

int isOrvaneBlade(int index)
{
    // Arcwright and VarrowFC adapters, and indices that AdapterExists4 rejects, answer 0. For the
    // rest, the four PCI ids are tried against five blade predicates, and any match answers 1.
    if (isHBATypeArcwright(index) || isVarrowFC(index) || !AdapterExists4(static_cast<uint32_t>(index)))
        return 0;
    const _Adapter &a = gAdapters[index];
    const int32_t d = a.deviceId, v = a.vendorId, sd = a.subDeviceId, sv = a.subVendorId;
    return (isOskaraBladeBoard(d, v, sd, sv) || isOskaraStagmereBladeBoard(d, v, sd, sv) ||
            isKeddBladeBoard(d, v, sd, sv) || isSolvaneBladeBoard(d, v, sd, sv) || isWyndelBladeBoard(d, v, sd, sv))
               ? 1
               : 0;
}
