/*
 * Carries management commands from the back end to the NIC and iSCSI drivers. Static tables
 * describe the kernel callbacks of the two management interfaces, and signatures built from them
 * open a user handle for each pass-through. VEXO_IssueIOCTLInArea fills the request header in the
 * caller's buffer, then picks a path from the slot's flags in vexo_glob: the NIC or iSCSI callback
 * pass-through, or an ioctl on the iSCSI handle. Failures are recorded through
 * vexo_set_fixed_status. One command area, shared across the process, stands in for a per-command
 * buffer; a thread holds its mutex from vexo_take_command_area until vexo_release_command_area,
 * and a nested take on that thread gets a separate zeroed buffer.
 */
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/ioctl.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/transport/command_area.h"
#include "mgmt/vexo/core/debug.h"

vexo_global vexo_glob;

namespace
{

// No handle slot is open before the first start: a stop after a start that
// failed early must not close descriptor 0, which belongs to the caller.
struct UnopenedHandles {
    UnopenedHandles()
    {
        // This runs during static initialization, after vexo_glob, which is defined earlier in
        // this file. Every NIC and iSCSI handle slot therefore starts at -1.
        for (int i = 0; i < VEXO_MAX_HBA; ++i) {
            vexo_glob.nic.os_handles[i] = -1;
            vexo_glob.iscsi.os_handles[i] = -1;
        }
    }
} unopened_handles;

vmk_MgmtCallbackInfo kernel_callback(uint64_t id, uint32_t data_size, int32_t direction)
{
    // Each callback has two parameters: the request record, read and written, and then a data area
    // of data_size bytes in the given direction. It runs synchronously in the kernel, and no
    // user-side function is registered.
    vmk_MgmtCallbackInfo cb;
    std::memset(&cb, 0, sizeof cb);
    cb.location = VMK_MGMT_CALLBACK_KERNEL;
    cb.callback = nullptr;
    cb.synchronous = 1;
    cb.numParameters = 2;
    cb.parameterSizes[0] = sizeof(ovnnet_mgmtReq);
    cb.parameterTypes[0] = VMK_MGMT_PARAM_INOUT;
    cb.parameterSizes[1] = data_size;
    cb.parameterTypes[1] = direction;
    cb.callbackId = id;
    return cb;
}

vmk_MgmtApiSignature signature(const char *name, const char *vendor, uint32_t count, vmk_MgmtCallbackInfo *cbs)
{
    vmk_MgmtApiSignature s;
    std::memset(&s, 0, sizeof s);
    s.version = 0x1000000;
    // After the memset, copying at most size - 1 bytes leaves a terminator, and longer names are
    // cut off.
    std::strncpy(s.name, name, sizeof s.name - 1);
    std::strncpy(s.vendor, vendor, sizeof s.vendor - 1);
    s.numCallbacks = count;
    s.callbacks = cbs;
    return s;
}

// These are shorthands for the direction of the data parameter in the tables below.
const int32_t OUT = VMK_MGMT_PARAM_OUT;
const int32_t INOUT = VMK_MGMT_PARAM_INOUT;

// Timeouts the driver applies, by driver and command.
const uint32_t kTimeoutIscsi = 120;
const uint32_t kTimeoutNic = 30;
const uint32_t kTimeoutOpcode18 = 11;        // loopback test
const uint32_t kTimeoutOpcode18Network = 20; // DHCP release (iSCSI network subsystem)

uint32_t command_timeout(uint8_t opcode, uint8_t subsystem, uint32_t driver_type)
{
    // Opcode 18 overrides the driver's default. For example, a NIC command with opcode 18 and
    // subsystem 2 gets 20, while an iSCSI command with opcode 5 gets 120.
    uint32_t t = driver_type == VEXO_DRIVER_NIC ? kTimeoutNic : kTimeoutIscsi;
    if (opcode == 18)
        t = subsystem == 2 ? kTimeoutOpcode18Network : kTimeoutOpcode18;
    return t;
}

// A transport failure: the command did not reach the firmware, so its
// response view holds no answer.
VEXO_status_t transport_failure(VEXO_status_t code)
{
    // Only failures that never reached the firmware pass through here. Other results leave the
    // fixed status untouched.
    vexo_set_fixed_status(code);
    return code;
}

} // namespace

