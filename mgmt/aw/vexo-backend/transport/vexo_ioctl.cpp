/*
 * Builds and sends the back end's firmware management commands, one entry point per command. Most
 * go through send_command: it checks the payload against the 16-bit command size and sets the
 * shared vexo_glob.ioctl_version to 1 around version-1 commands. It then hands the record to
 * vexo_mailbox_cmd_answered as both request and answer, and size_query does the same for length
 * probes. Flash writes are cut into chunks by upgrade_flash, in a private buffer or in a command
 * area from vexo_new_command_area. The flash report, component and personality commands issue the
 * request directly and read the response header from the start of their buffer.
 */
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"

#include <cstring>

#include "mgmt/aw/vexo-backend/transport/command_area.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/transport/vexo_mailbox.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// Opcodes, subsystems and sizes of the commands with their own shape.
const uint8_t SUB_COMMON = 1;
const uint8_t SUB_ISCSI_NETWORK = 2;
const uint8_t SUB_ISCSI_INITIATOR = 6;
// Bytes of a flash record before its data buffer; payloads below add it to the data length.
const uint32_t FLASHROM_FIXED_SIZE = 20;
// The part of a flash record that the component-details query sends and gets back.
const uint32_t FLASH_REPORT_SIZE = 24;
// Payload of each flash write command: the fixed part followed by room for one full chunk,
// whatever that chunk's data_buffer_size says.
const uint32_t FLASH_WRITE_PAYLOAD = FLASHROM_FIXED_SIZE + VEXO_FLASH_CHUNK;

// One command of the common shape: the record travels as the payload, the
// answer is copied back into it; `response_length`, when given, gets the
// answer's response length when the firmware answered status 0, else 0.
VEXO_status_t send_command(int aw_port_number, uint8_t opcode, uint8_t subsystem, void *record, uint64_t payload,
                           uint8_t direction, uint32_t domainId, uint32_t phba_port, int driver_type, bool version1,
                           uint32_t *response_length = nullptr)
{
    // The length is zeroed first so that every early return leaves it 0. UINT16_MAX minus the
    // header is the largest payload, since a longer one would wrap the 16-bit total passed below.
    if (response_length)
        *response_length = 0;
    // Header and payload travel in one buffer of a 16-bit size.
    if (payload > UINT16_MAX - IOCTL_HEADER_SIZE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:payload of %llu bytes for opcode 0x%x is too long\n", __func__,
               static_cast<unsigned long long>(payload), opcode);
        return VEXO_STATUS_FAILURE;
    }
    // ioctl_version is set to 1 for this one call and put back to 0 after it whatever the result,
    // so the next command goes out at version 0 unless it asks again.
    if (version1)
        vexo_glob.ioctl_version = 1;
    // Payload and total size are passed apart: a 540-byte record gives a total of 540 +
    // IOCTL_HEADER_SIZE. Only the low byte of domainId and phba_port is kept, so 0x102 travels as
    // 2.
    VEXO_status_t st = vexo_mailbox_cmd_answered(aw_port_number, opcode, subsystem, static_cast<uint32_t>(payload),
                                                 static_cast<uint16_t>(payload + IOCTL_HEADER_SIZE), record, direction,
                                                 static_cast<uint8_t>(domainId & 0xFF),
                                                 static_cast<uint8_t>(phba_port & 0xFF), driver_type, response_length);
    if (version1)
        vexo_glob.ioctl_version = 0;
    return st;
}

// A size query: status 4 counts as success and gives the full length.
VEXO_status_t size_query(int aw_port_number, uint8_t opcode, uint8_t subsystem, void *record, uint16_t payload,
                         uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The sum is narrowed to 16 bits with no length check here; the callers below pass fixed
    // payloads between 12 and 1284 bytes.
    return VEXO_get_mailbox_cmd_size(aw_port_number, opcode, subsystem, payload,
                                     static_cast<uint16_t>(payload + IOCTL_HEADER_SIZE), record, pPageLength, domainId,
                                     phba_port, driver_type);
}

// The device handle of a directly issued command.
os_handle_t direct_handle(int aw_port_number, int driver_type)
{
    // aw_port_number counts from 1, so port 1 uses os_handles[0], and it is checked with
    // vexo_valid_port_number before indexing. NIC commands take the first NIC handle whatever the
    // port, and other driver types get handle 0.
    if (driver_type == VEXO_DRIVER_ISCSI && vexo_valid_port_number(aw_port_number))
        return vexo_glob.iscsi.os_handles[aw_port_number - 1];
    if (driver_type == VEXO_DRIVER_NIC)
        return vexo_glob.nic.os_handles[0];
    return 0;
}

// A personality command issued in the caller's command buffer.
VEXO_status_t personality_command(const char *caller, int aw_port_number, void *cmd, uint8_t opcode, uint32_t length,
                                  uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // cmd must leave room at its start for the response header, which is read back from the same
    // buffer after the call.
    if (!cmd)
        return VEXO_STATUS_FAILURE;
    // The caller's buffer is issued as is on the device handle, not through the mailbox helpers; a
    // transport failure gives plain failure without the buffer being read.
    if (VEXO_IssueIOCTL(direct_handle(aw_port_number, driver_type), opcode, SUB_COMMON, length, cmd,
                        static_cast<uint8_t>(domainId & 0xFF), static_cast<uint8_t>(phba_port & 0xFF),
                        static_cast<uint32_t>(driver_type), aw_port_number) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // memcpy takes the header out of the byte buffer without relying on its alignment.
    IOCTL_RESPONSE_HEADER rsp;
    std::memcpy(&rsp, cmd, sizeof rsp);
    if (rsp.status == 0)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n",
           caller, opcode, SUB_COMMON, rsp.status);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Actual response length = %d\n", caller,
           static_cast<int>(rsp.actual_response_length));
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Additional status = 0x%x\n", caller,
           static_cast<unsigned>(rsp.additional_status));
    // A non-zero firmware status is logged, and the status, additional status and opcode then
    // choose the result through VexoStatusFromIOCTLResponse.
    return VexoStatusFromIOCTLResponse(rsp.status, rsp.additional_status, opcode);
}

} // namespace

int ioctl_get_flash_component_details(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId,
                                      uint32_t phba_port, int driver_type)
{
    if (!record)
        return 1;
    // The buffer holds the request header followed by the 24-byte report part of record, zeroed
    // first so the header starts clean.
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(IOCTL_HEADER_SIZE + FLASH_REPORT_SIZE));
    if (!buf)
        return 1;
    std::memset(buf, 0, IOCTL_HEADER_SIZE + FLASH_REPORT_SIZE);
    std::memcpy(buf + IOCTL_HEADER_SIZE, record, FLASH_REPORT_SIZE);
    // Opcode 6 on the common subsystem, issued directly; only FLASH_REPORT_SIZE bytes of the
    // record travel, not its data buffer.
    if (VEXO_IssueIOCTL(direct_handle(aw_port_number, driver_type), 6, SUB_COMMON, FLASH_REPORT_SIZE, buf,
                        static_cast<uint8_t>(domainId & 0xFF), static_cast<uint8_t>(phba_port & 0xFF),
                        static_cast<uint32_t>(driver_type), aw_port_number) != VEXO_STATUS_SUCCESS) {
        // Not answered: the buffer still holds the request.
        vexo_dfree(buf);
        return 1;
    }
    IOCTL_RESPONSE_HEADER rsp;
    std::memcpy(&rsp, buf, sizeof rsp);
    // The answer is copied back only on status 0; after an error, record keeps what the caller
    // sent.
    if (rsp.status == 0)
        std::memcpy(record, buf + IOCTL_HEADER_SIZE, FLASH_REPORT_SIZE);
    else
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Error in Writing ROM. status = %d and Addstatus = %d\n", __func__,
               rsp.status, static_cast<int>(rsp.additional_status));
    vexo_dfree(buf);
    // Returns the raw firmware status, 0 on success, not a back-end status.
    return rsp.status;
}

