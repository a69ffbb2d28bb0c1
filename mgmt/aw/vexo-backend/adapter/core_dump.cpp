/*
 * Collects an adapter core dump from the firmware through the NIC driver and stores it as a series
 * of segment records closed by a trailer. do_RetrieveStratolinkCoreDump creates a temporary file
 * beside the target and queries the dump properties. It then walks components, segments and
 * instances, handing each instance to VEXO_write_each_segment_data, which fetches pieces with
 * VEXO_get_coredump_segment, may compress them, and appends a header and data.
 * VEXO_record_core_dump appends the trailer, after which the temporary file is renamed over the
 * target or removed. do_RetrieveFwCliData sends one command-line string through the same segment
 * command and stores the answer in a file.
 */
#include "mgmt/aw/vexo-backend/adapter/core_dump.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/adapter/core_dump_templates.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "os/atomic_file.h"

// Incremented only when both a segment header and its data were appended, copied into the
// trailer's total_segements, and reset to 0 by do_RetrieveStratolinkCoreDump once the trailer has
// been attempted.
int successful_segments = 0;
// Set to 1 when a piece fetch fails or no function 0 is found; the trailer then gets
// coredump_status 0xFFFFFFFF and an empty dump type is recorded as "live". It is reset together
// with successful_segments.
uint8_t VEXO_CORE_DUMP_STATUS = 0;

namespace
{

// Appends one record to a dump file the way every write of a dump does: open
// for appending, write, close.
int append_bytes(const char *file_name, const void *data, size_t size)
{
    // "ab+" creates the file when it is absent and always writes at the end, so records land in
    // the order of the calls that make them.
    FILE *fp = VEXO_file_open(file_name, "ab+");
    if (!fp)
        return 1;
    // A zero size skips fwrite, so a null data pointer with no bytes is accepted and still counts
    // as success.
    bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    // fflush runs even when the write already failed, and a write error that only shows up at
    // flush time turns the result into 1.
    ok = std::fflush(fp) == 0 && ok;
    VEXO_file_close(fp);
    return ok ? 0 : 1;
}

// The file a dump is written to until its trailer is in: created exclusively
// beside the real file (a symlink's target, when it is one), so a failed
// dump never touches the old file.
struct DumpFile {
    // The resolved real path when realpath succeeds, otherwise the path as given, e.g. a target
    // that does not exist yet stays relative.
    std::string target;
    // Empty whenever no temporary file is live; both abandon and commit clear it.
    std::string temporary;
};

// Builds the temporary name "dir/.base.tmp.XXXXXX" from the target, e.g. "/var/dump.bin" gives
// "/var/.dump.bin.tmp.XXXXXX" and a bare "dump.bin" gives "./.dump.bin.tmp.XXXXXX". It returns
// false with nothing created on every rejection.
bool dump_file_begin(const char *path, DumpFile *f)
{
    // realpath writes into a PATH_MAX buffer, so the given path must fit in it with its
    // terminator.
    if (!path || !path[0] || std::strlen(path) >= PATH_MAX)
        return false;
    char resolved[PATH_MAX];
    f->target = realpath(path, resolved) ? resolved : path;
    struct stat old;
    bool exists = stat(f->target.c_str(), &old) == 0;
    // Only a regular file or a missing one is accepted as a target, since commit renames over it.
    if (exists && !S_ISREG(old.st_mode))
        return false;
    size_t slash = f->target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : f->target.substr(0, slash);
    std::string base = slash == std::string::npos ? f->target : f->target.substr(slash + 1);
    // A target ending in a slash, such as "/tmp/", has an empty base and is rejected.
    if (base.empty())
        return false;
    std::string name = dir + "/." + base + ".tmp.XXXXXX";
    if (name.size() >= PATH_MAX)
        return false;
    // mkstemp rewrites the X characters in place, so it needs a writable, terminated copy of the
    // name.
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    // mkstemp creates the file exclusively with mode 0600, which is why the mode is set explicitly
    // below.
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    f->temporary = tmpl.data();
    // An existing target's permission bits, special bits included, carry over to its replacement;
    // a new target gets 0644.
    bool ok = fchmod(fd, exists ? (old.st_mode & 07777) : 0644) == 0;
    // The descriptor is closed because every later write reopens the file by name.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        // On a failed chmod or close, the created file is removed so nothing is left beside the
        // target.
        unlink(f->temporary.c_str());
        return false;
    }
    return true;
}

