/*
 * Reads vital product data through the adapter's ioctl transport and stores it as hexadecimal text
 * properties in the tree. handle_fru_vpd_data climbs from a property to its FRU group and adapter,
 * refuses on a virtual function, then reads both FRU EEPROM blocks through VEXO_read_FRU_VPD. Each
 * block fills its own range of FRUVPDData properties through write_hex_pieces. get_vpd_data fills
 * a function's VPDData properties. On Varrow it first tries the Varrow request and falls back to
 * the common request. Every buffer taken from new_buffer is freed with vexo_dfree on each path
 * after it is allocated.
 */
#include "mgmt/aw/vexo-backend/adapter/vpd.h"

#include <cstring>

#include "mgmt/aw/vexo-backend/adapter/adapter_startup.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// First FRUVPDData property of each block.
const int kBlockFirstProperty[2] = {0, 9};

} // namespace

// The property's parent must be the FRU group and that group's parent the adapter; a missing link
// fails. Block 0 is read before block 1, and a failure on block 0 returns before block 1 is asked
// for. Only when both reads succeeded does answer_cached fill `value` for the property.
VEXO_status_t handle_fru_vpd_data(node *property, char *value, int)
{
    node *fru = property ? property->parent : nullptr;
    node *adapter = fru ? fru->parent : nullptr;
    if (!fru || !adapter)
        return VEXO_STATUS_FAILURE;
    // On a virtual function, refuse_on_vf answers for the request and also receives the value
    // buffer.
    if (vexo_on_vf(adapter))
        return refuse_on_vf(value);
    if (get_aw_type(adapter) == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (VEXO_read_FRU_VPD(FRU_BLOCK0_OFFSET, FRU_BLOCK0_SIZE, 0, fru, adapter) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Reading Block Zero Data Failed.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    if (VEXO_read_FRU_VPD(FRU_BLOCK1_OFFSET, FRU_BLOCK1_SIZE, 1, fru, adapter) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Reading Block One Data Failed.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// Accepts only data_type 0 or 1, because it indexes kBlockFirstProperty. The offset must not be
// negative and the size must lie from 0 to FRU_BUFFER_SIZE, since the whole reply lands in one
// buffer of that size. Any failure answers 1. Example: block 1 is offset 1024, size 256, data_type
// 1, so its 256 bytes are written from FRUVPDData9 onward.
extern "C" int VEXO_read_FRU_VPD(int offset, int size, int data_type, node *fruvpd, node *adapter)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:offset = %d size = %d data_type = %d\n", __func__, offset, size,
           data_type);
    if (!fruvpd || (data_type != 0 && data_type != 1) || size < 0 || size > FRU_BUFFER_SIZE || offset < 0)
        return 1;
    node *function = target_function(adapter);
    if (!function)
        return 1;
    // The request parameters are laid over the start of the same buffer that receives the reply,
    // and the full FRU_BUFFER_SIZE is passed as its length.
    uint8_t *buf = new_buffer(FRU_BUFFER_SIZE);
    if (!buf)
        return 1;
    READ_FRU_EEPROM_PARAMS *req = reinterpret_cast<READ_FRU_EEPROM_PARAMS *>(buf);
    req->request.Transfer_size = static_cast<uint32_t>(size);
    req->request.EEPROM_offset = static_cast<uint32_t>(offset);
    // Port, domain and PHBA port come from the function that target_function picks for the
    // adapter, not from the fruvpd node.
    VEXO_status_t status = ioctl_read_fruvpd_data(get_port_number(function), req, FRU_BUFFER_SIZE,
                                                  get_domain_id(function), get_phba_port_number(function),
                                                  adapter_driver(adapter));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Read FRU VPD failed with status = %d.\n", __func__, status);
        vexo_dfree(buf);
        return 1;
    }
    // Only the `size` requested bytes of the reply are turned into text, starting at the block's
    // first property.
    write_hex_pieces(fruvpd, "FRUVPDData", kBlockFirstProperty[data_type], buf, static_cast<size_t>(size));
    vexo_dfree(buf);
    return 0;
}

// The vpd group's parent is the function and the function's parent is the adapter. On Varrow, a
// failed Varrow request does not return; it falls through to the common request below. The answer
// is 0 or the common ioctl's failing status, not always 1.
int get_vpd_data(int aw_port_number, unsigned int domain, unsigned int phba_port, node *vpd, int driver_type,
                 int pf_num)
{
    node *function = vpd ? vpd->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    if (!adapter)
        return 1;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return 1;
    if (family == AW_TYPE_VARROW) {
        uint8_t *buf = new_buffer(VEXO_VPD_BUFFER_SIZE);
        if (!buf)
            return 1;
        VEXO_status_t status =
            ioctl_get_varrow_vpd_data(aw_port_number, reinterpret_cast<VARROW_COMMON_GET_VPD_DATA_PARAMS_V1 *>(buf),
                                      VEXO_VPD_BUFFER_SIZE, domain, phba_port, driver_type);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:status of ioctl_get_varrow_vpd_data = %d\n", __func__, status);
        if (status == VEXO_STATUS_SUCCESS) {
            write_hex_pieces(vpd, "VPDData", 0, buf, VEXO_VPD_SIZE);
            vexo_dfree(buf);
            return 0;
        }
        vexo_dfree(buf);
    }
    uint8_t *buf = new_buffer(VEXO_VPD_BUFFER_SIZE);
    if (!buf)
        return 1;
    COMMON_GET_VPD_DATA_PARAMS *req = reinterpret_cast<COMMON_GET_VPD_DATA_PARAMS *>(buf);
    // NIC sends function_type 0 and iSCSI sends 1; any other driver type leaves both fields unset
    // here. On AW2 the NIC function number follows phba_port: 0 gives 2, 1 gives 3, anything else
    // gives 0. Other families send pf_num.
    if (driver_type == VEXO_DRIVER_NIC) {
        req->request.function_type = 0;
        if (family == AW_TYPE_AW2)
            req->request.function_num = phba_port == 0 ? 2 : (phba_port == 1 ? 3 : 0);
        else
            req->request.function_num = static_cast<uint16_t>(pf_num);
    } else if (driver_type == VEXO_DRIVER_ISCSI) {
        req->request.function_type = 1;
        req->request.function_num = static_cast<uint16_t>(pf_num);
    }
    VEXO_status_t status = ioctl_get_vpd_data(aw_port_number, req, VEXO_VPD_BUFFER_SIZE, domain, phba_port, driver_type);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_vpd_data failed with status = %d.\n", __func__, status);
        vexo_dfree(buf);
        return status;
    }
    // VEXO_VPD_SIZE bytes of the reply are written, starting at VPDData0.
    write_hex_pieces(vpd, "VPDData", 0, buf, VEXO_VPD_SIZE);
    vexo_dfree(buf);
    return 0;
}