VEXO_status_t ioctl_get_flash_dump(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    if (!record)
        return VEXO_STATUS_FAILURE;
    // The payload is the fixed 20 bytes plus data_buffer_size, summed in 64 bits so that a size
    // near the 32-bit limit fails send_command's length check instead of wrapping: 4096 data bytes
    // give a payload of 4116.
    return send_command(aw_port_number, 6, SUB_COMMON, record, uint64_t(record->data_buffer_size) + FLASHROM_FIXED_SIZE,
                        VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_NIC, false);
}

namespace
{

// The chunked write of a flash record: its 20 fixed bytes from `fixed`, its
// data_buffer_size bytes from `data`, sent from `buf` (a command area when
// `capacity` is one).
VEXO_status_t upgrade_flash(int aw_port_number, const FLASHROM_PARAMS *fixed, const uint8_t *data, uint8_t *buf,
                            uint32_t capacity, uint32_t domainId, uint32_t phba_port, int driver_type,
                            uint8_t offset_supported)
{
    // Log lines name the public entry point for both callers of this helper.
    const char *const caller = "ioctl_upgrade_flash";
    // Each record starts from a zeroed command: a short last chunk goes out
    // with what the earlier chunks of this record left behind it.
    std::memset(buf, 0, IOCTL_HEADER_SIZE + FLASH_WRITE_PAYLOAD);
    std::memcpy(buf + IOCTL_HEADER_SIZE, fixed, FLASHROM_FIXED_SIZE);
    FLASHROM_PARAMS *chunk = reinterpret_cast<FLASHROM_PARAMS *>(buf + IOCTL_HEADER_SIZE);
    // NIC writes use the first NIC handle; any other driver type goes through the iSCSI handle of
    // aw_port_number, while driver_type itself still travels with the command.
    os_handle_t handle =
        driver_type == VEXO_DRIVER_NIC ? vexo_glob.nic.os_handles[0] : direct_handle(aw_port_number, VEXO_DRIVER_ISCSI);
    // total and op_type come from the caller's record, not from chunk, whose data_buffer_size is
    // rewritten for every chunk.
    const uint32_t total = fixed->data_buffer_size;
    const uint32_t op_type = fixed->op_type;
    uint32_t offset = fixed->offset;
    uint32_t sent = 0;
    IOCTL_RESPONSE_HEADER rsp;
    std::memset(&rsp, 0, sizeof rsp);
    // A record of 2 * VEXO_FLASH_CHUNK + 100 bytes goes out as three commands carrying
    // VEXO_FLASH_CHUNK, VEXO_FLASH_CHUNK and 100 data bytes; a record with no data sends nothing
    // and reports success.
    while (sent < total) {
        uint32_t n = total - sent < VEXO_FLASH_CHUNK ? total - sent : VEXO_FLASH_CHUNK;
        std::memcpy(chunk->data_buffer, data + sent, n);
        chunk->data_buffer_size = n;
        // Every chunk is marked as a save, and the one that reaches total is switched to
        // FLASHROM_OPER_FLASH just below.
        chunk->op_code = FLASHROM_OPER_SAVE;
        chunk->op_type = op_type;
        // Without offset support, each chunk keeps the offset copied from fixed.
        if (offset_supported) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:offset = %x\n", caller, offset);
            chunk->offset = offset;
        }
        if (sent + n == total)
            chunk->op_code = FLASHROM_OPER_FLASH;
        VEXO_status_t st = VEXO_IssueIOCTLInArea(handle, 7, SUB_COMMON, FLASH_WRITE_PAYLOAD, buf, capacity,
                                                 static_cast<uint8_t>(domainId & 0xFF),
                                                 static_cast<uint8_t>(phba_port & 0xFF),
                                                 static_cast<uint32_t>(driver_type), aw_port_number);
        // A transport failure returns its own status at once, before any response header is read.
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        std::memcpy(&rsp, buf, sizeof rsp);
        // A firmware error leaves the loop with sent short of total, so the checks after the loop
        // decide the result.
        if (rsp.status != 0)
            break;
        // The next chunk goes out with a fresh request header.
        std::memset(buf, 0, IOCTL_HEADER_SIZE);
        // offset and sent grow together by the chunk length, so each chunk's offset follows on
        // from the previous one.
        offset += n;
        sent += n;
    }
    if (sent >= total)
        return VEXO_STATUS_SUCCESS;
    uint32_t addl = rsp.additional_status;
    // Status 1 with additional status 77 counts as success for a UFI directory write only; other
    // operation types with that answer fall through to the error path.
    if (rsp.status == 1 && addl == 77 && op_type == ENUM_MGMT_FLASHROM_OPTYPE_UFI_DIRECTORY)
        return VEXO_STATUS_SUCCESS;
    // Status 23 maps to the two signature outcomes by additional status 87 or 86; any other pair
    // is logged and the firmware status itself is returned, cast to VEXO_status_t.
    if (rsp.status == 23 && addl == 87)
        return VEXO_STATUS_DIGITAL_SIGNATURE_MISSING;
    if (rsp.status == 23 && addl == 86)
        return VEXO_STATUS_INVALID_DIGITAL_SIGNATURE;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Error in Writing ROM. status = %d and Addstatus = %d\n", caller,
           rsp.status, static_cast<int>(addl));
    return static_cast<VEXO_status_t>(rsp.status);
}

} // namespace

uint8_t *vexo_new_command_area()
{
    // The area comes zeroed from vexo_dmalloc; ioctl_upgrade_flash_data and
    // ioctl_get_flash_dump_in_area take it as a buffer of VEXO_COMMAND_AREA_SIZE bytes.
    uint8_t *area = static_cast<uint8_t *>(vexo_dmalloc(VEXO_COMMAND_AREA_SIZE));
    if (area)
        std::memset(area, 0, VEXO_COMMAND_AREA_SIZE);
    return area;
}

VEXO_status_t ioctl_upgrade_flash(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                  int driver_type, uint8_t offset_supported)
{
    if (!record)
        return VEXO_STATUS_FAILURE;
    // The private buffer is one header plus one write payload, exactly what each chunk command
    // uses.
    const uint32_t size = IOCTL_HEADER_SIZE + FLASH_WRITE_PAYLOAD;
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(size));
    if (!buf) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ERROR: Unable to allocate memory for the FlashROM command.\n",
               __func__);
        return VEXO_STATUS_FAILURE;
    }
    // The data is read from the record's own data_buffer, data_buffer_size bytes cut into chunks;
    // the buffer is freed on each outcome.
    VEXO_status_t st = upgrade_flash(aw_port_number, record, record->data_buffer, buf, size, domainId, phba_port,
                                     driver_type, offset_supported);
    vexo_dfree(buf);
    return st;
}

VEXO_status_t ioctl_upgrade_flash_data(int aw_port_number, const FLASHROM_PARAMS *fixed, const uint8_t *data,
                                       uint8_t *area, uint32_t domainId, uint32_t phba_port, int driver_type,
                                       uint8_t offset_supported)
{
    // data may be null only for a record with no data; area is taken to hold
    // VEXO_COMMAND_AREA_SIZE bytes.
    if (!fixed || !area || (!data && fixed->data_buffer_size != 0))
        return VEXO_STATUS_FAILURE;
    return upgrade_flash(aw_port_number, fixed, data, area, VEXO_COMMAND_AREA_SIZE, domainId, phba_port, driver_type,
                         offset_supported);
}

