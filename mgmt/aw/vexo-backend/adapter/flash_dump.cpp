#include "mgmt/aw/vexo-backend/adapter/flash_dump.h"

#include <cstring>

#include "mgmt/aw/vexo-backend/transport/command_area.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "os/atomic_file.h"

namespace
{

const uint32_t kFlashRecordFixed = 20;
// The command header and the record's fields in front of a piece's data.
const size_t kDataFront = IOCTL_HEADER_SIZE + kFlashRecordFixed - 4;
const char kHandler[] = "do_RetrieveStratolinkPCIDump";

} // namespace

VEXO_status_t do_RetrieveStratolinkPCIDump(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    (void)action;
    node *nic = get_first_instance(context, "NICPhysicalHBA");
    if (!nic) {
        // The dump is read through the NIC driver only.
        vexo_set_fixed_status(VEXO_STATUS_NO_CONTROLLER);
        return VEXO_STATUS_FAILURE;
    }
    const int port = get_port_number(nic);
    const uint32_t domain = get_domain_id(nic);
    const uint32_t phba_port = get_phba_port_number(nic);

    // The pieces are read in place: each command's area is the stretch of
    // the buffer that ends with the piece's data behind the command header
    // and record, so the firmware writes the piece where it belongs. The
    // bytes in front of the data (the previous piece's end) are kept aside
    // while the command runs. The buffer starts zero (fresh pages, not
    // cleared again) and reaches one command area past the dump, so every
    // area is whole and zero behind its command.
    const size_t front = kDataFront;
    uint8_t *block = static_cast<uint8_t *>(vexo_dcalloc(front + VEXO_FLASH_DUMP_SIZE + VEXO_COMMAND_AREA_SIZE));
    if (!block) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to allocate memory\n", kHandler);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    uint8_t *dump = block + front;
    VEXO_status_t result = VEXO_STATUS_SUCCESS;
    uint32_t remaining = VEXO_FLASH_DUMP_SIZE;
    uint32_t offset = 0;
    while (remaining != 0) {
        uint32_t n = remaining <= VEXO_FLASH_DUMP_PIECE ? remaining : VEXO_FLASH_DUMP_PIECE;
        uint8_t *area = dump + offset - front;
        uint8_t kept[kDataFront];
        std::memcpy(kept, area, front);
        std::memset(area, 0, front);
        VEXO_status_t st = ioctl_get_flash_dump_in_area(port, area, offset, n, domain, phba_port);
        // What the answer reached past the piece's data belongs to the next
        // pieces' requests, which go out zeroed; the lengths the firmware
        // reports are bounded by the area.
        IOCTL_RESPONSE_HEADER rsp;
        std::memcpy(&rsp, area, sizeof rsp);
        uint64_t used = IOCTL_HEADER_SIZE + kFlashRecordFixed + uint64_t(n);
        if (IOCTL_HEADER_SIZE + uint64_t(rsp.response_length) > used)
            used = IOCTL_HEADER_SIZE + uint64_t(rsp.response_length);
        if (IOCTL_HEADER_SIZE + uint64_t(rsp.actual_response_length) > used)
            used = IOCTL_HEADER_SIZE + uint64_t(rsp.actual_response_length);
        if (used > VEXO_COMMAND_AREA_SIZE)
            used = VEXO_COMMAND_AREA_SIZE;
        std::memset(area + front + n, 0, static_cast<size_t>(used) - (front + n));
        std::memcpy(area, kept, front);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to GET Flash Dump.\n", kHandler);
            // The mapping does not record a status for every answer.
            if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
                vexo_set_fixed_status(st >= VEXO_CORE_STATUS_COUNT && st != VEXO_STATUS_REBOOT_REQUIRED
                                          ? st
                                          : VEXO_STATUS_INTERNAL_ERROR);
            result = st;
            break;
        }
        remaining -= n;
        offset += n;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:buffersize = %d offset = %d\n", kHandler,
               static_cast<int>(remaining), static_cast<int>(offset));
    }
    if (result == VEXO_STATUS_SUCCESS) {
        // Replaced whole: the file is either the whole dump or what it was.
        size_t written = 0;
        bool ok = replace_file_atomically(params[0], dump, VEXO_FLASH_DUMP_SIZE, 0644, 0, &written) == 0;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:No of line written = %d\n", kHandler, static_cast<int>(written));
        if (!ok) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_FILE_PATH_NAME);
            result = VEXO_STATUS_FAILURE;
        }
    }
    vexo_dfree(block);
    return result;
}