void dump_file_abandon(DumpFile *f)
{
    if (!f->temporary.empty())
        unlink(f->temporary.c_str());
    // Clearing the name makes a second call, or a later commit attempt, find no file to remove.
    f->temporary.clear();
}

// Flushes the finished dump to disk and puts it in place.
bool dump_file_commit(DumpFile *f)
{
    // O_NOFOLLOW makes the open fail if the temporary name has become a symlink; a read-only
    // descriptor is enough for fsync, which puts the data on disk before the rename makes it
    // visible under the target name.
    int fd = open(f->temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    // rename is tried only after a successful fsync; any failure removes the temporary file and
    // leaves the old target as it was.
    ok = ok && rename(f->temporary.c_str(), f->target.c_str()) == 0;
    if (!ok)
        dump_file_abandon(f);
    // Either way the DumpFile holds no live temporary file afterwards.
    f->temporary.clear();
    return ok;
}

// Reads a function's PCI FunctionNumber text.
bool function_number_text(node *function, char value[VEXO_VALUE_SIZE])
{
    // Returns false only when the function has no PCI group; a missing FunctionNumber property
    // yields empty text and true.
    node *pci = internal_get_node(function, "PCI", VEXO_NODE_GROUP);
    if (!pci)
        return false;
    value[0] = '\0';
    if (internal_get_property(pci, "FunctionNumber", value) != VEXO_STATUS_SUCCESS)
        value[0] = '\0';
    // The last byte is forced to a terminator whatever the property call wrote.
    value[VEXO_VALUE_SIZE - 1] = '\0';
    return true;
}

// Puts the arguments into VEXO_get_system_time's order (month, year, hour, day, second, minute,
// milliseconds, bias) and drops the milliseconds.
void local_time(short *year, short *month, short *day, short *hour, short *minute, short *second, short *bias)
{
    short ms = 0;
    VEXO_get_system_time(month, year, hour, day, second, minute, &ms, bias);
}

} // namespace

// Walks the NICPhysicalHBA instances from the first one and takes the first whose FunctionNumber
// text is "0" or "0x0" in any letter case; "00" or empty text does not match. An instance without
// a PCI group ends the walk with COREDUMP_NO_PCI_NODE even if a later instance would match.
int coredump_function_zero(node *adapter, node **function)
{
    // Cleared first so callers see null on every outcome except COREDUMP_FUNCTION_FOUND.
    if (function)
        *function = nullptr;
    node *f = adapter ? get_first_instance(adapter, "NICPhysicalHBA") : nullptr;
    if (!f)
        return COREDUMP_NO_NIC_FUNCTION;
    // Follows next_instance until it is null or vexo_is_instance rejects the node.
    for (; f && vexo_is_instance(f); f = f->u.grp->multi_instance->next_instance) {
        char value[VEXO_VALUE_SIZE];
        if (!function_number_text(f, value))
            return COREDUMP_NO_PCI_NODE;
        if (strcasecmp(value, "0x0") == 0 || strcasecmp(value, "0") == 0) {
            if (function)
                *function = f;
            return COREDUMP_FUNCTION_FOUND;
        }
    }
    return COREDUMP_NO_FUNCTION_ZERO;
}

// Leaves both outputs untouched, so callers keep whatever they initialised them to (0 in
// do_RetrieveStratolinkCoreDump).
extern "C" int vexo_get_sli_intf(uint32_t *sli_intf, uint32_t *asic_id, node *function)
{
    (void)sli_intf;
    (void)asic_id;
    (void)function;
    return 0;
}