// The second number in each entry is the size of that callback's data area. Both pass-through
// entries declare VEXO_PASSTHROUGH_SIZE, which is why passthrough always hands the driver an area
// of that full size.
vmk_MgmtCallbackInfo ovnnet_mgmtCallbacks[OVNNET_CALLBACK_COUNT] = {
    kernel_callback(OVNNET_CB_GET_PRIV_STATS, 12288, OUT),
    kernel_callback(OVNNET_CB_ENUMERATE_SBDF, OVNNET_SBDF_SIZE, OUT),
    kernel_callback(OVNNET_CB_PASSTHROUGH, VEXO_PASSTHROUGH_SIZE, INOUT),
    kernel_callback(OVNNET_CB_DRV_INFO, OVNNET_DRVINFO_SIZE, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_LINK_STATE, 4, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_LINK_STATUS, 167, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_DRVR_INFO, 192, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_WOL, 24, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_COALESCE_PARAMS, 16, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_PERM_MAC, 6, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_STAT_COUNT, 4, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_STAT_STRINGS, 50404, OUT),
    kernel_callback(OVNNET_CB_CIM_GET_STATS, 9604, OUT),
    kernel_callback(OVNNET_CB_GET_FAT_DUMP_SIZE, 4, OUT),
    kernel_callback(OVNNET_CB_GET_FAT_DUMP, 64008, INOUT),
    kernel_callback(OVNNET_CB_GET_SET_DBG_MASK, 4, INOUT),
    kernel_callback(OVNNET_CB_ENUMERATE_SBDF_V1, OVNNET_SBDF_V1_SIZE, OUT),
    kernel_callback(OVNNET_CB_VARROW_READ_PCI_CFG, OVNNET_READ_CFG_SIZE, INOUT),
    kernel_callback(OVNNET_CB_GET_PRIV_STATS_V1, 32768, OUT),
};

vmk_MgmtCallbackInfo ovniscsi_mgmtCallbacks[OVNISCSI_CALLBACK_COUNT] = {
    kernel_callback(OVNISCSI_CB_PASSTHROUGH, VEXO_PASSTHROUGH_SIZE, INOUT),
    kernel_callback(OVNISCSI_CB_ENUMERATE_SBDF, OVNISCSI_SBDF_SIZE, INOUT),
};

// The signatures point to the callback tables rather than copying them. mgmtSig is the one the NIC
// pass-through opens.
vmk_MgmtApiSignature mgmtSig = signature("ovnnetMgmtToKernel", "orvane", OVNNET_CALLBACK_COUNT, ovnnet_mgmtCallbacks);
vmk_MgmtApiSignature defaultMgmtSig =
    signature("ovnnetMgmtToKernel", "orvane", OVNNET_CALLBACK_COUNT, ovnnet_mgmtCallbacks);
vmk_MgmtApiSignature ovnnetKeyValSig = signature("OVNNET_KEYVAL", "Orvane", 0, nullptr);
vmk_MgmtApiSignature ovniscsiMgmtSig =
    signature("com.vmware.ovniscsi.ima", "orvane", OVNISCSI_CALLBACK_COUNT, ovniscsi_mgmtCallbacks);

bool vexo_valid_port_number(int aw_port_number)
{
    // Port numbers start at 1, and slot n - 1 of the vexo_glob tables belongs to port n. Port 0 is
    // rejected.
    return aw_port_number >= 1 && aw_port_number <= VEXO_MAX_HBA;
}

namespace
{

// One pass-through area serves every command of the transport instead of a
// fresh zeroed one per command: the driver cannot tell them apart as long as
// everything behind the command is zero, so each command's bytes and its
// answer's are cleared when it is handed back.
pthread_mutex_t area_mutex = PTHREAD_MUTEX_INITIALIZER;
uint8_t *transport_area = nullptr;         // under area_mutex
thread_local uint8_t *held_area = nullptr; // the transport's area while this thread holds it

} // namespace

uint8_t *vexo_take_command_area()
{
    // This thread already holds the shared area. Locking the mutex again would deadlock, so the
    // nested caller gets its own zeroed buffer, which release frees.
    if (held_area)
        return static_cast<uint8_t *>(std::calloc(1, VEXO_COMMAND_AREA_SIZE));
    pthread_mutex_lock(&area_mutex);
    // The shared area is allocated on first use and kept until vexo_free_command_area. If the
    // allocation fails, the mutex is released and null is returned.
    if (!transport_area)
        transport_area = static_cast<uint8_t *>(std::calloc(1, VEXO_COMMAND_AREA_SIZE));
    if (!transport_area) {
        pthread_mutex_unlock(&area_mutex);
        return nullptr;
    }
    // The mutex stays locked until the same thread calls vexo_release_command_area.
    held_area = transport_area;
    return transport_area;
}

