/*
 * Reads, checks, edits and writes back the adapter's iSCSI region images: a 16-byte header whose
 * second word counts an area of type-length-value entries. Reads and writes move a whole region
 * through the driver's object ioctls. The in-memory edits never change their input, and each
 * returns a new image or null. Every edit first requires the image to pass iscsi_region_check.
 * region_cycle chains such edits between one read and one write, stripping the pad entry first and
 * padding again last. A region 3 boot change may be followed by a region 2 CHAP change, and region
 * 3 is rewritten as read if that second step fails.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

const size_t kNameAt = 8;       // object name in read and write requests
const size_t kWriteDataAt = 112; // image in a write request
const size_t kWriteExtra = 128;  // write request bytes beside the entry area
// Bit 31 of the second word of a read answer when the whole object came back, and bit 31 of the
// first word of a write request beside the image size.
const uint32_t kEof = 0x80000000u;
// 3 bytes: the type byte and 16-bit length every entry starts with. An entry occupies its length
// field plus these 3 bytes.
const size_t kTlvHeader = sizeof(GENERIC_ISCSI_TYPE_LEN);
// 27 bytes: the fixed part of a boot target entry, up to the variable address.
const size_t kBootFixed = offsetof(ISCSI_TGT_BOOT_TLV, ip_address);

// Session record (MGMT_SESSION_INFO) and its first connection.
const size_t kIsid = 8, kFlags = 16, kTargetName = 24, kTargetNameSize = 224;
// Offsets into the session record's data bytes; the connection offsets are relative to the first
// connection's start.
const size_t kConn = ISCSI_SESSION_CONN_LIST;
const size_t kDestPort = kConn + 10, kDestIp = kConn + 44, kConnOptions = kConn + 92;
const size_t kIpType = 3, kIpBytes = 4; // inside an IP_ADDRESS_FORMAT
const uint8_t kIpv4 = 1, kIpv6 = 16;

// The entry area begins at byte 16 of an image.
uint8_t *entries(VEXO_ISCSI_REGION *r)
{
    return reinterpret_cast<uint8_t *>(r) + ISCSI_REGION_HEADER_SIZE;
}

const uint8_t *entries(const VEXO_ISCSI_REGION *r)
{
    return reinterpret_cast<const uint8_t *>(r) + ISCSI_REGION_HEADER_SIZE;
}

// The area length is the word at byte 4, the same word set_area_length writes.
uint32_t area_length(const VEXO_ISCSI_REGION *r)
{
    return le32_at(reinterpret_cast<const uint8_t *>(r) + 4);
}

// Writes the length least significant byte first, one byte at a time, so no alignment or host byte
// order is assumed.
void set_area_length(VEXO_ISCSI_REGION *r, uint32_t len)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(r) + 4;
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(len >> (8 * i));
}

// A new image of 16 + `area` bytes, or null.
VEXO_ISCSI_REGION *new_image(size_t area)
{
    // Refuses an area that one read answer could not carry back. An area of 0 gives a bare header.
    if (area > ISCSI_REGION_MAX_ENTRIES)
        return nullptr;
    return static_cast<VEXO_ISCSI_REGION *>(vexo_dcalloc(ISCSI_REGION_HEADER_SIZE + area));
}

// The entries of an area, one at a time. The walk never leaves the area: an
// entry whose header or value runs past it ends the walk as malformed.
struct Walk {
    const uint8_t *area;
    uint32_t len;
    uint32_t at = 0;
    bool bad = false;

    Walk(const VEXO_ISCSI_REGION *r) : area(entries(r)), len(area_length(r)) {}
    // The next entry's offset and size (header included); false at the end.
    bool next(uint32_t *off, uint32_t *size)
    {
        // Reaching exactly len is the normal end. An empty area ends at once with bad still false.
        if (at >= len)
            return false;
        if (len - at < kTlvHeader) {
            bad = true;
            return false;
        }
        // Example: at offset 7 of a 10-byte area, a length field of 0 gives s = 3 and the entry
        // ends exactly at 10. A length field of 1 gives 4 > 3 and marks the area malformed.
        uint32_t s = static_cast<uint32_t>(le16_at(area + at + 1)) + kTlvHeader;
        if (s > len - at) {
            bad = true;
            return false;
        }
        *off = at;
        *size = s;
        at += s;
        return true;
    }
    uint8_t type(uint32_t off) const { return area[off]; }
};

// The image must be sound before an edit touches it.
bool sound(const VEXO_ISCSI_REGION *image)
{
    // Checks the image against its own declared size, so the check's walk covers exactly the
    // header's area.
    return image && iscsi_region_check(reinterpret_cast<const uint8_t *>(image), iscsi_region_size(image)) == 0;
}

// A copy of `image` keeping only the entries `drop` does not select.
template <typename Pred> VEXO_ISCSI_REGION *filter(const VEXO_ISCSI_REGION *image, Pred drop)
{
    // The first pass records kept spans and counts dropped bytes; the exact-size copy is allocated
    // only after the walk ends cleanly. drop sees each entry's start and full size, header
    // included.
    uint32_t len = area_length(image);
    uint32_t removed = 0, off, size;
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    Walk w(image);
    while (w.next(&off, &size)) {
        if (drop(entries(image) + off, size))
            removed += size;
        else
            kept.emplace_back(off, size);
    }
    // A malformed tail gives null rather than a partial copy.
    if (w.bad)
        return nullptr;
    VEXO_ISCSI_REGION *out = new_image(len - removed);
    if (!out)
        return nullptr;
    // The header is copied whole and its length word then replaced with the smaller size. Kept
    // entries are packed back to back in their original order.
    std::memcpy(out, image, ISCSI_REGION_HEADER_SIZE);
    set_area_length(out, len - removed);
    uint32_t put = 0;
    for (const auto &k : kept) {
        std::memcpy(entries(out) + put, entries(image) + k.first, k.second);
        put += k.second;
    }
    return out;
}

// The first connection's negotiated login options of a session record.
MGMT_CONN_LOGIN_OPTIONS conn_options(const GET_A_SESSION_PARAMS *s)
{
    // Copied into a local so callers read the fields without casting into the record's raw bytes.
    MGMT_CONN_LOGIN_OPTIONS o;
    std::memcpy(&o, s->data + kConnOptions, sizeof o);
    return o;
}

bool mutual_chap(const MGMT_CONN_LOGIN_OPTIONS &o)
{
    // Auth method type 1 with CHAP flags 1. create_TLV records this as chap_auth 2, and the boot
    // cycles then also change region 2.
    return o.auth_data.auth_method_type == 1 && o.auth_data.chap_srp_format.chap.flags == 1;
}

// Address length of an IP type: 4, 16, or 0 for any other type.
size_t address_length(uint8_t ip_type)
{
    // A length of 0 makes the address copies and comparisons in create_TLV and remove_boot_tlv
    // cover no bytes.
    return ip_type == kIpv4 ? 4 : (ip_type == kIpv6 ? 16 : 0);
}

size_t target_name_length(const GET_A_SESSION_PARAMS *s)
{
    // Bounded by the 224-byte field, so a name with no terminator counts as 224.
    return strnlen(reinterpret_cast<const char *>(s->data + kTargetName), kTargetNameSize);
}

bool region_name(char *out, unsigned int phba_port, int region)
{
    // Example: port 0x1a and region 3 give "/iscsidata/Port1a/Instance0/Region3". Returns true
    // only when the name and its terminator fit; a truncated name is refused.
    int n = std::snprintf(out, ISCSI_REGION_NAME_SIZE, "/iscsidata/Port%x/Instance0/Region%d", phba_port, region);
    return n > 0 && static_cast<size_t>(n) < ISCSI_REGION_NAME_SIZE;
}

// Copies a region's image into a new one with the entry appended: `size`
// bytes from `entry` and `zeros` zero bytes.
VEXO_ISCSI_REGION *append(const VEXO_ISCSI_REGION *image, const uint8_t *entry, size_t size, size_t zeros)
{
    uint32_t len = area_length(image);
    // The area grows by size + zeros. The zero bytes are not written here and are left as
    // new_image's vexo_dcalloc block supplies them.
    VEXO_ISCSI_REGION *out = new_image(len + size + zeros);
    if (!out)
        return nullptr;
    // Copies the header and the old area together; the header's length is then replaced.
    std::memcpy(out, image, ISCSI_REGION_HEADER_SIZE + len);
    std::memcpy(entries(out) + len, entry, size);
    set_area_length(out, static_cast<uint32_t>(len + size + zeros));
    return out;
}

} // namespace

uint32_t iscsi_region_size(const VEXO_ISCSI_REGION *image)
{
    // Null counts as 0 bytes, which iscsi_region_check rejects.
    return image ? ISCSI_REGION_HEADER_SIZE + area_length(image) : 0;
}

int iscsi_region_check(const uint8_t *bytes, uint32_t size)
{
    // Rejects bytes too short for a header or larger than one read answer can carry.
    if (!bytes || size < ISCSI_REGION_HEADER_SIZE || size > ISCSI_REGION_MAX_IMAGE)
        return 1;
    const VEXO_ISCSI_REGION *r = reinterpret_cast<const VEXO_ISCSI_REGION *>(bytes);
    // The declared area must lie inside the given bytes. Bytes after the area are allowed and
    // ignored.
    if (area_length(r) > size - ISCSI_REGION_HEADER_SIZE)
        return 1;
    Walk w(r);
    uint32_t off, s;
    // The loop only advances the walk. Success depends on whether the walk ended without marking
    // the area bad.
    while (w.next(&off, &s)) {
    }
    return w.bad ? 1 : 0;
}

VEXO_ISCSI_REGION *VEXO_read_iscsi_region(int aw_port_number, unsigned int domainId, unsigned int phba_port,
                                          int region)
{
    char name[ISCSI_REGION_NAME_SIZE];
    if (!region_name(name, phba_port, region))
        return nullptr;
    // One buffer serves as request and answer. The name goes in at byte 8, and the answer brings
    // its length in the first word, its EOF flag in bit 31 of the second word, and the image from
    // byte 8.
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(ISCSI_REGION_READ_SIZE));
    if (!buf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    // Zeroing clears the rest of the request and leaves the copied name terminated.
    std::memset(buf, 0, ISCSI_REGION_READ_SIZE);
    std::memcpy(buf + kNameAt, name, std::strlen(name) + 1);
    VEXO_status_t status = ioctl_common_read_object_version1(
        aw_port_number, reinterpret_cast<READ_OBJECT_PARAMS *>(buf), static_cast<uint16_t>(ISCSI_REGION_READ_SIZE),
        domainId, phba_port, VEXO_DRIVER_ISCSI);
    VEXO_ISCSI_REGION *image = nullptr;
    // Read on every path but used only once the status is success.
    uint32_t actual = le32_at(buf);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_common_read_object_version1 failed with status = %d\n",
               __func__, status);
    } else if (actual == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: actual_read_length is zero\n", __func__);
    } else if (!(le32_at(buf + 4) & kEof)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: eof not reached\n", __func__);
    } else if (actual > ISCSI_REGION_READ_SIZE - kNameAt ||
               iscsi_region_check(buf + kNameAt, actual) != 0) {
        // Neither the answer's length nor the header's is trusted beyond the
        // bytes that came back.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: region %d of %u bytes is malformed\n", __func__, region,
               actual);
    } else if (!(image = static_cast<VEXO_ISCSI_REGION *>(vexo_dmalloc(actual)))) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
    } else {
        // Only the answer's own length is kept, so the block can be smaller than VEXO_ISCSI_REGION
        // declares; users must go by the header length.
        std::memcpy(image, buf + kNameAt, actual);
    }
    // buf is freed on every path, and image stays null on each failure.
    vexo_dfree(buf);
    return image;
}

VEXO_ISCSI_BOOT_REGION *VEXO_read_iscsi_boot_region(int aw_port_number, unsigned int domainId,
                                                    unsigned int phba_port, int region)
{
    // Boot regions share the general image type, so the general read serves both.
    return VEXO_read_iscsi_region(aw_port_number, domainId, phba_port, region);
}

int VEXO_write_iscsi_region(int aw_port_number, unsigned int domainId, unsigned int phba_port, int region,
                            const VEXO_ISCSI_REGION *image)
{
    char name[ISCSI_REGION_NAME_SIZE];
    if (!image || !region_name(name, phba_port, region))
        return 1;
    // The header's length decides how many bytes are copied from image, so the block must hold at
    // least 16 + len bytes.
    uint32_t len = area_length(image);
    // A region larger than one read answer could never be read back.
    if (len > ISCSI_REGION_MAX_ENTRIES) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: region length %u is too large\n", __func__, len);
        return 1;
    }
    // Request layout: the size word, the name at 8 and the image at 112. The extra 128 bytes are
    // the 112 before the image plus its 16-byte header, so total ends exactly where the copied
    // image ends.
    size_t total = len + kWriteExtra;
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(total));
    if (!buf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return 1;
    }
    std::memset(buf, 0, total);
    // Example: a 100-byte area gives 116 in the low 24 bits with bit 31 set, 0x80000074.
    uint32_t word = ((len + ISCSI_REGION_HEADER_SIZE) & 0xFFFFFFu) | kEof;
    for (int i = 0; i < 4; ++i)
        buf[i] = static_cast<uint8_t>(word >> (8 * i));
    std::memcpy(buf + kNameAt, name, std::strlen(name) + 1);
    std::memcpy(buf + kWriteDataAt, image, len + ISCSI_REGION_HEADER_SIZE);
    VEXO_status_t status = ioctl_common_write_object_version1(aw_port_number,
                                                              reinterpret_cast<WRITE_OBJECT_PARAMS *>(buf),
                                                              static_cast<uint16_t>(total), domainId, phba_port,
                                                              VEXO_DRIVER_ISCSI);
    // After the call, the first word and byte 4 of buf are logged as the actual write length and
    // the change status.
    if (status != VEXO_STATUS_SUCCESS)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_common_write_object_version1 failed with status = %d\n",
               __func__, status);
    else
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: change_status = %d actual_write_length = %u\n", __func__,
               buf[4], le32_at(buf));
    vexo_dfree(buf);
    // The driver's status is returned as is. The early refusals above return 1.
    return static_cast<int>(status);
}

int VEXO_write_iscsi_boot_region(int aw_port_number, unsigned int domainId, unsigned int phba_port, int region,
                                 const VEXO_ISCSI_BOOT_REGION *image)
{
    return VEXO_write_iscsi_region(aw_port_number, domainId, phba_port, region, image);
}

VEXO_ISCSI_REGION *VEXO_remove_pad_tlv(const VEXO_ISCSI_REGION *image)
{
    // Only the first pad entry goes; an entry after it (which a sound region
    // never has) is kept rather than cut.
    bool found = false;
    // sound runs before filter, so the pad search never walks a malformed area. found is captured
    // by reference and so persists across the walk's calls.
    VEXO_ISCSI_REGION *out = sound(image) ? filter(image, [&found](const uint8_t *e, uint32_t) {
        if (found || e[0] != ISCSI_TLV_PAD)
            return false;
        found = true;
        return true;
    })
                                          : nullptr;
    if (!out)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
    return out;
}

VEXO_ISCSI_REGION *VEXO_add_pad_tlv(const VEXO_ISCSI_REGION *image)
{
    if (!sound(image)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to create new iscsi region\n", __func__);
        return nullptr;
    }
    uint32_t len = area_length(image);
    uint32_t rest = len % 4;
    // Example: len 10 leaves rest 2, so p is 3 and a 6-byte pad makes 16. Len 11 gives p 2 and
    // grow 5, also 16. Len 9 gives p 0 and grow 3, making 12. Len 8 adds nothing.
    uint32_t p = rest == 0 || rest == 1 ? 0 : 5 - rest;
    uint32_t grow = rest == 0 ? 0 : p + static_cast<uint32_t>(kTlvHeader);
    // Even when grow is 0 the result is a new copy, so the caller owns and frees it like any
    // other.
    VEXO_ISCSI_REGION *out = new_image(len + grow);
    if (!out) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to create new iscsi region\n", __func__);
        return nullptr;
    }
    std::memcpy(out, image, ISCSI_REGION_HEADER_SIZE + len);
    if (grow) {
        // Only the pad header is written. Its p value bytes are left as the new block holds them.
        uint8_t *pad = entries(out) + len;
        pad[0] = ISCSI_TLV_PAD;
        put_le16(pad + 1, static_cast<uint16_t>(p));
        set_area_length(out, len + grow);
    }
    return out;
}

VEXO_ISCSI_REGION *VEXO_remove_boot_tlv(const VEXO_ISCSI_REGION *image, const GET_A_SESSION_PARAMS *session,
                                        int mode)
{
    // Mode 1 needs no session and mode 2 needs one; any other mode is refused.
    if (!sound(image) || (mode != ISCSI_REMOVE_ALL_BOOT && mode != ISCSI_REMOVE_SESSION_BOOT) ||
        (mode == ISCSI_REMOVE_SESSION_BOOT && !session)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
        return nullptr;
    }
    // The session's keys.
    char name[kTargetNameSize + 1] = "";
    char isid[8] = "";
    uint8_t ip_ver = 0;
    size_t alen = 0;
    uint32_t flags = 0;
    const uint8_t *address = nullptr;
    // In mode 1 the keys stay empty, because selected returns before it uses them.
    if (mode == ISCSI_REMOVE_SESSION_BOOT) {
        const uint8_t *s = session->data;
        // name is one byte longer than the field and starts zeroed, so it stays terminated even
        // for a 224-byte name.
        std::memcpy(name, s + kTargetName, target_name_length(session));
        // Example: ISID bytes 4 and 5 of 0x12 and 0x34 give "1234". create_TLV stores the same
        // pair as qualifier 0x1234, which formats back to "1234".
        std::snprintf(isid, sizeof isid, "%02x%02x", s[kIsid + 4], s[kIsid + 5]);
        uint8_t ip_type = s[kDestIp + kIpType];
        alen = address_length(ip_type);
        // Follows create_TLV's rule: 1 for IPv6 and 0 for any other type.
        ip_ver = ip_type == kIpv6 ? 1 : 0;
        address = s + kDestIp + kIpBytes;
        flags = le32_at(s + kFlags);
    }
    // In mode 2 an entry is dropped only when the session's flags allow its type and its target
    // name, ISID qualifier, IP version and address all match.
    auto selected = [&](const uint8_t *e, uint32_t size) -> bool {
        uint8_t type = e[0];
        if (type != ISCSI_TLV_BOOT_TARGET && type != ISCSI_TLV_BOOT_TARGET_ALT)
            return false;
        if (mode == ISCSI_REMOVE_ALL_BOOT)
            return true;
        // Type 4 entries answer to flag 0x400 and type 3 entries to flag 0x100. An entry whose
        // flag the session lacks is kept.
        bool flagged = (type == ISCSI_TLV_BOOT_TARGET_ALT && (flags & ISCSI_SESSION_FLAG_BOOT_ALT)) ||
                       (type == ISCSI_TLV_BOOT_TARGET && (flags & ISCSI_SESSION_FLAG_BOOT));
        if (!flagged || size < kBootFixed)
            return false;
        const ISCSI_TGT_BOOT_TLV *b = reinterpret_cast<const ISCSI_TGT_BOOT_TLV *>(e);
        // The entry's own address length places its name; nothing is read
        // outside the entry.
        size_t own = b->ip_ver == 1 ? 16 : 4;
        size_t nlen = b->tgt_iscsi_iqn_name_len;
        // Both the entry's own address length and the session's must fit inside the entry, so the
        // later memcmp of alen bytes stays in bounds.
        if (kBootFixed + std::max(own, alen) > size || kBootFixed + own + nlen > size)
            return false;
        // Names must have equal length and are compared without regard to case.
        if (nlen != std::strlen(name) || strncasecmp(reinterpret_cast<const char *>(e + kBootFixed + own), name, nlen))
            return false;
        char qualifier[8];
        std::snprintf(qualifier, sizeof qualifier, "%04x", le16_at(e + offsetof(ISCSI_TGT_BOOT_TLV, isid_qualifier)));
        // With an unknown session IP type, alen is 0 and the address compare matches any address.
        return strcasecmp(qualifier, isid) == 0 && b->ip_ver == ip_ver &&
               std::memcmp(e + kBootFixed, address, alen) == 0;
    };
    VEXO_ISCSI_REGION *out = filter(image, selected);
    if (!out)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
    return out;
}

VEXO_ISCSI_REGION *VEXO_delete_initiator_chap_tlv(const VEXO_ISCSI_REGION *image)
{
    // Removes all type 2 and type 3 entries. The cycles here apply this only to region 2.
    VEXO_ISCSI_REGION *out = sound(image) ? filter(image, [](const uint8_t *e, uint32_t) {
        return e[0] == ISCSI_TLV_CHAP_NAME || e[0] == ISCSI_TLV_CHAP_SECRET;
    })
                                          : nullptr;
    if (!out)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
    return out;
}

VEXO_ISCSI_REGION *VEXO_add_initiator_chap_tlv(const VEXO_ISCSI_REGION *image, const GET_A_SESSION_PARAMS *session)
{
    if (!sound(image) || !session) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
        return nullptr;
    }
    // All lengths and bytes come from the session's first connection options.
    MGMT_CONN_LOGIN_OPTIONS o = conn_options(session);
    const MGMT_CHAP_FORMAT &chap = o.auth_data.chap_srp_format.chap;
    // Lengths from the firmware are bounded by their fields.
    if (chap.intr_chap_name_length > MGMT_CHAP_NAME_SIZE || chap.intr_secret_length > MGMT_CHAP_SECRET_SIZE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: chap name length %u or secret length %u is too long\n",
               __func__, chap.intr_chap_name_length, chap.intr_secret_length);
        return nullptr;
    }
    // Each entry is 3 header bytes, a status byte and the value, and its length field counts
    // status plus value. Example: a 10-byte name makes a 14-byte entry with length 11, which the
    // walk reads back as 11 + 3 = 14.
    size_t nsize = chap.intr_chap_name_length + 4u, ssize = chap.intr_secret_length + 4u;
    // Both entries are built in one block, name first, so a single append adds them in that order.
    uint8_t *both = static_cast<uint8_t *>(vexo_dcalloc(nsize + ssize));
    if (!both) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: chap_name_tlv is NULL\n", __func__);
        return nullptr;
    }
    both[0] = ISCSI_TLV_CHAP_NAME;
    put_le16(both + 1, static_cast<uint16_t>(chap.intr_chap_name_length + 1));
    both[3] = ISCSI_TLV_STATUS_VALID;
    std::memcpy(both + 4, chap.intr_chap_name, chap.intr_chap_name_length);
    uint8_t *secret = both + nsize;
    secret[0] = ISCSI_TLV_CHAP_SECRET;
    put_le16(secret + 1, static_cast<uint16_t>(chap.intr_secret_length + 1));
    secret[3] = ISCSI_TLV_STATUS_VALID;
    std::memcpy(secret + 4, chap.intr_secret, chap.intr_secret_length);
    // zeros is 0 because each entry's length already covers its whole body.
    VEXO_ISCSI_REGION *out = append(image, both, nsize + ssize, 0);
    vexo_dfree(both);
    if (!out)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_iscsi_region is NULL\n", __func__);
    return out;
}

ISCSI_TGT_BOOT_TLV *VEXO_create_TLV(const GET_A_SESSION_PARAMS *session, int priority, int target_num)
{
    if (!session) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to create new tlv\n", __func__);
        return nullptr;
    }
    const uint8_t *s = session->data;
    uint8_t ip_type = s[kDestIp + kIpType];
    size_t alen = address_length(ip_type);
    size_t n = target_name_length(session);
    MGMT_CONN_LOGIN_OPTIONS o = conn_options(session);
    const MGMT_CHAP_FORMAT &chap = o.auth_data.chap_srp_format.chap;
    bool use_chap = o.auth_data.auth_method_type == 1;
    bool mutual = mutual_chap(o);
    // Target CHAP fields are used for one-way or mutual CHAP, and initiator fields only for
    // mutual. Otherwise their lengths are 0 and their copies write nothing.
    size_t tcn = use_chap ? chap.target_chap_name_length : 0, tcs = use_chap ? chap.target_secret_length : 0;
    size_t icn = mutual ? chap.intr_chap_name_length : 0, ics = mutual ? chap.intr_secret_length : 0;
    // Each length is one byte in the entry and bounded by its field.
    if (tcn > 255 || icn > 255 || tcs > MGMT_CHAP_SECRET_SIZE || ics > MGMT_CHAP_SECRET_SIZE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: a chap name or secret is too long for the entry\n",
               __func__);
        return nullptr;
    }
    // Example: IPv4, a 20-byte target name and no CHAP give 27 + 2 + 4 + 20 = 53 bytes. The 2 are
    // the initiator CHAP length bytes, which are written even when both are 0.
    size_t total = kBootFixed + 2 + alen + n + tcn + tcs + icn + ics;
    uint8_t *e = static_cast<uint8_t *>(vexo_dcalloc(total));
    if (!e) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to create new tlv\n", __func__);
        return nullptr;
    }
    ISCSI_TGT_BOOT_TLV *b = reinterpret_cast<ISCSI_TGT_BOOT_TLV *>(e);
    b->type_len.type = ISCSI_TLV_BOOT_TARGET;
    // Unlike the CHAP entries, this length field holds the built size with the header counted.
    // edit_append_boot adds three zero bytes so the walk's length plus 3 still lands on the next
    // entry.
    put_le16(e + 1, static_cast<uint16_t>(total));
    b->status = ISCSI_TLV_STATUS_VALID;
    b->target_num = static_cast<uint8_t>(target_num);
    b->priority = static_cast<uint8_t>(priority);
    b->source = 0;
    b->connectivity = 1;
    // mutual implies use_chap, so 2 appears only when CHAP is in use.
    b->chap_auth = !use_chap ? 0 : (mutual ? 2 : 1);
    // ISID bytes 4 and 5 are combined high byte first and then stored little-endian.
    // remove_boot_tlv matches the value through its hex form.
    put_le16(e + offsetof(ISCSI_TGT_BOOT_TLV, isid_qualifier),
             static_cast<uint16_t>((s[kIsid + 4] << 8) + s[kIsid + 5]));
    b->header_digest = o.header_digest;
    b->data_digest = o.data_digest;
    // The destination port is copied as the 16-bit value read from the session record.
    put_le16(e + offsetof(ISCSI_TGT_BOOT_TLV, tcp_port_tlv), le16_at(s + kDestPort));
    b->ip_ver = ip_type == kIpv6 ? 1 : 0;
    b->tgt_iscsi_iqn_name_len = static_cast<uint8_t>(n);
    b->tgt_chap_id_len = static_cast<uint8_t>(tcn);
    b->tgt_chap_secret_len = static_cast<uint8_t>(tcs);
    // The variable part runs: address, target name, target CHAP name, target secret, two initiator
    // length bytes, initiator name, initiator secret. p advances by each length, so the last copy
    // ends exactly at total.
    uint8_t *p = e + kBootFixed;
    std::memcpy(p, s + kDestIp + kIpBytes, alen);
    p += alen;
    std::memcpy(p, s + kTargetName, n);
    p += n;
    std::memcpy(p, chap.target_chap_name, tcn);
    p += tcn;
    std::memcpy(p, chap.target_secret, tcs);
    p += tcs;
    *p++ = static_cast<uint8_t>(icn);
    *p++ = static_cast<uint8_t>(ics);
    std::memcpy(p, chap.intr_chap_name, icn);
    p += icn;
    std::memcpy(p, chap.intr_secret, ics);
    // The caller owns the returned block and frees it with vexo_dfree.
    return b;
}

namespace
{

// The edit of one cycle: a new image from the current one, or null.
typedef VEXO_ISCSI_REGION *(*Edit)(const VEXO_ISCSI_REGION *image, const void *arg);

// Reads a region, applies the edits in order and writes the result: 0 when
// every step succeeded, else 1 with nothing written. `original` (may be
// null) receives the region as read, for the caller to put back.
int region_cycle(const char *who, int aw_port_number, unsigned int domainId, unsigned int phba_port, int no,
                 const Edit *edits, const char *const *failures, size_t count, const void *arg,
                 VEXO_ISCSI_REGION **original)
{
    // The region is read once. Each edit consumes the previous result, and each intermediate is
    // freed as soon as the next one exists.
    VEXO_ISCSI_REGION *cur = VEXO_read_iscsi_region(aw_port_number, domainId, phba_port, no);
    if (!cur) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Could not read iscsi region\n", who);
        return 1;
    }
    // An empty region is refused before any edit, so nothing is written to it.
    if (area_length(cur) == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
               "%s: The Length from iSCSI Region header is zero, means there are no TLV's present.\n", who);
        vexo_dfree(cur);
        return 1;
    }
    // read is kept apart from cur so the image as read is not freed during the chain and can be
    // handed back through original.
    VEXO_ISCSI_REGION *read = cur;
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        VEXO_ISCSI_REGION *next = edits[i](cur, arg);
        // The first edit's input is read itself, which must survive; every later input is an
        // intermediate owned here.
        if (cur != read)
            vexo_dfree(cur);
        cur = next;
        if (!cur) {
            // Each failure format takes who as its only argument.
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, failures[i], who);
            result = 1;
            break;
        }
    }
    // The write is attempted only when every edit succeeded.
    if (result == 0 && VEXO_write_iscsi_region(aw_port_number, domainId, phba_port, no, cur) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Could not write iscsi region\n", who);
        result = 1;
    }
    if (cur && cur != read)
        vexo_dfree(cur);
    // original receives the read image only on full success. On any failure it is left untouched
    // and the read image is freed.
    if (original && result == 0)
        *original = read;
    else
        vexo_dfree(read);
    return result;
}

// These adapters give each edit the common Edit shape. arg carries what the chosen edit needs, or
// is ignored.
VEXO_ISCSI_REGION *edit_remove_pad(const VEXO_ISCSI_REGION *image, const void *)
{
    return VEXO_remove_pad_tlv(image);
}

VEXO_ISCSI_REGION *edit_add_pad(const VEXO_ISCSI_REGION *image, const void *)
{
    return VEXO_add_pad_tlv(image);
}

VEXO_ISCSI_REGION *edit_delete_chap(const VEXO_ISCSI_REGION *image, const void *)
{
    return VEXO_delete_initiator_chap_tlv(image);
}

VEXO_ISCSI_REGION *edit_add_chap(const VEXO_ISCSI_REGION *image, const void *arg)
{
    return VEXO_add_initiator_chap_tlv(image, static_cast<const GET_A_SESSION_PARAMS *>(arg));
}

VEXO_ISCSI_REGION *edit_remove_session_boot(const VEXO_ISCSI_REGION *image, const void *arg)
{
    return VEXO_remove_boot_tlv(image, static_cast<const GET_A_SESSION_PARAMS *>(arg), ISCSI_REMOVE_SESSION_BOOT);
}

// Argument of the add-boot cycle: the session whose old entries are matched, and the entry to
// append.
struct NewBoot {
    const GET_A_SESSION_PARAMS *session;
    const ISCSI_TGT_BOOT_TLV *entry;
};

// Removes only this session's earlier boot entries before the new one is appended.
VEXO_ISCSI_REGION *edit_remove_own_boot(const VEXO_ISCSI_REGION *image, const void *arg)
{
    return edit_remove_session_boot(image, static_cast<const NewBoot *>(arg)->session);
}

// The built entry and three zero bytes, which its length field counts.
VEXO_ISCSI_REGION *edit_append_boot(const VEXO_ISCSI_REGION *image, const void *arg)
{
    const ISCSI_TGT_BOOT_TLV *e = static_cast<const NewBoot *>(arg)->entry;
    // Example: a 53-byte entry has length field 53. Appending 53 bytes plus 3 zeros adds 56, which
    // the walk reads back as 53 + 3.
    return append(image, reinterpret_cast<const uint8_t *>(e), e->type_len.length, kTlvHeader);
}

// Formats handed to region_cycle, one per edit position, each with a single %s for the caller's
// name.
const char kPadFailed[] = "%s: Failed to delete pad tlv from the iscsi region\n";
const char kBootFailed[] = "%s: Failed to delete boot target tlv's from the iscsi region\n";
const char kAppendFailed[] = "%s: Could not allocate memory for iscsi_region_new\n";
const char kAddPadFailed[] = "%s: iscsi_add_padtlv is NULL\n";
const char kChapRemoveFailed[] = "%s: Failed to remove chap tlv's from the iscsi region\n";
const char kChapAddFailed[] = "%s: Failed to add chap tlv's to the iscsi region\n";

// Puts region 3 back as it was read when the region 2 step that belongs to
// it failed, so the two never disagree.
void restore_boot_region(const char *who, int aw_port_number, unsigned int domainId, unsigned int phba_port,
                         const VEXO_ISCSI_REGION *original)
{
    // A failed restore is only logged; it is not retried.
    if (VEXO_write_iscsi_region(aw_port_number, domainId, phba_port, ISCSI_REGION_BOOT, original) != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Could not restore iscsi region 3\n", who);
}

} // namespace

int VEXO_update_initiator_chap_region(int aw_port_number, unsigned int domainId, unsigned int phba_port,
                                      const GET_A_SESSION_PARAMS *session)
{
    if (!session)
        return 1;
    // Region 2 cycle: strip the pad, drop old CHAP entries, add the session's initiator CHAP, then
    // pad again.
    const Edit edits[] = {edit_remove_pad, edit_delete_chap, edit_add_chap, edit_add_pad};
    const char *const failures[] = {kPadFailed, kChapRemoveFailed, kChapAddFailed, kAddPadFailed};
    return region_cycle(__func__, aw_port_number, domainId, phba_port, ISCSI_REGION_INITIATOR, edits, failures, 4,
                        session, nullptr);
}

int VEXO_delete_initiator_chap_region(int aw_port_number, unsigned int domainId, unsigned int phba_port,
                                      const GET_A_SESSION_PARAMS *session)
{
    if (!session)
        return 1;
    // The same cycle without the add step, so region 2 is left with no initiator CHAP entries.
    const Edit edits[] = {edit_remove_pad, edit_delete_chap, edit_add_pad};
    const char *const failures[] = {kPadFailed, kChapRemoveFailed, kAddPadFailed};
    return region_cycle(__func__, aw_port_number, domainId, phba_port, ISCSI_REGION_INITIATOR, edits, failures, 3,
                        session, nullptr);
}

int VEXO_add_boottarget_tlv(int aw_port_number, unsigned int domainId, unsigned int phba_port, node *session,
                            int priority, int target_num)
{
    // The node's handle leads to the session record, fetched fresh from the adapter. info is freed
    // here on every path after it is obtained.
    node_handle *h = group_handle(session);
    if (!h) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed: Invalid session handle.\n", __func__);
        return 1;
    }
    GET_A_SESSION_PARAMS *info = VEXO_get_session_params(h->session_handle, aw_port_number, domainId, phba_port);
    if (!info)
        return 1;
    ISCSI_TGT_BOOT_TLV *entry = VEXO_create_TLV(info, priority, target_num);
    if (!entry) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: new_boot_tlv is NULL", __func__);
        vexo_dfree(info);
        return 1;
    }
    // Only this session's earlier entry gives way, so a secondary boot
    // target never wipes out the primary.
    NewBoot arg = {info, entry};
    // Region 3 is changed first. Region 2 changes only for mutual CHAP, and if that fails region 3
    // is put back as read.
    const Edit edits[] = {edit_remove_pad, edit_remove_own_boot, edit_append_boot, edit_add_pad};
    const char *const failures[] = {kPadFailed, kBootFailed, kAppendFailed, kAddPadFailed};
    // region_cycle sets this only on success, so it is non-null exactly when region 3 was written.
    VEXO_ISCSI_REGION *original = nullptr;
    int result = region_cycle(__func__, aw_port_number, domainId, phba_port, ISCSI_REGION_BOOT, edits, failures, 4,
                              &arg, &original);
    if (result == 0 && mutual_chap(conn_options(info)) &&
        VEXO_update_initiator_chap_region(aw_port_number, domainId, phba_port, info) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Could not update iscsi region 2\n", __func__);
        restore_boot_region(__func__, aw_port_number, domainId, phba_port, original);
        result = 1;
    }
    vexo_dfree(original);
    vexo_dfree(entry);
    vexo_dfree(info);
    return result;
}

int VEXO_delete_boottarget_tlv(int aw_port_number, unsigned int domainId, unsigned int phba_port,
                               const GET_A_SESSION_PARAMS *session)
{
    if (!session)
        return 1;
    // Removes this session's boot entries from region 3. When the session used mutual CHAP, it
    // then drops the region 2 CHAP entries, restoring region 3 if that step fails.
    const Edit edits[] = {edit_remove_pad, edit_remove_session_boot, edit_add_pad};
    const char *const failures[] = {kPadFailed, kBootFailed, kAddPadFailed};
    VEXO_ISCSI_REGION *original = nullptr;
    int result = region_cycle(__func__, aw_port_number, domainId, phba_port, ISCSI_REGION_BOOT, edits, failures, 3,
                              session, &original);
    if (result == 0 && mutual_chap(conn_options(session)) &&
        VEXO_delete_initiator_chap_region(aw_port_number, domainId, phba_port, session) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Could not delete iscsi region 2\n", __func__);
        restore_boot_region(__func__, aw_port_number, domainId, phba_port, original);
        result = 1;
    }
    vexo_dfree(original);
    return result;
}