// The request and answer share one buffer: the component id goes in little-endian at data[0], and
// the answer holds the segment count at byte 0 and the component status at byte 4. The adapter is
// only checked for null.
extern "C" int VEXO_get_coredump_comp_props(uint32_t component_id, int port_number, uint32_t domain_id,
                                            uint32_t phba_port, node *adapter, uint32_t *num_segments,
                                            uint32_t *component_status)
{
    if (!adapter || !num_segments || !component_status) {
        vexo_set_fixed_status(VEXO_STATUS_GET_COREDUMP_COMP_PROPS_FAILED);
        return 1;
    }
    IOCTL_LOWLEVEL_GET_COREDUMP_COMPONENT_PROPERTIES_PARAMS rec;
    // Zeroing keeps unused request bytes at 0 when the buffer goes to the driver.
    std::memset(&rec, 0, sizeof rec);
    put_le32(rec.data, component_id);
    if (ioctl_get_coredump_comp_props(port_number, &rec, domain_id, phba_port, VEXO_DRIVER_NIC) !=
        VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed for component %u\n", __func__, component_id);
        vexo_set_fixed_status(VEXO_STATUS_GET_COREDUMP_COMP_PROPS_FAILED);
        return 1;
    }
    *num_segments = le32_at(rec.data);
    *component_status = le32_at(rec.data + 4);
    return 0;
}

// The answer reuses the request buffer: versions in bytes 0 and 1, then little-endian segment
// status at 4, highest instance at 8 and maximum length at 12.
extern "C" int VEXO_get_coredump_seg_props(uint32_t component_id, uint32_t segment_id, int port_number,
                                           uint32_t domain_id, uint32_t phba_port, node *adapter,
                                           uint32_t *max_instance, uint32_t *segment_status, uint32_t *max_length,
                                           uint8_t *low_version, uint8_t *high_version)
{
    if (!adapter || !max_instance || !segment_status || !max_length || !low_version || !high_version) {
        vexo_set_fixed_status(VEXO_STATUS_GET_COREDUMP_SEG_PROPS_FAILED);
        return 1;
    }
    IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PROPERTIES_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    put_le32(rec.data, component_id);
    put_le32(rec.data + 4, segment_id);
    if (ioctl_get_coredump_seg_props(port_number, &rec, domain_id, phba_port, VEXO_DRIVER_NIC) !=
        VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed for component %u segment %u\n", __func__, component_id,
               segment_id);
        vexo_set_fixed_status(VEXO_STATUS_GET_COREDUMP_SEG_PROPS_FAILED);
        return 1;
    }
    *low_version = rec.data[0];
    *high_version = rec.data[1];
    *segment_status = le32_at(rec.data + 4);
    *max_instance = le32_at(rec.data + 8);
    *max_length = le32_at(rec.data + 12);
    return 0;
}

// Sends one piece request through the port, domain and PHBA port of function 0; file_name is only
// checked for null. A component 1 program may hold at most (64008 − 24) / 4 = 15996 words, and a
// null program is refused for component 1.
extern "C" IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *
VEXO_get_coredump_segment(uint32_t component_id, uint32_t segment_id, uint32_t instance, uint32_t offset,
                          uint32_t length, uint32_t bytecode_length, const uint32_t *bytecode, const char *file_name,
                          node *adapter)
{
    if (!file_name || !adapter)
        return nullptr;
    node *function = nullptr;
    // Any outcome other than a found function returns null without setting a status; only a
    // missing PCI node is logged.
    int found = coredump_function_zero(adapter, &function);
    if (found == COREDUMP_NO_PCI_NODE)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to PCI Node.\n", __func__);
    if (found != COREDUMP_FUNCTION_FOUND)
        return nullptr;
    // A program longer than the request area is never sent cut.
    if (component_id == 1 && (!bytecode || bytecode_length > (COREDUMP_PIECE_REQUEST - 24) / 4)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed for seg_id %d and instance %d\n", __func__,
               static_cast<int>(segment_id), static_cast<int>(instance));
        vexo_set_fixed_status(VEXO_STATUS_GET_SEGMENT_FAILED);
        return nullptr;
    }
    // calloc zeroes the block, so the program area past bytecode_length and the answer fields
    // start at 0.
    auto *rec = static_cast<IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *>(std::calloc(1, sizeof(IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS)));
    if (!rec) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    rec->request.component_id = component_id;
    rec->request.segment_id = segment_id;
    rec->request.instance = instance;
    rec->request.offset = offset;
    rec->request.length = length;
    rec->request.bytecode_length = bytecode_length;
    // Program words are copied only for component 1; other components still send bytecode_length
    // but leave the area zero.
    if (component_id == 1)
        for (uint32_t i = 0; i < bytecode_length; ++i)
            put_le32(rec->request.bytecode + 4 * i, bytecode[i]);
    // The request size passed is COREDUMP_PIECE_REQUEST, 64008 bytes.
    if (ioctl_get_coredump_seg(get_port_number(function), rec, COREDUMP_PIECE_REQUEST, get_domain_id(function),
                               get_phba_port_number(function), VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed for seg_id %d and instance %d\n", __func__,
               static_cast<int>(segment_id), static_cast<int>(instance));
        vexo_set_fixed_status(VEXO_STATUS_GET_SEGMENT_FAILED);
        std::free(rec);
        return nullptr;
    }
    // The caller owns the answered block and must free it with std::free.
    return rec;
}