void vexo_release_command_area(uint8_t *area, uint32_t sent)
{
    if (!area)
        return;
    // A buffer that is not the held shared area came from the nested calloc above and is simply
    // freed.
    if (area != held_area) {
        std::free(area);
        return;
    }
    // The lengths come from the driver and the firmware: only the area's
    // own bytes are cleared whatever they say.
    IOCTL_RESPONSE_HEADER rsp;
    // The response header is copied out, so its lengths are read without any alignment demand on
    // the area.
    std::memcpy(&rsp, area, sizeof rsp);
    // The cleared span is the largest of the bytes sent, the header plus response_length, and the
    // header plus actual_response_length, capped at the area size. For example, with 100 bytes
    // sent and a response_length of 400, the header plus 400 bytes are zeroed. The 64-bit sums
    // cannot wrap on lengths near 2^32.
    uint64_t used = sent;
    if (IOCTL_HEADER_SIZE + uint64_t(rsp.response_length) > used)
        used = IOCTL_HEADER_SIZE + uint64_t(rsp.response_length);
    if (IOCTL_HEADER_SIZE + uint64_t(rsp.actual_response_length) > used)
        used = IOCTL_HEADER_SIZE + uint64_t(rsp.actual_response_length);
    if (used > VEXO_COMMAND_AREA_SIZE)
        used = VEXO_COMMAND_AREA_SIZE;
    std::memset(area, 0, static_cast<size_t>(used));
    held_area = nullptr;
    // This releases the lock taken in vexo_take_command_area, so release must happen on the thread
    // that took the area.
    pthread_mutex_unlock(&area_mutex);
}

size_t vexo_nonzero_extent(const uint8_t *data, size_t length)
{
    // Long zero tails (records sized for the largest answer) are passed over
    // a block at a time, the rest a word and then a byte at a time.
    static const uint8_t kZeros[1024] = {};
    // The result is the length with trailing zero bytes dropped, and 0 for all-zero data. For
    // example, 3000 bytes whose last nonzero byte is at index 10 drop 1024-byte blocks to 952,
    // words to 16 and bytes to 11, and the result is 11.
    size_t end = length;
    while (end >= sizeof kZeros && std::memcmp(data + end - sizeof kZeros, kZeros, sizeof kZeros) == 0)
        end -= sizeof kZeros;
    while (end >= sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, data + end - sizeof word, sizeof word);
        if (word != 0)
            break;
        end -= sizeof word;
    }
    while (end > 0 && data[end - 1] == 0)
        --end;
    return end;
}

void vexo_free_command_area()
{
    // Freeing while this thread holds the area would pull it out from under the current command,
    // so the call does nothing then. Locking first makes it wait for a holder on another thread.
    if (held_area)
        return;
    pthread_mutex_lock(&area_mutex);
    std::free(transport_area);
    transport_area = nullptr;
    pthread_mutex_unlock(&area_mutex);
}

namespace
{

// The pass-through of one command buffer through either driver (their
// request records share one layout). The driver is handed a whole
// pass-through area: the caller's buffer itself when it is one
// (`capacity` at least VEXO_PASSTHROUGH_SIZE), else the transport's area
// with a copy of the command and zero behind it.
int passthrough(vmk_MgmtApiSignature *sig, uint64_t callback_id, const char *pci_name, const char *caller,
                const char *nomem_message, uint8_t PageCode, uint32_t PageLength, void *IoctlBuffer,
                uint32_t capacity)
{
    // This is checked before a handle is opened, so an oversized command costs nothing.
    if (PageLength > VEXO_PASSTHROUGH_SIZE) {
        // The driver's pass-through area cannot hold it.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:command of %u bytes does not fit the pass-through area\n", caller,
               PageLength);
        return 1;
    }
    vmk_MgmtUserHandle handle = nullptr;
    int status = vmk_MgmtUserInit(sig, 0, &handle);
    if (status != VMK_MGMT_OK) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to initialize USer Init with status = %d\n", caller,
               status);
        return 1;
    }
    ovnnet_mgmtReq req;
    std::memset(&req, 0, sizeof req);
    // The request always names the full pass-through area, whatever the command's own length.
    req.length = VEXO_PASSTHROUGH_SIZE;
    req.op = PageCode;
    std::strncpy(req.pciDeviceName, pci_name, sizeof req.pciDeviceName - 1);

    int result = 1;
    // A caller's buffer that can hold the whole area is handed over as it is, with no copy in or
    // out. Otherwise the command is copied into the zeroed shared area.
    const bool in_place = capacity >= VEXO_PASSTHROUGH_SIZE;
    uint8_t *data = in_place ? static_cast<uint8_t *>(IoctlBuffer) : vexo_take_command_area();
    if (!data) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, nomem_message, caller);
    } else {
        if (!in_place)
            std::memcpy(data, IoctlBuffer, PageLength);
        // Both the kernel call and the driver's own status in req.status must succeed. Either
        // failure gives 1, and the caller's buffer is then left as it was when the shared area is
        // used.
        status = vmk_MgmtUserCallbackInvokeInt(handle, 0, callback_id, 2, &req, data);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:call back status = %d\n", caller, status);
        if (status != VMK_MGMT_OK) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to Invoke CallBack with status = %d\n", caller, status);
        } else if (req.status != 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:CallBack Failed in driver with status = %d\n", caller,
                   static_cast<int>(req.status));
        } else {
            // Only PageLength bytes are copied back, so an answer is visible to the caller only
            // within the command's own length.
            if (!in_place)
                std::memcpy(IoctlBuffer, data, PageLength);
            result = 0;
        }
        if (!in_place)
            vexo_release_command_area(data, PageLength);
    }
    // The handle is destroyed on every path after a successful init, including a failure to get
    // the area.
    vmk_MgmtUserDestroy(handle);
    return result;
}