VEXO_status_t ioctl_get_flash_dump_in_area(int aw_port_number, uint8_t *area, uint32_t offset, uint32_t length,
                                           uint32_t domainId, uint32_t phba_port)
{
    // The steps and log lines of the mailbox command the record form goes
    // through, with the area as its command buffer.
    const char *const caller = "VEXO_prepare_mailbox_cmd";
    // The payload must fit in the area after the header, so length is at most
    // VEXO_COMMAND_AREA_SIZE - IOCTL_HEADER_SIZE - 20.
    const uint32_t payload = FLASHROM_FIXED_SIZE + length;
    if (!area || payload > VEXO_COMMAND_AREA_SIZE - IOCTL_HEADER_SIZE)
        return VEXO_STATUS_FAILURE;
    // The request is built directly in the area, and the response header is read back from its
    // start.
    FLASHROM_PARAMS *p = reinterpret_cast<FLASHROM_PARAMS *>(area + IOCTL_HEADER_SIZE);
    p->op_code = FLASHROM_OPER_REPORT;
    p->op_type = ENUM_MGMT_FLASHROM_OPTYPE_ISM_AND_VECTORS;
    p->offset = offset;
    p->data_buffer_size = length;
    // The first NIC handle is used whatever aw_port_number is; the port number is still passed
    // along.
    const os_handle_t handle = vexo_glob.nic.os_handles[0];
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:oshandle is %d\n", caller, handle);
    if (VEXO_IssueIOCTLInArea(handle, 6, SUB_COMMON, payload, area, VEXO_COMMAND_AREA_SIZE,
                              static_cast<uint8_t>(domainId & 0xFF), static_cast<uint8_t>(phba_port & 0xFF),
                              VEXO_DRIVER_NIC, aw_port_number) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    IOCTL_RESPONSE_HEADER rsp;
    std::memcpy(&rsp, area, sizeof rsp);
    if (rsp.status == 0)
        return VEXO_STATUS_SUCCESS;
    uint32_t addl = rsp.additional_status;
    // Additional status 23 still maps to an error but skips the three log lines.
    if (addl != 23) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
               "%s:The IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n", caller, 6, SUB_COMMON,
               rsp.status);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:actual response length is %d\n", caller,
               static_cast<int>(rsp.actual_response_length));
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:additional status is:0x%x\n", caller, addl);
    }
    return VexoStatusFromIOCTLResponse(rsp.status, addl, 6);
}

VEXO_status_t ioctl_common_get_flow_control(int aw_port_number, IOCTL_COMMON_GET_FLOW_CONTROL *record,
                                            uint32_t domainId, uint32_t phba_port, int driver_type)
{
    if (!record)
        return VEXO_STATUS_FAILURE;
    // Only the params member travels, so the payload is its size and not the whole record's.
    return send_command(aw_port_number, 37, SUB_COMMON, &record->params, sizeof record->params, VEXO_DIR_READ, domainId,
                        phba_port, driver_type, false);
}

VEXO_status_t ioctl_mgmt_flow_control(int aw_port_number, IOCTL_COMMON_MANAGE_FLOW_CONTROL *record, uint32_t domainId,
                                      uint32_t phba_port)
{
    if (!record)
        return VEXO_STATUS_FAILURE;
    // params is the payload with its own size; opcode 205 goes to the NIC driver whatever the
    // port.
    return send_command(aw_port_number, 205, SUB_COMMON, record->params, sizeof record->params, VEXO_DIR_READ, domainId,
                        phba_port, VEXO_DRIVER_NIC, false);
}