// Fields are stored in host byte order; data_offset is the header size, 64 bytes by the header's
// static_assert.
extern "C" int VEXO_core_dump_segment_header(const char *file_name, uint32_t component_id, uint32_t segment_id,
                                             uint16_t fun_id, uint32_t offset, uint32_t length, uint32_t status,
                                             uint32_t instance, uint32_t duration, uint32_t flag,
                                             uint8_t low_version, uint8_t high_version)
{
    if (!file_name)
        return 1;
    CORE_DUMP_HEADER h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.signature, "sEgM", 4);
    h.component_id = component_id;
    h.segment_id = segment_id;
    h.flag = flag;
    h.low_version = low_version;
    h.high_version = high_version;
    h.fun_id = fun_id;
    h.offset = offset;
    h.length = length;
    h.status = status;
    h.duration = duration;
    h.data_offset = sizeof h;
    h.instance = instance;
    return append_bytes(file_name, &h, sizeof h);
}

// With a null buffer and zero length nothing is written, but the file is still opened and so
// created.
extern "C" int VEXO_writing_segment_data(const char *file_name, const uint8_t *buffer, uint32_t length)
{
    if (!file_name || (!buffer && length != 0))
        return 1;
    return append_bytes(file_name, buffer, length);
}

// Example: max_length 150000 at offset 0 is fetched as pieces of 64000, 64000 and 22000 at
// positions 0, 64000 and 128000. A max_length of 0 still sends one zero-length request because the
// loop is a do-while. A failed piece ends the loop, yet the bytes gathered so far are still
// written with a header whose length says how many.
extern "C" int VEXO_write_each_segment_data(uint32_t component_id, uint32_t segment_id, uint32_t instance,
                                            uint32_t offset, uint32_t max_length, uint32_t bytecode_length,
                                            const uint32_t *bytecode, const char *file_name, node *adapter,
                                            int compress_flag, uint8_t low_version, uint8_t high_version)
{
    node *function = nullptr;
    if (coredump_function_zero(adapter, &function) != COREDUMP_FUNCTION_FOUND)
        return 1;
    char text[VEXO_VALUE_SIZE];
    if (!function_number_text(function, text))
        return 1;
    char *end = nullptr;
    errno = 0;
    // Base 0 accepts both "0" and "0x0", the texts coredump_function_zero matched. The whole text
    // must be a number within 0..65535 because it becomes the 16-bit fun_id.
    long pf_num = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || pf_num < 0 || pf_num > UINT16_MAX) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: pf_num is invalid\n", __func__);
        return 1;
    }
    // One byte is allocated for a zero max_length so the buffer is never null.
    auto *segment = static_cast<uint8_t *>(std::calloc(max_length ? max_length : 1, 1));
    if (!segment) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    uint32_t remaining = max_length;
    uint32_t position = offset;
    uint32_t stored = 0;
    uint32_t segment_status = 0;
    do {
        uint32_t piece = remaining < COREDUMP_PIECE_SIZE ? remaining : COREDUMP_PIECE_SIZE;
        IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *answer = VEXO_get_coredump_segment(
            component_id, segment_id, instance, position, piece, bytecode_length, bytecode, file_name, adapter);
        if (!answer) {
            VEXO_CORE_DUMP_STATUS = 1;
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Writing segid %d of instance %d is FAILED.\n", __func__,
                   static_cast<int>(segment_id), static_cast<int>(instance));
            break;
        }
        // Every piece is cut to the answer area and to the room left in the
        // segment, whatever length the firmware reports.
        uint32_t at = position - offset;
        // at is the piece's place in the buffer. It never exceeds max_length because position
        // advances by at most the bytes remaining, so max_length − at cannot wrap. Example: a
        // reported 70000 is cut to 64000, and at 128000 of 150000 it is cut to 22000.
        uint32_t n = answer->response.length;
        if (n > COREDUMP_PIECE_SIZE)
            n = COREDUMP_PIECE_SIZE;
        if (n > max_length - at)
            n = max_length - at;
        // Only the last piece's segment status reaches the header.
        segment_status = answer->response.segment_status;
        std::memcpy(segment + at, answer->response.data, n);
        std::free(answer);
        // The counters advance by the length asked for, not by the n the firmware returned.
        remaining -= piece;
        position += piece;
        stored += n;
    } while (remaining != 0);

    const uint8_t *data = segment;
    uint32_t length = stored;
    uint8_t *packed = nullptr;
    if (compress_flag) {
        // Compression is tried only when stored is below INT32_MAX − 64, which keeps the int
        // conversions in range; otherwise bound stays 0 and the raw data is written.
        int bound = stored < static_cast<uint32_t>(INT32_MAX) - 64 ? GetMaxCompressedLen(static_cast<int>(stored) + 1)
                                                                     : 0;
        if (bound <= 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:dist_len is zero.\n", __func__);
        } else if (!(packed = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bound) + 4)))) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Memory allocation failed.\n", __func__);
        } else {
            int m = CompressData(segment, static_cast<int>(stored), packed, bound);
            if (m < 0) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Compression of Data failed.\n", __func__);
            } else {
                // Example: 150000 bytes compressing to 40000 give a 40004-byte record whose last
                // four bytes are 150000 in little-endian order. Any failure on this path leaves
                // data and length pointing at the raw segment.
                put_le32(packed + m, stored);
                data = packed;
                length = static_cast<uint32_t>(m) + 4;
            }
        }
    }
    int duration = 0;
    // Reads the time elapsed since the VEXO_start_clock that do_RetrieveStratolinkCoreDump calls
    // before each instance.
    VEXO_stop_clock(adapter, &duration);
    int result = 1;
    // The data is appended only after the header was written, because || stops at the first
    // failure.
    if (VEXO_core_dump_segment_header(file_name, component_id, segment_id, static_cast<uint16_t>(pf_num), offset,
                                      length, segment_status, instance, static_cast<uint32_t>(duration),
                                      compress_flag ? 1 : 0, low_version, high_version) != 0 ||
        VEXO_writing_segment_data(file_name, data, length) != 0) {
        vexo_set_fixed_status(VEXO_STATUS_CREATING_COREDUMP_FAILED);
    } else {
        successful_segments += 1;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Writing segment id %d of instance %d is SUCCESS.\n", __func__,
               static_cast<int>(segment_id), static_cast<int>(instance));
        result = 0;
    }
    std::free(packed);
    std::free(segment);
    return result;
}