int ovnnet_callback(int aw_port_number, uint8_t PageCode, uint32_t PageLength, void *IoctlBuffer, uint32_t capacity)
{
    if (!vexo_valid_port_number(aw_port_number) || !IoctlBuffer)
        return 1;
    // The NIC driver is addressed by the PCI name stored for the slot.
    return passthrough(&mgmtSig, OVNNET_CB_PASSTHROUGH, vexo_glob.nic.pci_dev_name[aw_port_number - 1],
                       "VEXO_ovnnet_callback", "%s:pcntr_attribs malloc failed\n", PageCode, PageLength, IoctlBuffer,
                       capacity);
}

int ovniscsi_callback(int aw_port_number, uint8_t PageCode, uint32_t PageLength, void *IoctlBuffer, uint32_t capacity)
{
    if (!vexo_valid_port_number(aw_port_number) || !IoctlBuffer)
        return 1;
    const char *name = vexo_glob.iscsi.pci_dev_name[aw_port_number - 1];
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:vexo_glob.vexo_iscsi_pcidev[%d - 1] = %.15s\n",
           "VEXO_ovniscsi_callback", aw_port_number, name);
    return passthrough(&ovniscsiMgmtSig, OVNISCSI_CB_PASSTHROUGH, name, "VEXO_ovniscsi_callback",
                       "%s:ovniscsi_mgmtPassthrough malloc failed\n", PageCode, PageLength, IoctlBuffer, capacity);
}

} // namespace

extern "C" int VEXO_ovnnet_callback(int aw_port_number, uint8_t PageCode, uint32_t PageLength, void *IoctlBuffer)
{
    // With a capacity of 0, these exported entries always go through the shared area.
    return ovnnet_callback(aw_port_number, PageCode, PageLength, IoctlBuffer, 0);
}

extern "C" int VEXO_ovniscsi_callback(int aw_port_number, uint8_t PageCode, uint32_t PageLength, void *IoctlBuffer)
{
    return ovniscsi_callback(aw_port_number, PageCode, PageLength, IoctlBuffer, 0);
}

extern "C" VEXO_status_t VEXO_IssueIOCTL(os_handle_t oshandle, uint8_t PageCode, uint8_t SubSystemCode,
                                         uint32_t PageLength, void *IoctlBuffer, uint8_t domainId, uint8_t phba_port,
                                         uint32_t driver_type, int aw_port_number)
{
    return VEXO_IssueIOCTLInArea(oshandle, PageCode, SubSystemCode, PageLength, IoctlBuffer, 0, domainId, phba_port,
                                 driver_type, aw_port_number);
}