VEXO_status_t ioctl_retrieve_fat(int aw_port_number, IOCTL_COMMON_MANAGE_FAT_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int chip)
{
    if (!record)
        return VEXO_STATUS_FAILURE;
    // The payload is the 20-byte request plus read_log_length bytes of log, summed in 64 bits so
    // that an oversize length fails the 16-bit check: 1000 log bytes give 1020.
    return send_command(aw_port_number, 68, SUB_COMMON, record, uint64_t(record->request.read_log_length) + 20,
                        VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_config_sign(int aw_port_number, IOCTL_COMMON_GET_CONFIG_SIGNATURE_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int chip)
{
    // A chip whose protocol is NIC doesn't take this command: success comes back at once and
    // record is left untouched.
    if (get_the_protocol(chip) == VEXO_DRIVER_NIC)
        return VEXO_STATUS_SUCCESS;
    return send_command(aw_port_number, 78, SUB_COMMON, record, 132, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_set_config_sign(int aw_port_number, IOCTL_COMMON_SET_CONFIG_SIGNATURE_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int chip)
{
    int protocol = get_the_protocol(chip);
    if (protocol == VEXO_DRIVER_NIC)
        return VEXO_STATUS_SUCCESS;
    // Only the iSCSI protocol sends the 132-byte write; any other protocol but NIC fails.
    if (protocol != VEXO_DRIVER_ISCSI)
        return VEXO_STATUS_FAILURE;
    return send_command(aw_port_number, 79, SUB_COMMON, record, 132, VEXO_DIR_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_macaddress_list(int aw_port_number, NTWK_GET_MAC_LIST_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type, int pf_num)
{
    // pf_number is pf_num + 1 for this one command (pf_num 0 travels as 1) and is reset to 0 after
    // it, whatever the result.
    vexo_glob.pf_number = static_cast<int8_t>(pf_num + 1);
    VEXO_status_t st = send_command(aw_port_number, 147, SUB_COMMON, record, 532, VEXO_DIR_READ, domainId, phba_port,
                                    driver_type, false);
    vexo_glob.pf_number = 0;
    return st;
}

VEXO_status_t ioctl_get_available_personalities(int aw_port_number, IOCTL_COMMON_GET_AVAILABLE_PERSONALITIES *cmd,
                                                uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 113 with a fixed length of 512, so cmd must hold at least 512 bytes.
    return personality_command(__func__, aw_port_number, cmd, 113, 512, domainId, phba_port, driver_type);
}

VEXO_status_t ioctl_get_configured_personality(int aw_port_number, IOCTL_COMMON_GET_CONFIGURED_PERSONALITY *cmd,
                                               uint16_t RequestSize, uint32_t domainId, uint32_t phba_port,
                                               int driver_type)
{
    // Opcode 114 with the length given by the caller in RequestSize.
    return personality_command(__func__, aw_port_number, cmd, 114, RequestSize, domainId, phba_port, driver_type);
}

VEXO_status_t ioctl_clear_event_log(int aw_port_number, uint32_t domainId, uint32_t phba_port, int chip)
{
    // The payload is 16 zero bytes; the answer is copied back into this local array and dropped.
    uint8_t zeros[16] = {};
    return send_command(aw_port_number, 62, SUB_ISCSI_NETWORK, zeros, sizeof zeros, VEXO_DIR_WRITE, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_plogintgtidbuffersize(int aw_port_number, uint16_t *pPageLength, uint32_t domainId,
                                              uint32_t phba_port)
{
    // A size probe with no record: only the 40-byte payload length and the out-parameter for the
    // page length are given.
    return size_query(aw_port_number, 60, SUB_ISCSI_INITIATOR, nullptr, 40, pPageLength, domainId, phba_port,
                      VEXO_DRIVER_ISCSI);
}

// ---------------------------------------------------------------------------
// Commands of the common shape, in catalogue order.

VEXO_status_t ioctl_get_mac(int aw_port_number, NTWK_MAC_QUERY_PARAMS *record, uint16_t RequestPacketSize,
                            uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Subsystem literals here match the constants above: 1 is SUB_COMMON, 2 SUB_ISCSI_NETWORK and
    // 6 SUB_ISCSI_INITIATOR. Where RequestPacketSize is taken, it is the payload, and the record
    // must hold that many bytes because the answer is copied back into it.
    return send_command(aw_port_number, 1, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, false);
}

VEXO_status_t ioctl_get_mac_query(int aw_port_number, NTWK_MAC_QUERY_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // The same opcode 1 as ioctl_get_mac, with the payload fixed at 72 bytes.
    return send_command(aw_port_number, 1, 1, record, 72, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_mac(int aw_port_number, NTWK_MAC_SET_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    // The 12-byte write goes to the NIC driver whatever the port.
    return send_command(aw_port_number, 2, 1, record, 12, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_NIC, false);
}

VEXO_status_t ioctl_get_NIC_link_params(int aw_port_number, LINK_STATUS_QUERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type)
{
    // The 12-byte link query at version 0; ioctl_get_link_status_v1 sends the same opcode at
    // version 1.
    return send_command(aw_port_number, 5, 1, record, 12, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_link_status_v1(int aw_port_number, LINK_STATUS_QUERY_PARAMS_V1 *record, uint32_t domainId,
                                       uint32_t phba_port, int driver_type)
{
    // Same opcode and payload as ioctl_get_NIC_link_params, with ioctl_version raised for the
    // call.
    return send_command(aw_port_number, 5, 1, record, 12, VEXO_DIR_READ, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_erase_ROM(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                              int driver_type)
{
    // Only the 20 fixed bytes of the flash record go out, without its data buffer.
    return send_command(aw_port_number, 7, 1, record, 20, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_qos_get(int aw_port_number, GET_QOS_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                            int driver_type)
{
    // Opcode 27 with 32 bytes; the matching set below is opcode 28 with 36.
    return send_command(aw_port_number, 27, 1, record, 32, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_qos_set(int aw_port_number, SET_QOS_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                            int driver_type)
{
    return send_command(aw_port_number, 28, 1, record, 36, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_fetch_controller_attribs(int aw_port_number, MGMT_CONTROLLER_ATTRIBUTES *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type)
{
    // For callers that don't need to know whether the answer was complete.
    return ioctl_fetch_controller_attribs(aw_port_number, record, domainId, phba_port, driver_type, nullptr);
}

VEXO_status_t ioctl_fetch_controller_attribs(int aw_port_number, MGMT_CONTROLLER_ATTRIBUTES *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type, bool *whole)
{
    // answered stays 0 on any failure, so *whole is false whenever the command failed.
    uint32_t answered = 0;
    VEXO_status_t st =
        send_command(aw_port_number, 32, 1, record, 540, VEXO_DIR_READ, domainId, phba_port, driver_type, false,
                     &answered);
    // A short answer leaves the rest of the record zero, which reads as
    // values (an empty serial, bus 0): only the firmware's length tells.
    if (whole)
        *whole = answered >= sizeof *record;
    return st;
}

VEXO_status_t ioctl_enable_disable_domains(int aw_port_number, ENABLE_DISABLE_DOMAINS_PARAMS *record, uint32_t domainId,
                                           uint32_t phba_port)
{
    // Goes to the iSCSI driver whatever the port, with a 4-byte record.
    return send_command(aw_port_number, 43, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_domain(int aw_port_number, GET_DOMAIN_CONFIG_PARAMS *record, uint32_t domainId,
                               uint32_t phba_port)
{
    // The 4-byte domain read on opcode 44, also sent to the iSCSI driver.
    return send_command(aw_port_number, 44, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_set_port_speed(int aw_port_number, SET_LINK_SPEED_PARAMS_V1 *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type)
{
    // The 8-byte speed record goes out at version 1.
    return send_command(aw_port_number, 57, 1, record, 8, VEXO_DIR_WRITE, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_get_fw_config(int aw_port_number, AW_FW_CFG *record, uint32_t domainId, uint32_t phba_port,
                                  int driver_type)
{
    // A 156-byte configuration read, answered into record.
    return send_command(aw_port_number, 58, 1, record, 156, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_port_state(int aw_port_number, IOCTL_COMMON_ENABLE_DISABLE_PORT_PARAMS *record,
                                   uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 62 on subsystem 1 at version 0; opcode 62 on subsystem 2 is the event-log clear
    // above, a different command.
    return send_command(aw_port_number, 62, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_varrow_set_port_state(int aw_port_number, VARROW_IOCTL_COMMON_SET_PORT_STATUS_PARAMS *record,
                                          uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The version-1 twin of ioctl_set_port_state, with the same 4-byte payload.
    return send_command(aw_port_number, 62, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_get_vnic_function_stats(int aw_port_number,
                                            IOCTL_COMMON_GET_PHYSICAL_FUNCTION_CONFIG_PARAMS *record, uint32_t domainId,
                                            uint32_t phba_port, int driver_type)
{
    // A 24-byte read on opcode 64.
    return send_command(aw_port_number, 64, 1, record, 24, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_boot_config(int aw_port_number, IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // Get and set share the 8-byte size on opcodes 66 and 67, differing only in direction.
    return send_command(aw_port_number, 66, 1, record, 8, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_boot_config(int aw_port_number, IOCTL_COMMON_SET_BOOT_CONFIG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // The write half of the boot-config pair, opcode 67.
    return send_command(aw_port_number, 67, 1, record, 8, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_clear_fat(int aw_port_number, IOCTL_COMMON_MANAGE_FAT_PARAMS *record, uint32_t domainId,
                              uint32_t phba_port, int chip)
{
    // Opcode 68 is shared with ioctl_retrieve_fat; this form sends only the 20-byte request, as a
    // write, with no log bytes.
    return send_command(aw_port_number, 68, 1, record, 20, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_set_beacon_state(int aw_port_number, IOCTL_COMMON_ENABLE_DISABLE_BEACON_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Beacon state is 4 bytes, set on opcode 69 and read on 70.
    return send_command(aw_port_number, 69, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_beacon_state(int aw_port_number, IOCTL_COMMON_GET_BEACON_STATE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The read half of the beacon pair.
    return send_command(aw_port_number, 70, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_port_state(int aw_port_number, IOCTL_COMMON_GET_PORT_STATUS_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type)
{
    // Port status read at version 0; the VARROW form below sends opcode 71 at version 1.
    return send_command(aw_port_number, 71, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_varrow_get_port_state(int aw_port_number, VARROW_IOCTL_COMMON_GET_PORT_STATUS_PARAMS *record,
                                          uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Version-1 twin of ioctl_get_port_state.
    return send_command(aw_port_number, 71, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_read_pci_conf(int aw_port_number, IOCTL_COMMON_READ_PCI_CONFIG_SPACE_PARAMS *record,
                                  uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // A 264-byte configuration-space read; the transceiver reads below use the same size on opcode
    // 73.
    return send_command(aw_port_number, 72, 1, record, 264, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_read_trans_recv(int aw_port_number, IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 73, 264 bytes, at version 0.
    return send_command(aw_port_number, 73, 1, record, 264, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_varrow_read_trans_recv(int aw_port_number, VEXO_IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Same opcode, size and version as ioctl_read_trans_recv, for the VEXO record type.
    return send_command(aw_port_number, 73, 1, record, 264, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_oem_params(int aw_port_number, IOCTL_COMMON_GET_OEM_ATTRIBUTES_PARAMS *record,
                                   uint32_t domainId, uint32_t phba_port, int chip)
{
    // The driver type comes from get_the_protocol(chip), as in every wrapper here that takes a
    // chip.
    return send_command(aw_port_number, 76, 1, record, 44, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_get_port_name(int aw_port_number, IOCTL_COMMON_GET_PORT_NAME_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // Port name at version 0; the _v1 form below sends opcode 77 at version 1.
    return send_command(aw_port_number, 77, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_port_name_v1(int aw_port_number, IOCTL_COMMON_GET_PORT_NAME_PARAMS_V1 *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Version-1 twin of ioctl_get_port_name.
    return send_command(aw_port_number, 77, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_get_aw_conf(int aw_port_number, GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *record,
                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // The version-0 configuration read, with a chip-derived driver type.
    return send_command(aw_port_number, 81, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_aw_conf_V1(int aw_port_number, GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 81 at version 1, taking driver_type directly instead of a chip.
    return send_command(aw_port_number, 81, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_set_aw_conf(int aw_port_number, SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *record,
                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // The version-0 configuration write, opcode 82.
    return send_command(aw_port_number, 82, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_set_aw_conf_V1(int aw_port_number, SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 82 at version 1 with the caller's driver_type.
    return send_command(aw_port_number, 82, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_get_pci_func_mapping(int aw_port_number, IOCTL_COMMON_GET_PCI_FUNCTION_MAPPING_PARAMS *record,
                                         uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // A 68-byte read on opcode 83.
    return send_command(aw_port_number, 83, 1, record, 68, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_reset_needed(int aw_port_number, GET_RESET_NEEDED_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int chip)
{
    // A 4-byte read on opcode 84 for the chip's protocol.
    return send_command(aw_port_number, 84, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_get_ncsi_attributes(int aw_port_number, IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS *record,
                                        uint32_t domainId, uint32_t phba_port, int chip)
{
    // A 72-byte read on opcode 86; the write below uses opcode 87 with 32 bytes.
    return send_command(aw_port_number, 86, 1, record, 72, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_set_ncsi_attributes(int aw_port_number, IOCTL_COMMON_SET_NCSI_DYNAMIC_CONFIGURATION_PARAMS *record,
                                        uint32_t domainId, uint32_t phba_port, int chip)
{
    // The 32-byte write half of the pair above.
    return send_command(aw_port_number, 87, 1, record, 32, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_start_management_service(int aw_port_number, IOCTL_HEADER *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type)
{
    // A zero-byte payload, so the command is the header alone.
    return send_command(aw_port_number, 88, 1, record, 0, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_varrow_vpd_data(int aw_port_number, VARROW_COMMON_GET_VPD_DATA_PARAMS_V1 *record,
                                        uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                        int driver_type)
{
    // Opcode 91 at version 1 for the VARROW record; ioctl_get_vpd_data sends it at version 0.
    return send_command(aw_port_number, 91, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_get_vpd_data(int aw_port_number, COMMON_GET_VPD_DATA_PARAMS *record, uint16_t RequestPacketSize,
                                 uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Version-0 form of opcode 91.
    return send_command(aw_port_number, 91, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, false);
}

VEXO_status_t ioctl_get_ari_settings(int aw_port_number, GET_ARI_SETTINGS_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int driver_type)
{
    // ARI settings are 4 bytes, read on opcode 94 and written on 95.
    return send_command(aw_port_number, 94, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_ari_settings(int aw_port_number, SET_ARI_SETTINGS *record, uint32_t domainId,
                                     uint32_t phba_port, int driver_type)
{
    // The write half of the ARI pair.
    return send_command(aw_port_number, 95, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_phy_details(int aw_port_number, GET_PHY_DETAILS_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // A 24-byte read on opcode 102.
    return send_command(aw_port_number, 102, 1, record, 24, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_opg_params(int aw_port_number, GET_OPERATING_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 108 with the caller's payload length.
    return send_command(aw_port_number, 108, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, false);
}

VEXO_status_t ioctl_get_vnic_function_name(int aw_port_number, IOCTL_COMMON_GET_FUNCTION_NAME_INFO_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // A 92-byte read on opcode 120.
    return send_command(aw_port_number, 120, 1, record, 92, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_cnt_additional_attribs(int aw_port_number, GET_CNTL_ADDITIONAL_ATTRIBUTES_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // 612 bytes, the largest fixed payload on subsystem 1 in this file.
    return send_command(aw_port_number, 121, 1, record, 612, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_capabilities(int aw_port_number, IOCTL_COMMON_GET_CAPABILITY_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int chip)
{
    // A 12-byte read on opcode 123.
    return send_command(aw_port_number, 123, 1, record, 12, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_set_switch_type(int aw_port_number, IOCTL_COMMON_SET_SWITCH_TYPE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int chip)
{
    // An 8-byte write on opcode 124.
    return send_command(aw_port_number, 124, 1, record, 8, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_get_extfat_capabilites(int aw_port_number, GET_EXT_FAT_CAPABILITES_PARAMS *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // The read on opcode 125; the set below uses 126, and both take the caller's length.
    return send_command(aw_port_number, 125, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_set_extfat_capabilites(int aw_port_number, SET_EXT_FAT_CAPABILITES_PARAMS *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 126, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_configure_extfat_snapshot(int aw_port_number, ARM_LOG_CREATE_SNAPSHOT_PARAMS *record,
                                              uint32_t domainId, uint32_t phba_port, int chip)
{
    // A 4-byte write on opcode 127.
    return send_command(aw_port_number, 127, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_retrieve_extfat_snapshot(int aw_port_number, EXT_FAT_RETRIEVE_SNAPSHOT_PARAMS *record,
                                             uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                             int chip)
{
    // Opcode 128 with the caller's length, sized to what the snapshot needs.
    return send_command(aw_port_number, 128, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_read_extfat_string_table(int aw_port_number, EXT_FAT_READ_STRING_TABLE *record,
                                             uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                             int chip)
{
    // Opcode 130 with the caller's length.
    return send_command(aw_port_number, 130, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_set_tx_throttel(int aw_port_number, SET_TX_THROTTLE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // Throttle is 4 bytes, set on opcode 132 and read on 133.
    return send_command(aw_port_number, 132, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_tx_throttel(int aw_port_number, GET_TX_THROTTLE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // The read half of the throttle pair.
    return send_command(aw_port_number, 133, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_link_speed(int aw_port_number, GET_LINK_SPEED_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type)
{
    // A 4-byte read on opcode 134.
    return send_command(aw_port_number, 134, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_mac_list(int aw_port_number, NTWK_GET_MAC_LIST_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int driver_type)
{
    // Same opcode 147 and 532 bytes as ioctl_get_macaddress_list, but vexo_glob.pf_number is left
    // as it is.
    return send_command(aw_port_number, 147, 1, record, 532, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_hsw_config(int aw_port_number, GET_HSW_CONFIG_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port)
{
    // Switch configuration is read on 152 (16 bytes) and written on 153 (20 bytes), both to the
    // NIC driver.
    return send_command(aw_port_number, 152, 1, record, 16, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_NIC, false);
}

VEXO_status_t ioctl_set_hsw_config(int aw_port_number, SET_HSW_CONFIG_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 153, 1, record, 20, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_NIC,
                        false);
}

VEXO_status_t ioctl_get_profile_cap(int aw_port_number, GET_PROFILE_CAPACITIES_PARAMS *record,
                                    uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // Profile capacities go out at version 1 with a chip-derived driver type.
    return send_command(aw_port_number, 161, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), true);
}

VEXO_status_t ioctl_get_common_profile_config(int aw_port_number, GET_COMMON_PROFILE_CONFIG_PARAMS *record,
                                              uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                              int chip)
{
    // Opcode 164 at version 0 with a chip-derived driver; ioctl_get_profile_config sends it at
    // version 1 with driver_type.
    return send_command(aw_port_number, 164, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_profile_config(int aw_port_number, GET_PROFILE_CONFIG_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                       int driver_type)
{
    // Version-1 form of opcode 164.
    return send_command(aw_port_number, 164, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_set_common_profile_config(int aw_port_number, SET_COMMON_PROFILE_CONFIG_PARAMS *record,
                                              uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                              int chip)
{
    // Opcode 165 at version 0; ioctl_set_profile_config sends it at version 1.
    return send_command(aw_port_number, 165, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_set_profile_config(int aw_port_number, SET_PROFILE_CONFIG_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                       int driver_type)
{
    // Version-1 form of opcode 165.
    return send_command(aw_port_number, 165, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_get_profile_list(int aw_port_number, GET_PROFILE_LIST_PARAMS *record, uint16_t RequestPacketSize,
                                     uint32_t domainId, uint32_t phba_port, int chip)
{
    // Opcode 166 with the caller's length.
    return send_command(aw_port_number, 166, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_active_profile(int aw_port_number, GET_ACTIVE_PROFILE_PARAMS *record, uint32_t domainId,
                                       uint32_t phba_port, int chip)
{
    // The active profile is 4 bytes, read on opcode 167 and set on 168.
    return send_command(aw_port_number, 167, 1, record, 4, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_set_active_profile(int aw_port_number, SET_ACTIVE_PROFILE_PARAMS *record, uint32_t domainId,
                                       uint32_t phba_port, int chip)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 168, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_set_factory_profile_config(int aw_port_number, SET_FACTORY_PROFILE_CONFIG_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 169 at version 0; the _v1 form below sends it at version 1.
    return send_command(aw_port_number, 169, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_factory_profile_config_v1(int aw_port_number, SET_FACTORY_PROFILE_CONFIG_PARAMS_V1 *record,
                                                  uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Version-1 twin of ioctl_set_factory_profile_config.
    return send_command(aw_port_number, 169, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_common_read_object_v1(int aw_port_number, VARROW_IOCTL_COMMON_READ_OBJECT_PARAMS_V1 *record,
                                          uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                          int driver_type)
{
    // Both object reads send opcode 171 at version 1 and differ only in record type.
    return send_command(aw_port_number, 171, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_common_read_object_version1(int aw_port_number, READ_OBJECT_PARAMS *record,
                                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                                int driver_type)
{
    // Same command as ioctl_common_read_object_v1.
    return send_command(aw_port_number, 171, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_common_write_object_v1(int aw_port_number, VARROW_IOCTL_COMMON_WRITE_OBJECT_PARAMS_V1 *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                           int driver_type)
{
    // Both object writes send opcode 172 at version 1 and differ only in record type.
    return send_command(aw_port_number, 172, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_common_write_object_version1(int aw_port_number, WRITE_OBJECT_PARAMS *record,
                                                 uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                                 int driver_type)
{
    // Same command as ioctl_common_write_object_v1.
    return send_command(aw_port_number, 172, 1, record, RequestPacketSize, VEXO_DIR_WRITE, domainId, phba_port,
                        driver_type, true);
}

VEXO_status_t ioctl_set_features(int aw_port_number, SET_FEATURES_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                 int chip)
{
    // A 16-byte payload on opcode 191.
    return send_command(aw_port_number, 191, 1, record, 16, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_get_link_reconfig(int aw_port_number, GET_RECONFIG_LINK_INFO_PARAMS *record,
                                      uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip)
{
    // Opcode 201 with the caller's length; the set below is a 4-byte write on 202.
    return send_command(aw_port_number, 201, 1, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_set_link_reconfig(int aw_port_number, SET_RECONFIG_LINK_ID_PARAMS *record, uint32_t domainId,
                                      uint32_t phba_port, int chip)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 202, 1, record, 4, VEXO_DIR_WRITE, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_ping(int aw_port_number, PING_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    // Subsystem 2 commands go to the iSCSI driver; ping carries 24 bytes.
    return send_command(aw_port_number, 6, 2, record, 24, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_NIC_params(int aw_port_number, NIC_CONFIG_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port)
{
    // Opcode 7 with the caller's length.
    return send_command(aw_port_number, 7, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_Fetch_ARP_Table(int aw_port_number, GET_ARP_TABLE_PARAMS *record, uint16_t RequestPacketSize,
                                    uint32_t domainId, uint32_t phba_port)
{
    // The ARP table is read on opcode 8 and saved on 9 as a 48-byte entry.
    return send_command(aw_port_number, 8, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_Save_Arp_Table(int aw_port_number, EDIT_ARP_TABLE_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port)
{
    // The write half of the ARP pair.
    return send_command(aw_port_number, 9, 2, record, 48, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_Fetch_Route_Table(int aw_port_number, GET_ROUTE_TABLE_PARAMS *record, uint16_t RequestPacketSize,
                                      uint32_t domainId, uint32_t phba_port)
{
    // The route table is read on opcode 10 and saved on 11 as a 72-byte entry.
    return send_command(aw_port_number, 10, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_Save_Route_Table(int aw_port_number, EDIT_ROUTE_TABLE_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port)
{
    // The write half of the route pair.
    return send_command(aw_port_number, 11, 2, record, 72, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_set_vlan_params(int aw_port_number, VLAN_SET_PARAMS_IN *record, uint32_t domainId,
                                    uint32_t phba_port)
{
    // An 8-byte write on opcode 14.
    return send_command(aw_port_number, 14, 2, record, 8, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_config_dhcp(int aw_port_number, CONFIGURE_STATELESS_IP_ADDR_PARAMS_IN *record, uint32_t domainId,
                                uint32_t phba_port)
{
    // Opcode 17 sends 16 bytes and the release below sends 8 on opcode 18.
    return send_command(aw_port_number, 17, 2, record, 16, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_release_dhcp(int aw_port_number, RELEASE_STATELESS_IP_ADDR_PARAMS_IN *record, uint32_t domainId,
                                 uint32_t phba_port)
{
    // The release half of the pair above.
    return send_command(aw_port_number, 18, 2, record, 8, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_fetch_ip_entry(int aw_port_number, ISCSI_IP_ADDR_RECORD_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port)
{
    // Opcode 21 as a read; ioctl_modify_ip_entry sends the same opcode both ways.
    return send_command(aw_port_number, 21, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_modify_ip_entry(int aw_port_number, ISCSI_IP_ADDR_RECORD_PARAMS *record, uint32_t RequestPacketSize,
                                    uint32_t domainId, uint32_t phba_port)
{
    // The size is 32-bit here, so a size too large for the 16-bit total is refused by
    // send_command's check.
    return send_command(aw_port_number, 21, 2, record, RequestPacketSize, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_default_gateway(int aw_port_number, GET_DEFAULT_ROUTE_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port)
{
    // The gateway is read on opcode 22 (24 bytes) and written on 23 (28 bytes).
    return send_command(aw_port_number, 22, 2, record, 24, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_set_default_gateway(int aw_port_number, MODIFY_DEFAULT_ROUTE_PARAMS_IN *record, uint32_t domainId,
                                        uint32_t phba_port)
{
    // The write half of the gateway pair.
    return send_command(aw_port_number, 23, 2, record, 28, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_all_if_id(int aw_port_number, GET_ALL_IF_ID_PARAMS *record, uint32_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port)
{
    // Takes a 32-bit size, checked by send_command against the 16-bit limit.
    return send_command(aw_port_number, 24, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_if_info_params(int aw_port_number, GET_IF_INFO_PARAMS *record, uint32_t RequestPacketSize,
                                       uint32_t domainId, uint32_t phba_port)
{
    // Opcode 25 at version 0; the _v1 form below sends it at version 1.
    return send_command(aw_port_number, 25, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_if_info_params_v1(int aw_port_number, GET_IF_INFO_PARAMS_V1 *record, uint32_t RequestPacketSize,
                                          uint32_t domainId, uint32_t phba_port)
{
    // Version-1 twin of ioctl_get_if_info_params.
    return send_command(aw_port_number, 25, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, true);
}

VEXO_status_t ioctl_get_discoveryparams(int aw_port_number, DISCOVERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port)
{
    // Both discovery commands send 888 bytes both ways: opcode 28 reads, opcode 29 saves.
    return send_command(aw_port_number, 28, 2, record, 888, VEXO_DIR_READ_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_set_discoveryparams(int aw_port_number, DISCOVERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port)
{
    // The save half of the pair above.
    return send_command(aw_port_number, 29, 2, record, 888, VEXO_DIR_READ_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_node_params(int aw_port_number, GET_ISCSI_NODE_ATTRIB_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port)
{
    // A 760-byte read on opcode 30.
    return send_command(aw_port_number, 30, 2, record, 760, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_eventlog_entries(int aw_port_number, READ_EVENT_LOG_PARAMS *record, uint16_t RequestPacketSize,
                                         uint32_t domainId, uint32_t phba_port, int chip)
{
    // The event-log read on opcode 63; ioctl_get_eventlogbuffersize below probes the same opcode
    // with a 72-byte payload.
    return send_command(aw_port_number, 63, 2, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_get_eventlogbuffersize(int aw_port_number, READ_EVENT_LOG_PARAMS *record, uint16_t *pPageLength,
                                           uint32_t domainId, uint32_t phba_port, int chip)
{
    // The driver type comes from the chip, as in the read above.
    return size_query(aw_port_number, 63, 2, record, 72, pPageLength, domainId, phba_port, get_the_protocol(chip));
}

VEXO_status_t ioctl_fetch_initiator_name_params(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                uint32_t phba_port)
{
    // Subsystem 6: the 260-byte name is fetched on opcode 6 and saved on 7, each with a version-1
    // twin.
    return send_command(aw_port_number, 6, 6, record, 260, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_fetch_initiator_name_params_v1(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                   uint32_t phba_port)
{
    // Version-1 twin of the fetch above.
    return send_command(aw_port_number, 6, 6, record, 260, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, true);
}

VEXO_status_t ioctl_save_initiator_name_params(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                               uint32_t phba_port)
{
    // The save at version 0.
    return send_command(aw_port_number, 7, 6, record, 260, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_save_initiator_name_params_v1(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                  uint32_t phba_port)
{
    // Version-1 twin of the save.
    return send_command(aw_port_number, 7, 6, record, 260, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        true);
}

VEXO_status_t ioctl_get_a_session(int aw_port_number, GET_A_SESSION_PARAMS *record, uint16_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port)
{
    // Opcode 14 with the caller's length; the probe below uses a 1164-byte payload.
    return send_command(aw_port_number, 14, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_a_session_size(int aw_port_number, GET_A_SESSION_PARAMS *record, uint16_t *pPageLength,
                                       uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 14.
    return size_query(aw_port_number, 14, 6, record, 1164, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_get_session_conf(int aw_port_number, GET_SESSION_CONFIGURATION_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 16 with the caller's length; its probe uses 276 bytes, and the set below writes 280
    // on opcode 17.
    return send_command(aw_port_number, 16, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_sessionconfig_size(int aw_port_number, GET_SESSION_CONFIGURATION_PARAMS *record,
                                           uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 16.
    return size_query(aw_port_number, 16, 6, record, 276, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_set_session_conf(int aw_port_number, SET_SESSION_CONFIGURATION_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port)
{
    // The 280-byte write on opcode 17.
    return send_command(aw_port_number, 17, 6, record, 280, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_login_target(int aw_port_number, LOGIN_TARGET_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    // Login sends 1420 bytes both ways; the add below uses the same size on opcode 27.
    return send_command(aw_port_number, 23, 6, record, 1420, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_logout_target(int aw_port_number, LOGOUT_TARGET_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port)
{
    // A 4-byte payload both ways on opcode 24.
    return send_command(aw_port_number, 24, 6, record, 4, VEXO_DIR_READ_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_persistentlogins(int aw_port_number, QUERY_A_PERSISTENT_LOGIN_PARAMS *record, uint32_t domainId,
                                         uint32_t phba_port)
{
    // A 900-byte read on opcode 25.
    return send_command(aw_port_number, 25, 6, record, 900, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_add_persistent_target(int aw_port_number, ADD_PERSISTENT_LOGIN_PARAMS *record, uint32_t domainId,
                                          uint32_t phba_port)
{
    // The same 1420-byte size as the login above.
    return send_command(aw_port_number, 27, 6, record, 1420, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_del_persistent_target(int aw_port_number, DELETE_PERSISTENT_LOGIN_PARAMS_IN *record,
                                          uint32_t domainId, uint32_t phba_port)
{
    // 480 bytes both ways on opcode 28.
    return send_command(aw_port_number, 28, 6, record, 480, VEXO_DIR_READ_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_activesessionid(int aw_port_number, GET_ALL_SESSION_ID_PARAMS *record,
                                        uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 29 both ways with the caller's length; its probe uses 12 bytes.
    return send_command(aw_port_number, 29, 6, record, RequestPacketSize, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_activesessionidbuffersize(int aw_port_number, GET_ALL_SESSION_ID_PARAMS *record,
                                                  uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 29.
    return size_query(aw_port_number, 29, 6, record, 12, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_get_all_tgt_id(int aw_port_number, GET_ALL_DISCOVERED_TARGET_ID_PARAMS *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 30 both ways with the caller's length; its probe uses 12 bytes.
    return send_command(aw_port_number, 30, 6, record, RequestPacketSize, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_all_tgt_id_buffer_size(int aw_port_number, GET_ALL_DISCOVERED_TARGET_ID_PARAMS *record,
                                               uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 30.
    return size_query(aw_port_number, 30, 6, record, 12, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_get_a_target(int aw_port_number, REPORT_A_TARGET_PARAMS *record, uint16_t RequestPacketSize,
                                 uint32_t domainId, uint32_t phba_port)
{
    // Opcode 32 as a read; its probe uses 816 bytes.
    return send_command(aw_port_number, 32, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_a_target_size(int aw_port_number, REPORT_A_TARGET_PARAMS *record, uint16_t *pPageLength,
                                      uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 32.
    return size_query(aw_port_number, 32, 6, record, 816, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_get_sendtargetsresponsesize(int aw_port_number, ISCSI_SEND_TARGETS_PARAMS *record,
                                                uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 33 with a 264-byte payload; the send below uses the caller's
    // length both ways.
    return size_query(aw_port_number, 33, 6, record, 264, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_sendtargets(int aw_port_number, ISCSI_SEND_TARGETS_PARAMS *record, uint16_t RequestPacketSize,
                                uint32_t domainId, uint32_t phba_port)
{
    // Opcode 33 both ways with the caller's length.
    return send_command(aw_port_number, 33, 6, record, RequestPacketSize, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_sendtargets_info(int aw_port_number, ISCSI_RETRIEVE_PARSED_TARGET_INFO_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 34 both ways with the caller's length.
    return send_command(aw_port_number, 34, 6, record, RequestPacketSize, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_intr_inst_params(int aw_port_number, MIB_INITIATOR_INSTANCE_STATISTICS *record,
                                         uint32_t domainId, uint32_t phba_port)
{
    // A 264-byte read on opcode 46.
    return send_command(aw_port_number, 46, 6, record, 264, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_login_params(int aw_port_number, MIB_INTR_LOGIN_STATISTICS *record, uint32_t domainId,
                                     uint32_t phba_port)
{
    // A 520-byte read on opcode 47.
    return send_command(aw_port_number, 47, 6, record, 520, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_SsnAttr_params(int aw_port_number, GET_SESSION_ATTRIBUTES_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 48 with the caller's length; its probe uses 1284 bytes, the largest probe payload
    // here.
    return send_command(aw_port_number, 48, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_SsnAttr_params_size(int aw_port_number, GET_SESSION_ATTRIBUTES_PARAMS *record,
                                            uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port)
{
    // The size probe for opcode 48.
    return size_query(aw_port_number, 48, 6, record, 1284, pPageLength, domainId, phba_port, VEXO_DRIVER_ISCSI);
}

VEXO_status_t ioctl_get_boot_target_params(int aw_port_number, GET_BOOT_TARGET_OUT *record, uint32_t domainId,
                                           uint32_t phba_port)
{
    // The boot target is read on opcode 52 (8 bytes) and set on 53 (528 bytes).
    return send_command(aw_port_number, 52, 6, record, 8, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_set_boot_target_params(int aw_port_number, SET_BOOT_TARGET_IN *record, uint32_t domainId,
                                           uint32_t phba_port)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 53, 6, record, 528, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_boot_lun(int aw_port_number, GET_BOOT_LUN *record, uint32_t domainId, uint32_t phba_port)
{
    // The boot LUN is read on opcode 54 (8 bytes) and set on 55 (12 bytes).
    return send_command(aw_port_number, 54, 6, record, 8, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_set_boot_lun(int aw_port_number, SET_BOOT_LUN_IN *record, uint32_t domainId, uint32_t phba_port)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 55, 6, record, 12, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_get_bios_cfg(int aw_port_number, BIOS_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    // BIOS settings are 20 bytes, read on opcode 57 and written on 58.
    return send_command(aw_port_number, 57, 6, record, 20, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_set_bios_cfg(int aw_port_number, BIOS_PARAMS *record, uint32_t domainId, uint32_t phba_port)
{
    // The write half of the BIOS pair.
    return send_command(aw_port_number, 58, 6, record, 20, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_ISCSI,
                        false);
}

VEXO_status_t ioctl_scsi_passthru(int aw_port_number, SCSI_PASS_THRU_PARAMS *record, uint16_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port)
{
    // Opcode 59 with the caller's length.
    return send_command(aw_port_number, 59, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_plogintgtid(int aw_port_number, GET_ALL_PLOGIN_TGTID_PORTAL_PARAMS_OUT *record,
                                    uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port)
{
    // Opcode 60 with the caller's length; ioctl_get_plogintgtidbuffersize above probes the same
    // opcode.
    return send_command(aw_port_number, 60, 6, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_get_pcie_info(int aw_port_number, MGMT_PCIE_INFO *record, uint32_t domainId, uint32_t phba_port)
{
    // A 4-byte read on opcode 62 of subsystem 6.
    return send_command(aw_port_number, 62, 6, record, 4, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_ISCSI, false);
}

VEXO_status_t ioctl_ddr_dma_test(int aw_port_number, IOCTL_LOWLEVEL_HOST_DDR_DMA_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int chip)
{
    // 8208 bytes both ways on subsystem 11, the largest fixed payload here, so it passes
    // send_command only while the header is at most 65535 - 8208 bytes.
    return send_command(aw_port_number, 17, 11, record, 8208, VEXO_DIR_READ_WRITE, domainId, phba_port,
                        get_the_protocol(chip), false);
}

VEXO_status_t ioctl_loop_back_test(int aw_port_number, IOCTL_LOWLEVEL_LOOPBACK_TEST_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type)
{
    // 28 bytes both ways on opcode 18.
    return send_command(aw_port_number, 18, 11, record, 28, VEXO_DIR_READ_WRITE, domainId, phba_port, driver_type,
                        false);
}

VEXO_status_t ioctl_set_loopbackmode(int aw_port_number, IOCTL_LOWLEVEL_SET_LOOPBACK_MODE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The loopback mode is 4 bytes, set on opcode 19 and read on 20.
    return send_command(aw_port_number, 19, 11, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_loopbackmode(int aw_port_number, IOCTL_LOWLEVEL_GET_LOOPBACK_MODE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The read half of the pair above.
    return send_command(aw_port_number, 20, 11, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_coredump_props(int aw_port_number, IOCTL_LOWLEVEL_GET_COREDUMP_PROPERTIES_PARAMS *record,
                                       uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // A 20-byte read on opcode 21.
    return send_command(aw_port_number, 21, 11, record, 20, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_coredump_comp_props(int aw_port_number,
                                            IOCTL_LOWLEVEL_GET_COREDUMP_COMPONENT_PROPERTIES_PARAMS *record,
                                            uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // An 8-byte read on opcode 22.
    return send_command(aw_port_number, 22, 11, record, 8, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_coredump_seg_props(int aw_port_number,
                                           IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PROPERTIES_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // A 16-byte read on opcode 23.
    return send_command(aw_port_number, 23, 11, record, 16, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_coredump_seg(int aw_port_number, IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 24 with the caller's length.
    return send_command(aw_port_number, 24, 11, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, false);
}

VEXO_status_t ioctl_get_lldp_params(int aw_port_number, LLDP_GET_LLDP_CFG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // On subsystem 15, a 1576-byte read on opcode 1.
    return send_command(aw_port_number, 1, 15, record, 1576, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_lldp_params(int aw_port_number, LLDP_SET_LLDP_CFG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // An 8-byte write on opcode 2.
    return send_command(aw_port_number, 2, 15, record, 8, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_lldp_stats(int aw_port_number, LLDP_GET_LLDP_STATS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type)
{
    // A 48-byte read on opcode 3.
    return send_command(aw_port_number, 3, 15, record, 48, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_dcbx_cfg_params(int aw_port_number, DCBX_GET_DCBX_CFG_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type)
{
    // On subsystem 16, a 312-byte read at version 0; the _v1 form reads 368 bytes at version 1.
    return send_command(aw_port_number, 1, 16, record, 312, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_dcbx_cfg_params_v1(int aw_port_number, DCBX_GET_DCBX_CFG_PARAMS_V1 *record, uint32_t domainId,
                                           uint32_t phba_port, int driver_type)
{
    // Version-1 read, 368 bytes.
    return send_command(aw_port_number, 1, 16, record, 368, VEXO_DIR_READ, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_set_dcbx_cfg_params(int aw_port_number, DCBX_SET_DCBX_CFG_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type)
{
    // The 312-byte write at version 0.
    return send_command(aw_port_number, 2, 16, record, 312, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_dcbx_cfg_params_v1(int aw_port_number, DCBX_SET_DCBX_CFG_PARAMS_V1 *record, uint32_t domainId,
                                           uint32_t phba_port, int driver_type)
{
    // The version-1 write, 368 bytes.
    return send_command(aw_port_number, 2, 16, record, 368, VEXO_DIR_WRITE, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_get_dcbx_mib_params(int aw_port_number, GET_DCBX_MIB_INFO_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type)
{
    // Opcode 3 with 108 bytes; the VARROW form below uses 60 bytes, both at version 0.
    return send_command(aw_port_number, 3, 16, record, 108, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_varrow_get_dcbx_mib_params(int aw_port_number, VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // The 60-byte form of opcode 3.
    return send_command(aw_port_number, 3, 16, record, 60, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_dcbx_mode(int aw_port_number, DCBX_GET_DCBX_MODE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // The mode is 4 bytes, read on opcode 4 and set on 5.
    return send_command(aw_port_number, 4, 16, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_dcbx_mode(int aw_port_number, DCBX_SET_DCBX_MODE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 5, 16, record, 4, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_baseT_stats(int aw_port_number, GET_10GBASET_STATS_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type)
{
    // On subsystem 18, an 84-byte read at version 0; the _v1 form reads 112 bytes at version 1.
    return send_command(aw_port_number, 8, 18, record, 84, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_baseT_stats_v1(int aw_port_number, GET_10GBASET_STATS_PARAMS_V1 *record, uint32_t domainId,
                                       uint32_t phba_port, int driver_type)
{
    // The version-1 read, 112 bytes.
    return send_command(aw_port_number, 8, 18, record, 112, VEXO_DIR_READ, domainId, phba_port, driver_type, true);
}

VEXO_status_t ioctl_run_selftest(int aw_port_number, RUN_10GBASET_SELFTEST_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int driver_type)
{
    // A 555-byte write on opcode 9.
    return send_command(aw_port_number, 9, 18, record, 555, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_set_nvp_value(int aw_port_number, SET_10GBASET_NVPVALUE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // An 8-byte write on opcode 10; the read below is 4 bytes on opcode 12.
    return send_command(aw_port_number, 10, 18, record, 8, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_run_tdr_test(int aw_port_number, RUN_TDR_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                 int driver_type)
{
    // A 24-byte write on opcode 11.
    return send_command(aw_port_number, 11, 18, record, 24, VEXO_DIR_WRITE, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_get_nvp_value(int aw_port_number, GET_10GBASET_NVPVALUE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type)
{
    // The 4-byte read on opcode 12.
    return send_command(aw_port_number, 12, 18, record, 4, VEXO_DIR_READ, domainId, phba_port, driver_type, false);
}

VEXO_status_t ioctl_ffv_params(int aw_port_number, MANAGE_FFV_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                               int chip)
{
    // On subsystem 19, a 36-byte read with a chip-derived driver type.
    return send_command(aw_port_number, 2, 19, record, 36, VEXO_DIR_READ, domainId, phba_port, get_the_protocol(chip),
                        false);
}

VEXO_status_t ioctl_read_fruvpd_data(int aw_port_number, READ_FRU_EEPROM_PARAMS *record, uint16_t RequestPacketSize,
                                     uint32_t domainId, uint32_t phba_port, int driver_type)
{
    // Opcode 3 of subsystem 19 with the caller's length.
    return send_command(aw_port_number, 3, 19, record, RequestPacketSize, VEXO_DIR_READ, domainId, phba_port,
                        driver_type, false);
}

VEXO_status_t ioctl_get_oem_exec_cfg(int aw_port_number, OEM_EXEC_CFG_CMD_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port)
{
    // Opcode 4 of subsystem 21 reads and writes the same 48-byte record on the NIC driver, told
    // apart only by direction.
    return send_command(aw_port_number, 4, 21, record, 48, VEXO_DIR_READ, domainId, phba_port, VEXO_DRIVER_NIC, false);
}

VEXO_status_t ioctl_set_oem_exec_cfg(int aw_port_number, OEM_EXEC_CFG_CMD_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port)
{
    // The write half of the pair above.
    return send_command(aw_port_number, 4, 21, record, 48, VEXO_DIR_WRITE, domainId, phba_port, VEXO_DRIVER_NIC, false);
}