// Writes the 1024-byte trailer in a single open. The start time comes from the arguments, note
// their month, day, year order, while the end time is read from the clock here.
extern "C" int VEXO_record_core_dump(const char *file_name, int chip_state, uint32_t asic_id, uint32_t sli_intf,
                                     uint8_t low_version, uint8_t high_version, short month, short day, short year,
                                     short hour, short minute, short second, short utc_bias, const char *dump_type)
{
    if (!file_name || !dump_type) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:INVALID File or CoreDump String.\n", __func__);
        return 1;
    }
    // The dump type stays empty only when no component walk ran, so a failed run with no type is
    // recorded as "live".
    if (VEXO_CORE_DUMP_STATUS && dump_type[0] == '\0')
        dump_type = "live";
    FILE *fp = VEXO_file_open(file_name, "ab+");
    if (!fp) {
        // A refused open with EPERM gets its own status; any other open failure is reported as a
        // bad path.
        vexo_set_fixed_status(errno == EPERM ? VEXO_STATUS_FILE_WR_OP_NOT_SUPPORTED : VEXO_STATUS_INVALID_FILE_PATH_NAME);
        return 1;
    }
    RECORD_CORE_DUMP r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.signature, "cOrE", 4);
    // The trailer's own version is fixed at 0/1, apart from the ioctl versions stored further
    // down.
    r.low_version = 0;
    r.high_version = 1;
    r.asic_state = static_cast<uint8_t>(chip_state);
    char name[VEXO_VALUE_SIZE] = {0};
    VEXO_get_system_name(name);
    // "%.31s" keeps the name within the 32-byte field with its terminator; the OS name below is
    // handled the same way.
    std::snprintf(r.system_name, sizeof r.system_name, "%.31s", name);
    r.year = static_cast<uint16_t>(year);
    r.month = static_cast<uint16_t>(month);
    r.day = static_cast<uint16_t>(day);
    r.hour = static_cast<uint16_t>(hour);
    r.minute = static_cast<uint16_t>(minute);
    r.second = static_cast<uint16_t>(second);
    r.utc_bias = utc_bias;
    // The dump type is cut to 255 characters to fit the 256-byte field.
    std::snprintf(r.commandline, sizeof r.commandline, "%s", dump_type);
    r.total_segements = static_cast<uint32_t>(successful_segments);
    int major = 0, minor = 0;
    char os[VEXO_VALUE_SIZE] = {0};
    VEXO_get_os_info(&major, &minor, os);
    r.os_version_major = static_cast<uint32_t>(major);
    r.os_version_minor = static_cast<uint32_t>(minor);
    std::snprintf(r.os_name, sizeof r.os_name, "%.31s", os);
    short ey = 0, emo = 0, ed = 0, eh = 0, emi = 0, es = 0, eb = 0;
    local_time(&ey, &emo, &ed, &eh, &emi, &es, &eb);
    r.end_year = static_cast<uint16_t>(ey);
    r.end_month = static_cast<uint16_t>(emo);
    r.end_day = static_cast<uint16_t>(ed);
    r.end_hour = static_cast<uint16_t>(eh);
    r.end_minute = static_cast<uint16_t>(emi);
    r.end_second = static_cast<uint16_t>(es);
    r.end_utc_bias = eb;
    r.sli_intf = sli_intf;
    r.sli_asic_id = asic_id;
    r.coredump_status = VEXO_CORE_DUMP_STATUS ? 0xFFFFFFFFu : 0;
    r.ioctl_low_version = low_version;
    r.ioctl_high_version = high_version;
    bool ok = std::fwrite(&r, 1, sizeof r, fp) == sizeof r;
    ok = std::fflush(fp) == 0 && ok;
    VEXO_file_close(fp);
    if (!ok) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_FILE_PATH_NAME);
        return 1;
    }
    return 0;
}

