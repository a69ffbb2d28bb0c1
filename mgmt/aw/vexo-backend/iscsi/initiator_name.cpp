/*
 * Reads and writes the initiator name and alias and the iSCSI rate limits that the adapter's
 * firmware holds, and reads its iSNS enable flag. Each value lives in a fixed byte record at the
 * offsets below, and each record goes through the ioctl transport. Getters issue a read command
 * and copy the fields into properties of the group they are given. The name setter reads the whole
 * record first so the write carries the other field unchanged. The rate-limit setter writes one
 * limit and then reads both back, so the tree shows what the firmware took. Failures set a fixed
 * last status before returning.
 */
#include "mgmt/aw/vexo-backend/iscsi/initiator_name.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/validate.h"

namespace
{

// ISCSI_HBA_NAME_PARAMS
const size_t kNameFlags = 0;
// The name starts after the 4-byte flags word and fills 224 bytes, so the alias begins at 4 + 224
// = 228.
const size_t kName = 4;
const size_t kNameSize = 224;
const size_t kAlias = 228;
const size_t kAliasSize = 32;
// get_name_params sizes its alias buffer from this, keeping 31 characters plus the terminator for
// the property.
const size_t kAliasShown = 31;

// GET_QOS_PARAMS answer and SET_QOS_PARAMS request
const size_t kGetIos = 8;
// The read answer and the write request place the limits at different offsets: reads use 8 and 12,
// writes use 12 and 16, after the valid mask at 0.
const size_t kGetBytes = 12;
const size_t kSetIos = 12;
const size_t kSetBytes = 16;
// Bits of the request's first word that name the limit it carries. Each handler sets only its own
// bit, so one write changes one limit.
const uint32_t kValidIos = 0x4;
const uint32_t kValidBytes = 0x40;

// DISCOVERY_PARAMS: the iSNS flags follow the 544 bytes of SLP settings.
const size_t kIsnsFlags = 544;
// Bit 0 of the byte at offset 544 is all that get_discovery_params reports.
const uint8_t kIsnsEnabled = 0x01;

// Zeroes the whole field and then copies at most dst_size bytes. A source of exactly dst_size
// characters fills the field with no terminator, and a longer one is cut.
void put_field(uint8_t *dst, size_t dst_size, const char *src)
{
    std::memset(dst, 0, dst_size);
    std::memcpy(dst, src, strnlen(src, dst_size));
}

// Reads the name record, version 1 first; status 110 when no version
// answers.
VEXO_status_t read_name_record(int aw_port_number, unsigned int domainid, unsigned int phba_port,
                               ISCSI_HBA_NAME_PARAMS *rec)
{
    // flags bit 0 clear, as in every request
    std::memset(rec, 0, sizeof *rec);
    // Both fetch commands take the same record layout, so the fallback below reuses `rec`.
    VEXO_status_t st = ioctl_fetch_initiator_name_params_v1(aw_port_number, rec, domainid, phba_port);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: ioctl_fetch_initiator_name_params_v1 status = %d\n", __func__, st);
    // The record is cleared again so the version-0 read sees no bytes left from the failed
    // version-1 answer.
    if (st == VEXO_STATUS_INVALID_OPCODE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: initiator_name_params_v1 failed trying V0\n", __func__);
        std::memset(rec, 0, sizeof *rec);
        st = ioctl_fetch_initiator_name_params(aw_port_number, rec, domainid, phba_port);
    }
    // Reached by a version-1 failure other than invalid opcode and by a failed version-0 read
    // alike.
    if (st != VEXO_STATUS_SUCCESS)
        vexo_set_fixed_status(VEXO_STATUS_GET_INTR_NAME_FAILED);
    return st;
}

// A limit written by the node: a decimal count within 32 bits once scaled.
bool parse_limit(const char *value, uint32_t scale, uint32_t *out)
{
    // strtoul would accept leading blanks and a minus sign, which wraps "-1" to a huge value.
    // Requiring a digit first rejects both.
    if (!value || value[0] < '0' || value[0] > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(value, &end, 10);
    // The limit must still fit in 32 bits after scaling. With scale 1024, UINT32_MAX / 1024 =
    // 4194303, so 4194303 is taken (4294966272 bytes) and 4194304 is refused.
    if (errno != 0 || *end != '\0' || v > UINT32_MAX / scale)
        return false;
    *out = static_cast<uint32_t>(v) * scale;
    return true;
}

// The property's parent is the QoS group. A read (type 0) refreshes both limits from the firmware
// and answers from the cached property. A write validates the number, then sends the scaled value
// at `field` with its `valid` bit. `scale` 1024 turns the property's units of 1024 bytes into the
// bytes the firmware stores.
VEXO_status_t qos_handler(node *property, char *value, int type, size_t field, uint32_t valid, uint32_t scale)
{
    node *qos = property ? property->parent : nullptr;
    if (!qos || !value)
        return VEXO_STATUS_FAILURE;
    int aw = get_port_number(property);
    unsigned int domain = get_domain_id(property), port = get_phba_port_number(property);
    if (type == 0) {
        if (get_qos_params(aw, domain, port, qos) != 0)
            return VEXO_STATUS_FAILURE;
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    uint32_t limit = 0;
    // The property's own number check runs first; parse_limit then adds the digit-only and 32-bit
    // rule.
    if (vexo_property_number(property, value, nullptr) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (!parse_limit(value, scale, &limit)) {
        vexo_set_fixed_status(VEXO_STATUS_API_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    SET_QOS_PARAMS req;
    std::memset(&req, 0, sizeof req);
    // The valid mask goes in the first word; every other limit field stays zero and unflagged.
    put_le32(req.data, valid);
    put_le32(req.data + field, limit);
    VEXO_status_t st = ioctl_qos_set(aw, &req, domain, port, VEXO_DRIVER_ISCSI);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_qos_set failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_QOS_FAILED);
        return st;
    }
    // The re-read keeps the tree equal to the firmware. A failed re-read reports failure even
    // though the write went through.
    return get_qos_params(aw, domain, port, qos) != 0 ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

} // namespace

// On a failed read, the transport's status is returned as the int result instead of 1.
extern "C" int get_name_params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *property)
{
    node *group = property ? property->parent : nullptr;
    if (!group)
        return 1;
    ISCSI_HBA_NAME_PARAMS rec;
    VEXO_status_t st = read_name_record(aw_port_number, domainid, phba_port, &rec);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    // Each buffer is one byte longer than its field so the text is always terminated.
    char name[kNameSize + 1], alias[kAliasShown + 1];
    field_text(name, sizeof name, rec.data + kName, kNameSize);
    field_text(alias, sizeof alias, rec.data + kAlias, kAliasSize);
    // Both stores are attempted even when the first fails, and r ORs their failures.
    int r = set_prop_val(group, "InitiatorAlias", "%s", alias) != VEXO_STATUS_SUCCESS;
    r |= set_prop_val(group, "InitiatoriSCSIName", "%s", name) != VEXO_STATUS_SUCCESS;
    return r ? 1 : 0;
}

extern "C" int VEXO_set_initatorIQN_alias(node *property, char *value)
{
    if (!property || !value || !property->node_name)
        return 1;
    // The property's name decides which field gets `value`. The other field is written back as the
    // firmware returned it.
    const bool is_name = std::strcmp(property->node_name, "InitiatoriSCSIName") == 0;
    if (!is_name && std::strcmp(property->node_name, "InitiatorAlias") != 0)
        return 1;
    int aw = get_port_number(property);
    unsigned int domain = get_domain_id(property), port = get_phba_port_number(property);
    ISCSI_HBA_NAME_PARAMS rec;
    VEXO_status_t st = read_name_record(aw, domain, port, &rec);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    char name[kNameSize + 1], alias[kAliasSize + 1];
    field_text(name, sizeof name, rec.data + kName, kNameSize);
    field_text(alias, sizeof alias, rec.data + kAlias, kAliasSize);
    put_field(rec.data + kName, kNameSize, is_name ? value : name);
    put_field(rec.data + kAlias, kAliasSize, is_name ? alias : value);
    // The read answer may have set bit 0, so it is cleared again before the write.
    rec.data[kNameFlags] &= static_cast<uint8_t>(~1u);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s: name = %s alias = %s\n", __func__, is_name ? value : name,
           is_name ? alias : value);

    st = ioctl_save_initiator_name_params_v1(aw, &rec, domain, port);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: ioctl_save_initiator_name_params_v1 status = %d\n", __func__, st);
    // Only a version-1 write that the firmware does not know falls back. A version-0 failure
    // returns its own status, while a version-1 failure returns 1.
    if (st == VEXO_STATUS_INVALID_OPCODE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: save_initiator_name_params_v1 failed trying V0\n", __func__);
        st = ioctl_save_initiator_name_params(aw, &rec, domain, port);
        if (st != VEXO_STATUS_SUCCESS) {
            vexo_set_fixed_status(VEXO_STATUS_SET_INTR_NAME_FAILED);
            return st;
        }
        return 0;
    }
    if (st != VEXO_STATUS_SUCCESS) {
        // The transport's status stays; a failure that left none still
        // reads as the failed write.
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_SET_INTR_NAME_FAILED);
        return 1;
    }
    return 0;
}

// A read refreshes the group and answers from the cache. A name write is first validated, and
// `value` is replaced with the form validateISCSIName returns. An alias is written as given.
VEXO_status_t handle_name_params(node *property, char *value, int type)
{
    if (!property || !value || !property->node_name)
        return VEXO_STATUS_FAILURE;
    if (type == 0) {
        int r = get_name_params(get_port_number(property), get_domain_id(property), get_phba_port_number(property),
                                property);
        if (r != 0)
            return static_cast<VEXO_status_t>(r);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    if (strcasecmp(property->node_name, "InitiatoriSCSIName") == 0) {
        char folded[VEXO_ISCSI_NAME_SIZE];
        VEXO_status_t st = validateISCSIName(value, folded);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        // The value is rewritten in place, so the caller holds the stored name, assuming `value`
        // spans VEXO_VALUE_SIZE bytes.
        std::snprintf(value, VEXO_VALUE_SIZE, "%s", folded);
    }
    return VEXO_set_initatorIQN_alias(property, value) != 0 ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

extern "C" int get_qos_params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *qos)
{
    if (!qos)
        return 1;
    GET_QOS_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    VEXO_status_t st = ioctl_qos_get(aw_port_number, &rec, domainid, phba_port, VEXO_DRIVER_ISCSI);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_qos_get failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_GET_QOS_FAILED);
        return st;
    }
    // The firmware counts bytes and the property shows units of 1024. For example, 1048576 shows
    // as 1024, and writing 1024 sends 1048576 back.
    int r = set_prop_val(qos, "MaxBytesPerSecond", "%u", le32_at(rec.data + kGetBytes) >> 10) != VEXO_STATUS_SUCCESS;
    r |= set_prop_val(qos, "MaxIosPerSecond", "%u", le32_at(rec.data + kGetIos)) != VEXO_STATUS_SUCCESS;
    return r;
}

VEXO_status_t handle_MaxBytesPerSecond(node *property, char *value, int type)
{
    return qos_handler(property, value, type, kSetBytes, kValidBytes, 1024);
}

VEXO_status_t handle_MaxIosPerSecond(node *property, char *value, int type)
{
    return qos_handler(property, value, type, kSetIos, kValidIos, 1);
}

extern "C" int get_discovery_params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *isns)
{
    if (!isns)
        return 1;
    DISCOVERY_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    VEXO_status_t st = ioctl_get_discoveryparams(aw_port_number, &rec, domainid, phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_discoveryparams failed with status = %d\n", __func__,
               st);
        vexo_set_fixed_status(VEXO_STATUS_GET_DISCOVERY_FAILED);
        return st;
    }
    const char *enabled = (rec.data[kIsnsFlags] & kIsnsEnabled) ? "Yes" : "No";
    return set_prop_val(isns, "iSNSEnabled", "%s", enabled) != VEXO_STATUS_SUCCESS ? 1 : 0;
}