VEXO_status_t VEXO_IssueIOCTLInArea(os_handle_t oshandle, uint8_t PageCode, uint8_t SubSystemCode, uint32_t PageLength,
                                    void *IoctlBuffer, uint32_t capacity, uint8_t domainId, uint8_t phba_port,
                                    uint32_t driver_type, int aw_port_number)
{
    const char *const entry = "VEXO_IssueIOCTL"; // the name the log gives the send routine
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:before getting OsHandle=%d\n", entry, oshandle);
    if (!IoctlBuffer || !vexo_valid_port_number(aw_port_number)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no function %d to send opcode 0x%x to\n", entry, aw_port_number,
               PageCode);
        return transport_failure(VEXO_STATUS_INTERNAL_ERROR);
    }

    IOCTL_HEADER *hdr = static_cast<IOCTL_HEADER *>(IoctlBuffer);
    // The header is written into the caller's buffer before any path is chosen, so it stays
    // changed even when nothing is sent.
    hdr->request.version = vexo_glob.ioctl_version == 1 ? 1 : 0;
    hdr->request.opcode = PageCode;
    hdr->request.request_length = PageLength;
    hdr->request.timeout = command_timeout(PageCode, SubSystemCode, driver_type);
    hdr->request.subsystem = SubSystemCode;
    hdr->request.domain = domainId;
    hdr->request.port_number = phba_port;

    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:vexo_glob.pf_number = 0x%x\n", entry, vexo_glob.pf_number);
    // pfnumber is set only when vexo_glob.pf_number is positive; otherwise the value the caller
    // left stays. vhnumber is not set here.
    if (vexo_glob.pf_number > 0)
        hdr->request.pfnumber = static_cast<uint16_t>(vexo_glob.pf_number);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG,
           "%s:opcode = 0x%x subsystem = 0x%x port_number = %d domain = %d timeout = %u request_length = %u "
           "version = %d pfnumber = %d vhnumber = %d\n",
           entry, hdr->request.opcode, hdr->request.subsystem, hdr->request.port_number, hdr->request.domain,
           static_cast<unsigned>(hdr->request.timeout), static_cast<unsigned>(hdr->request.request_length),
           hdr->request.version, hdr->request.pfnumber, hdr->request.vhnumber);

    int slot = aw_port_number - 1;
    int result = -1;
    int saved_errno = 0;
    bool callback_path = (driver_type == VEXO_DRIVER_NIC && (vexo_glob.nic.driver_type[slot] & VEXO_DRV_CALLBACK)) ||
                         (driver_type == VEXO_DRIVER_ISCSI && (vexo_glob.iscsi.driver_type[slot] & VEXO_DRV_CALLBACK));
    // This limit applies only to the callback paths; the ioctl path has no such check.
    if (callback_path && PageLength > VEXO_PASSTHROUGH_SIZE - IOCTL_HEADER_SIZE) {
        // The drivers' pass-through area holds the header and 65520 bytes.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:payload of %u bytes does not fit the pass-through area\n",
               entry, PageLength);
        return transport_failure(VEXO_STATUS_INTERNAL_ERROR);
    }
    if (driver_type == VEXO_DRIVER_NIC && (vexo_glob.nic.driver_type[slot] & VEXO_DRV_CALLBACK)) {
        // A hierarchy refresh that fails returns VEXO_STATUS_FAILURE without recording a fixed
        // status.
        if (refresh_vexo_hierarchy() != 0)
            return VEXO_STATUS_FAILURE;
        // The length sent covers the header and the payload together.
        result = ovnnet_callback(aw_port_number, PageCode, PageLength + IOCTL_HEADER_SIZE, IoctlBuffer, capacity);
    } else if (driver_type == VEXO_DRIVER_ISCSI && (vexo_glob.iscsi.driver_type[slot] & VEXO_DRV_CALLBACK)) {
        // The iSCSI callback path returns its own result and does not fall through to the errno
        // mapping below.
        result = ovniscsi_callback(aw_port_number, PageCode, PageLength + IOCTL_HEADER_SIZE, IoctlBuffer, capacity);
        if (result != 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Unable to process command ioctl_result = %d\n", entry,
                   result);
            return transport_failure(VEXO_STATUS_INTERNAL_ERROR);
        }
        return VEXO_STATUS_SUCCESS;
    } else if (driver_type == VEXO_DRIVER_ISCSI) {
        result = ioctl(oshandle, VEXO_ISCSI_IOCTL_PASSTHROUGH, IoctlBuffer);
        // errno is saved at once, before any logging can change it. A failed NIC callback or an
        // unsent command leaves it 0.
        saved_errno = errno;
    }
    // Any other combination (a NIC function without callbacks, an unknown
    // driver kind) sends nothing.

    if (result == 0)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Unable to process command ioctl_result = %d errno = %d err_str = %s\n",
           entry, result, saved_errno, std::strerror(saved_errno));
    // EIO from the ioctl is reported as VEXO_STATUS_ARM_TIMEOUT, and every other failure as
    // VEXO_STATUS_INTERNAL_ERROR.
    if (saved_errno == EIO)
        return transport_failure(VEXO_STATUS_ARM_TIMEOUT);
    return transport_failure(VEXO_STATUS_INTERNAL_ERROR);
}