// params[0] names the target file and params[1] the dump type, which is rewritten in place. Every
// record goes to the temporary file, and the target changes only after the trailer is written and
// the commit succeeds.
VEXO_status_t do_RetrieveStratolinkCoreDump(node *context, node *action,
                                            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!context || !action || !params)
        return VEXO_STATUS_FAILURE;
    node *adapter = context;
    const char *target = params[0];
    char *dump_type = params[1];
    // The dump type is later compared and rewritten with snprintf, so it is forced to be
    // terminated first.
    dump_type[VEXO_VALUE_SIZE - 1] = '\0';
    DumpFile file;
    if (!dump_file_begin(target, &file)) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_FILE_PATH_NAME);
        return VEXO_STATUS_FAILURE;
    }
    const char *path = file.temporary.c_str();
    short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, bias = 0;
    // The start time is taken before any firmware query, so it covers the whole collection.
    local_time(&year, &month, &day, &hour, &minute, &second, &bias);

    int chip_state = 0;
    int asic_type = 0;
    uint8_t low_version = 0, high_version = 0;
    uint32_t sli_intf = 0, asic_id = 0, max_components = 0;
    // This adapter type gets no firmware queries: only a trailer with fixed versions and a fixed
    // register value is written.
    if (get_aw_type(adapter) == AW_TYPE_VARROW) {
        low_version = 1;
        sli_intf = 0xC0010A40u;
    } else {
        node *nic = get_first_instance(adapter, "NICPhysicalHBA");
        // Without a NIC function the temporary file is removed and no status is set.
        if (!nic) {
            dump_file_abandon(&file);
            return VEXO_STATUS_FAILURE;
        }
        node *function = nullptr;
        // Only a missing PCI group stops here; a missing function 0 still yields a trailer, with
        // the dump marked failed below.
        int found = coredump_function_zero(adapter, &function);
        if (found == COREDUMP_NO_PCI_NODE) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get PCI Node.\n", __func__);
            dump_file_abandon(&file);
            return VEXO_STATUS_FAILURE;
        }
        // The port comes from the first NIC instance while domain and PHBA port come from the
        // action node, unlike piece fetches, which use function 0's.
        int port = get_port_number(nic);
        uint32_t domain = get_domain_id(action);
        uint32_t phba_port = get_phba_port_number(action);
        IOCTL_LOWLEVEL_GET_COREDUMP_PROPERTIES_PARAMS props;
        std::memset(&props, 0, sizeof props);
        VEXO_status_t st = ioctl_get_coredump_props(port, &props, domain, phba_port, VEXO_DRIVER_NIC);
        // Only VEXO_STATUS_FAILURE leads to the defaults: a dead chip, 7 components and version 1.
        // Any other status reads the fields from props as the call left them.
        if (st == VEXO_STATUS_FAILURE) {
            chip_state = 1;
            max_components = 7;
            low_version = 1;
            vexo_get_sli_intf(&sli_intf, &asic_id, nic);
        } else {
            chip_state = props.response.chip_state;
            sli_intf = props.response.sli_intf;
            max_components = props.response.max_components;
            low_version = props.response.low_version;
            high_version = props.response.high_version;
            asic_id = props.response.sli_asic_id;
        }
        if (found != COREDUMP_FUNCTION_FOUND) {
            VEXO_CORE_DUMP_STATUS = 1;
        } else {
            VEXO_get_asic_type(sli_intf, &asic_type, asic_id);
            if (max_components != 0) {
                int user_request = 0;
                // An empty type becomes "live" or "Dead" from chip_state, and "Test" becomes "Test
                // live" or "Test Dead"; a dead chip marks the request as a user request. For any
                // other given type, user_request is 0 only for "live" and "Test live".
                if (dump_type[0] == '\0' || strcasecmp(dump_type, "Test") == 0) {
                    bool test = dump_type[0] != '\0';
                    if (chip_state == 0) {
                        std::snprintf(dump_type, VEXO_VALUE_SIZE, "%s", test ? "Test live" : "live");
                    } else {
                        std::snprintf(dump_type, VEXO_VALUE_SIZE, "%s", test ? "Test Dead" : "Dead");
                        user_request = 1;
                    }
                } else {
                    user_request =
                        strcasecmp(dump_type, "live") == 0 || strcasecmp(dump_type, "Test live") == 0 ? 0 : 1;
                }
                // An explicit "Dead" forces chip_state to 1 even on a chip reported alive; "Test
                // Dead" does not.
                if (strcasecmp(dump_type, "Dead") == 0)
                    chip_state = 1;
                bool dead_type = strcasecmp(dump_type, "Dead") == 0 || strcasecmp(dump_type, "Test Dead") == 0;
                // Component 0 is never fetched. With 7 components: 1 goes through the byte-code
                // path, 2 and 3 are skipped for dead types, 4 is fetched, and 5 and 6 are always
                // skipped.
                for (uint32_t c = 1; c < max_components; ++c) {
                    if (c == 1) {
                        VEXO_get_byte_code_info(asic_type, dump_type, path, adapter, user_request, chip_state);
                        continue;
                    }
                    if (c == 5 || c == 6 || ((c == 2 || c == 3) && dead_type))
                        continue;
                    uint32_t num_segments = 0, component_status = 0;
                    // A component whose query fails or reports a nonzero status is skipped; the
                    // failed query has already set the last status.
                    if (VEXO_get_coredump_comp_props(c, port, domain, phba_port, adapter, &num_segments,
                                                     &component_status) != 0 ||
                        component_status != 0)
                        continue;
                    for (uint32_t s = 0; s < num_segments; ++s) {
                        uint32_t max_instance = 0, segment_status = 0, max_length = 0;
                        uint8_t lo = 0, hi = 0;
                        if (VEXO_get_coredump_seg_props(c, s, port, domain, phba_port, adapter, &max_instance,
                                                        &segment_status, &max_length, &lo, &hi) != 0 ||
                            segment_status != 0)
                            continue;
                        // Instances run from 0 through max_instance inclusive, e.g. 2 gives three
                        // instances. Each is fetched from offset 0 with no program and no
                        // compression, and its return value is not checked.
                        for (uint32_t k = 0;; ++k) {
                            VEXO_start_clock(adapter);
                            VEXO_write_each_segment_data(c, s, k, 0, max_length, 0, nullptr, path, adapter, 0, lo,
                                                         hi);
                            if (k == max_instance)
                                break;
                        }
                    }
                }
            }
        }
    }

    // The trailer is written even after failed pieces or a missing function 0.
    int written = VEXO_record_core_dump(path, chip_state, asic_id, sli_intf, low_version, high_version, month, day,
                                        year, hour, minute, second, bias, dump_type);
    // The shared state is reset whether or not the trailer was written, so the next dump starts
    // from zero.
    successful_segments = 0;
    VEXO_CORE_DUMP_STATUS = 0;
    if (written != 0) {
        dump_file_abandon(&file);
        return VEXO_STATUS_FAILURE;
    }
    // A failed commit removes the temporary file and leaves any old target unchanged.
    if (!dump_file_commit(&file)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:cannot put the dump in place\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_INVALID_FILE_PATH_NAME);
        return VEXO_STATUS_FAILURE;
    }
    // The reboot status is set only after a successful commit and the action still returns
    // success. asic_type stays 0 on the fixed-value path or without function 0.
    if (chip_state == 1 &&
        (asic_type == AW_TYPE_AW2 || asic_type == AW_TYPE_AW3 || asic_type == AW_TYPE_TRELMONT))
        vexo_set_fixed_status(VEXO_STATUS_IMMEDIATE_REBOOT_REQUIRED);
    return VEXO_STATUS_SUCCESS;
}

// params[0] names the output file and params[1] holds the command string. The request goes through
// target_function's port and the adapter's own driver rather than the NIC driver used for dumps.
VEXO_status_t do_RetrieveFwCliData(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!context || !action || !params)
        return VEXO_STATUS_FAILURE;
    node *adapter = context;
    if (vm_flag == 1) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
               "%s:Failed to Retrieve FWCli dump on SR-IOV related virtual function.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    if (get_aw_type(adapter) == AW_TYPE_VARROW) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:On this adapter Retrieve FWCli dump is not supported.\n",
               __func__);
        return VEXO_STATUS_FAILURE;
    }
    node *function = target_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    auto *rec = static_cast<IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *>(std::calloc(1, sizeof(IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS)));
    if (!rec) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return VEXO_STATUS_FAILURE;
    }
    // Up to VEXO_VALUE_SIZE − 1 characters are copied as raw bytes with no terminator, and
    // bytecode_length counts characters here, not words.
    size_t chars = strnlen(params[1], VEXO_VALUE_SIZE - 1);
    rec->request.component_id = 3;
    // Component 3 with an all-ones segment id, a 64000-byte answer length and a 65000-byte request
    // size.
    rec->request.segment_id = 0xFFFFFFFFu;
    rec->request.instance = 0;
    rec->request.offset = 0;
    rec->request.length = COREDUMP_CLI_LENGTH;
    rec->request.bytecode_length = static_cast<uint32_t>(chars);
    std::memcpy(rec->request.bytecode, params[1], chars);
    // The result stays VEXO_STATUS_FAILURE unless the string is refused or the answer is stored.
    VEXO_status_t result = VEXO_STATUS_FAILURE;
    if (ioctl_get_coredump_seg(get_port_number(function), rec, COREDUMP_CLI_REQUEST, get_domain_id(action),
                               get_phba_port_number(action), adapter_driver(adapter)) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get CoreDump segment.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_GET_SEGMENT_FAILED);
    } else if (rec->response.segment_status == COREDUMP_INVALID_CLI_STATUS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Invalid FWCli String.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_INVALID_FWCLISTRING);
        result = VEXO_STATUS_INVALID_FWCLISTRING;
    } else if (rec->response.segment_status != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:FWCli dump failed with segment_status = %d\n", __func__,
               static_cast<int>(rec->response.segment_status));
        vexo_set_fixed_status(VEXO_STATUS_GET_SEGMENT_FAILED);
    } else {
        // The answer never reaches past its area, whatever length it reports.
        size_t n = rec->response.length;
        if (n > sizeof rec->response.data)
            n = sizeof rec->response.data;
        // The clamped answer is handed to replace_file_atomically with mode 0644; a failure there
        // is reported as a bad path.
        if (replace_file_atomically(params[0], rec->response.data, n, 0644) != 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to open a file in write mode\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_INVALID_FILE_PATH_NAME);
        } else {
            result = VEXO_STATUS_SUCCESS;
        }
    }
    // The command block is freed on every path after it was allocated.
    std::free(rec);
    return result;
}
