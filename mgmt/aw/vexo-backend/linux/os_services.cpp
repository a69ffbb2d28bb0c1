/*
 * Gives the back end its host services: it opens, deletes, re-modes and locks files, tells an ESXi
 * host from others and reads its version, reads the host name and local time, times adapter
 * operations, compresses buffers with zlib, and prepares the log and configuration directories.
 * Fixed host paths pass through host_path() before use, while names from callers are used as
 * given. The adapter start times live in vexo_glob_timer, which VEXO_config_dir_permssions clears
 * and VEXO_start_clock and VEXO_stop_clock then read and write. File locks are advisory fcntl
 * locks over the whole file, retried until a monotonic deadline.
 */
#include "mgmt/aw/vexo-backend/linux/os_services.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "os/host_env.h"
#include "os/host_file.h"

// VEXO_start_clock and VEXO_stop_clock here use only column 0 of the row that adapter_row picks.
struct timeval vexo_glob_timer[VEXO_TIMER_ADAPTERS][VEXO_TIMER_PORTS];

namespace
{

// Each fixed path below is resolved through host_path() before it is opened or created.
const char kIssueFile[] = "/etc/issue.net";
const char kBannerFile[] = "/etc/banner";
const char kReleaseFile[] = "/etc/vmware-release";
const char kScratchDir[] = "/scratch";
const char kLogDir[] = "/var/log/TAQ/vexo";
const char kLogFile[] = "/var/log/TAQ/vexo/vexo2d.log";

// Directories get a mode that can be entered; files stay 0644.
const mode_t kDirMode = 0755;
const mode_t kFileMode = 0644;

// Decides whether ensure_dir creates a directory, so a directory that exists but cannot be read is
// handed to make_dirs again, which does no harm.
bool readable(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

// mkdir -p without a shell.
void make_dirs(const std::string &path)
{
    // Each '/' after the first character ends a prefix that is created in turn. For
    // "/var/log/TAQ/vexo" that is "/var", "/var/log", "/var/log/TAQ" and, once find returns npos,
    // the whole path. mkdir failures such as EEXIST are ignored, so prefixes that already exist
    // pass through.
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty())
            mkdir(partial.c_str(), kDirMode);
    }
}

void ensure_dir(const char *fixed)
{
    // The mode is set even when the directory already existed, so an existing directory with a
    // narrower mode is widened to kDirMode.
    std::string dir = host_path(std::string(fixed));
    if (!readable(dir))
        make_dirs(dir);
    // Only a directory, never what a link at the name leads to.
    host_dir_set_mode(dir.c_str(), kDirMode);
}

void scratch_rule()
{
    // /scratch is created only when the host is not identified as ESXi.
    if (VEXO_get_esx_version() != VEXO_HOST_ESXI)
        ensure_dir(kScratchDir);
}

// F_SETLK does not block. A conflicting lock fails at once with EACCES or EAGAIN, and
// vexo_lock_file retries on those errors.
int lock_command(FILE *fp, short type, int cmd)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end, however far the file grows
    return fcntl(fileno(fp), cmd, &fl);
}

// The clock is monotonic, so a change to the wall clock cannot stretch or cut short a lock
// deadline.
long long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// -1 for a null node and row 0 for a node that is not an instance; callers still check the result
// against VEXO_TIMER_ADAPTERS.
int adapter_row(node *adapter)
{
    if (!adapter || !vexo_is_instance(adapter))
        return adapter ? 0 : -1;
    return adapter->u.grp->multi_instance->instance;
}

// The debug line of an open, one per open; false when an argument is
// missing (nothing is opened then).
bool log_open(const char *name, const char *mode)
{
    if (!name || !mode)
        return false;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: opening %s in %s mode\n", "VEXO_file_open", name, mode);
    return true;
}

} // namespace

extern "C" FILE *VEXO_file_open(const char *name, const char *mode)
{
    return log_open(name, mode) ? host_file_fopen_named(name, mode) : nullptr;
}

FILE *vexo_kept_file_open(const char *name, const char *mode)
{
    return log_open(name, mode) ? host_file_fopen(name, mode) : nullptr;
}

extern "C" void VEXO_file_close(FILE *fp)
{
    if (fp)
        std::fclose(fp);
}

extern "C" void VEXO_delete_file(const char *name)
{
    // Only a file this process can read is unlinked. A missing file, or one it cannot read, is
    // left alone without a log line.
    if (!name || access(name, R_OK) != 0)
        return;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: %s deleted\n", __func__, name);
    unlink(name);
}

extern "C" void VEXO_change_permissions_file(const char *name)
{
    // Readable by all, so never through a link. A file that cannot be
    // opened is passed over; one that stands but keeps its mode is told.
    const int err = name ? host_file_set_mode(name, O_NOFOLLOW, kFileMode) : EINVAL;
    // Any other error, EINVAL for a null name among them, is passed over without a log line.
    if (err == ELOOP || err == EPERM || err == EROFS)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "Failed change the permissions for %s file\n", name);
}

int vexo_lock_file(FILE *fp)
{
    if (fp) {
        // Another process may hold it for a rewrite; wait, but not forever.
        long long deadline = now_ms() + VEXO_LOCK_WAIT_MS;
        // With a 20 ms pause per failed try, the VEXO_LOCK_WAIT_MS deadline allows about 250
        // tries. Errors other than EACCES, EAGAIN and EINTR end the wait at once.
        while (true) {
            if (lock_command(fp, F_WRLCK, F_SETLK) == 0)
                return 0;
            if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || now_ms() >= deadline)
                break;
            host_poll_pause_ms(20);
            sched_yield();
        }
    }
    // This is reached for a null stream, for a hard error and for a timeout alike.
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s Failed to get file lock\n", __func__);
    return 1;
}

int vexo_unlock_file(FILE *fp)
{
    if (!fp || lock_command(fp, F_UNLCK, F_SETLK) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s Failed to unlock file\n", __func__);
        return 1;
    }
    return 0;
}

extern "C" int VEXO_get_esx_version()
{
    int kind = VEXO_HOST_OTHER;
    FILE *fp = host_file_fopen(host_path(std::string(kIssueFile)).c_str(), "r");
    if (fp) {
        char line[256];
        while (std::fgets(line, sizeof line, fp)) {
            // Any line of /etc/issue.net that contains "ESXi" is enough.
            if (std::strstr(line, "ESXi")) {
                kind = VEXO_HOST_ESXI;
                break;
            }
        }
        std::fclose(fp);
    }
    if (kind != VEXO_HOST_ESXI) {
        // When no such line is found, the mere presence of an openable /etc/banner counts as ESXi.
        fp = host_file_fopen(host_path(std::string(kBannerFile)).c_str(), "r");
        if (fp) {
            kind = VEXO_HOST_ESXI;
            std::fclose(fp);
        }
    }
    return kind;
}

extern "C" int VEXO_get_os_info(int *major, int *minor, char *name)
{
    if (!major || !minor || !name)
        return 1;
    FILE *fp = host_file_fopen(host_path(std::string(kBannerFile)).c_str(), "r");
    // /etc/vmware-release is read only when /etc/banner cannot be opened.
    if (!fp)
        fp = host_file_fopen(host_path(std::string(kReleaseFile)).c_str(), "r");
    if (!fp)
        return 1;
    // The name is set as soon as a file opens, so the result is 0 even when no release fragment
    // matches, and major and minor are then left as the caller set them.
    std::snprintf(name, VEXO_VALUE_SIZE, "%s", "VMWare ESX Server");
    static const struct {
        const char *text;
        int major, minor;
    } kReleases[] = {{"6.5", 6, 5}, {"6.0", 6, 0}, {"5.5", 5, 5}, {"5.1", 5, 1},
                     {"5.0", 5, 0}, {"4.0", 4, 0}, {"4.1", 4, 1}};
    char line[256];
    // Lines are read in order, and within each line the table is read in order; the first hit
    // wins. A line with "6.5.5" gives 6 and 5, because "6.5" is tried before "5.5".
    while (std::fgets(line, sizeof line, fp)) {
        for (const auto &r : kReleases) {
            if (std::strstr(line, r.text)) {
                *major = r.major;
                *minor = r.minor;
                std::fclose(fp);
                return 0;
            }
        }
    }
    std::fclose(fp);
    return 0;
}

extern "C" int VEXO_get_system_name(char *name)
{
    if (!name)
        return 0;
    name[0] = '\0';
    // gethostname may leave a truncated name without a terminator, so the last byte is forced to
    // zero below.
    if (gethostname(name, VEXO_VALUE_SIZE) != 0)
        name[0] = '\0';
    name[VEXO_VALUE_SIZE - 1] = '\0';
    return 0;
}

extern "C" int VEXO_get_secure_jumper_state(int port, char *value)
{
    (void)port;
    // The value is always "N/A", and port is not used.
    if (value)
        std::snprintf(value, VEXO_VALUE_SIZE, "%s", "N/A");
    return 0;
}

extern "C" int VEXO_get_system_time(short *month, short *year, short *hour, short *day, short *second, short *minute,
                                    short *milliseconds, short *utc_bias)
{
    (void)milliseconds; // left as the caller set it
    time_t now = time(nullptr);
    struct tm local, utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    utc.tm_isdst = -1;
    // mktime reads the UTC broken-down time as if it were local time, so the difference is the
    // local offset. For example, at UTC+2, 14:00 local and 12:00 UTC are 7200 seconds apart, which
    // gives a bias of 120 minutes. tm_isdst = -1 lets mktime decide daylight saving for the UTC
    // fields.
    long bias = static_cast<long>(difftime(mktime(&local), mktime(&utc))) / 60;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:utc_bias = %d\n", __func__, static_cast<int>(bias));
    if (utc_bias)
        *utc_bias = static_cast<short>(bias);
    // The date and time fields come from a second reading of the clock, taken after the bias is
    // computed.
    now = time(nullptr);
    localtime_r(&now, &local);
    if (month)
        *month = static_cast<short>(local.tm_mon + 1);
    if (year)
        *year = static_cast<short>(local.tm_year + 1900);
    if (hour)
        *hour = static_cast<short>(local.tm_hour);
    if (day)
        *day = static_cast<short>(local.tm_mday);
    if (minute)
        *minute = static_cast<short>(local.tm_min);
    if (second)
        *second = static_cast<short>(local.tm_sec);
    return 0;
}

extern "C" int VEXO_start_clock(node *adapter)
{
    int row = adapter_row(adapter);
    // A null adapter (row -1) returns 1, and a node that is not an instance uses row 0.
    if (row < 0 || row >= VEXO_TIMER_ADAPTERS)
        return 1;
    gettimeofday(&vexo_glob_timer[row][0], nullptr);
    return 0;
}

extern "C" int VEXO_stop_clock(node *adapter, int *duration_ms)
{
    int row = adapter_row(adapter);
    if (row < 0 || row >= VEXO_TIMER_ADAPTERS || !duration_ms)
        return 1;
    struct timeval now;
    gettimeofday(&now, nullptr);
    const struct timeval &start = vexo_glob_timer[row][0];
    // The microsecond difference is divided as an integer before it is added. From 10.900000 to
    // 12.100000 that gives 2000 + (100000 - 900000) / 1000 = 1200 ms.
    float ms = static_cast<float>((now.tv_sec - start.tv_sec) * 1000);
    ms += static_cast<float>((now.tv_usec - start.tv_usec) / 1000);
    *duration_ms = static_cast<int>(ms);
    return 0;
}

int GetMaxCompressedLen(int source_len)
{
    // The bound is the source length plus 5 bytes for each started 16384-byte block, plus 6. For
    // 20000 bytes that is 20000 + 2 * 5 + 6 = 20016.
    int n = source_len + ((source_len + 16383) / 16384) * 5 + 6;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:MaxCompressedLen = %d\n", __func__, n);
    return n;
}

int CompressData(const unsigned char *source, int source_len, unsigned char *dest, int dest_len)
{
    if (!source || !dest || source_len < 0 || dest_len < 0)
        return -1;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return -1;
    zs.next_in = const_cast<Bytef *>(source);
    zs.avail_in = static_cast<uInt>(source_len);
    zs.next_out = dest;
    zs.avail_out = static_cast<uInt>(dest_len);
    // There is a single deflate call with Z_FINISH. It returns Z_STREAM_END only when all the
    // input was consumed and the whole stream fit in dest. Otherwise the result is -1, and
    // deflateEnd still releases the stream.
    int rc = deflate(&zs, Z_FINISH);
    int result = rc == Z_STREAM_END ? static_cast<int>(zs.total_out) : -1;
    deflateEnd(&zs);
    if (result >= 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Compression succeded.\n", __func__);
    return result;
}

int UncompressData(const unsigned char *source, int source_len, unsigned char *dest, int dest_len)
{
    if (!source || !dest || source_len < 0 || dest_len < 0)
        return -1;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return -1;
    zs.next_in = const_cast<Bytef *>(source);
    zs.avail_in = static_cast<uInt>(source_len);
    zs.next_out = dest;
    zs.avail_out = static_cast<uInt>(dest_len);
    // inflateInit expects the zlib format that CompressData writes. Truncated input, or a dest
    // that is too small, does not reach Z_STREAM_END and gives -1.
    int rc = inflate(&zs, Z_FINISH);
    int result = rc == Z_STREAM_END ? static_cast<int>(zs.total_out) : -1;
    inflateEnd(&zs);
    if (result >= 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:UnCompressed data succeded.\n", __func__);
    return result;
}

extern "C" int VEXO_config_log_dir_permissions()
{
    scratch_rule();
    ensure_dir(kLogDir);
    // Readable by all, so never through a link: a private file or a device
    // it leads to keeps its mode.
    host_file_set_mode(host_path(std::string(kLogFile)).c_str(), O_NOFOLLOW, kFileMode);
    return 0;
}

extern "C" int VEXO_config_dir_permssions()
{
    scratch_rule();
    ensure_dir(VEXO_CONFIG_DIRECTORY);
    // The clock table is cleared here, at back-end start, before any VEXO_start_clock call.
    std::memset(vexo_glob_timer, 0, sizeof vexo_glob_timer);
    VEXO_check_for_corrupted_database();
    // The saved iSCSI files hold CHAP secrets: owner only.
    const char *files[] = {VEXO_SAVED_TARGETS_FILE, VEXO_SAVED_PORTALS_FILE, VEXO_SAVED_LOGOPTS_FILE};
    for (const char *f : files) {
        std::string path = host_path(std::string(f));
        // A saved file that does not exist, or cannot be opened as a regular file, is skipped.
        FILE *fp = vexo_kept_file_open(path.c_str(), "r");
        if (!fp)
            continue;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:File %s found.\n", __func__, path.c_str());
        // fchmod acts on the descriptor that was opened, so the mode lands on the file that was
        // checked, even if the name is replaced afterwards.
        if (fchmod(fileno(fp), static_cast<mode_t>(vexo_persistence_mode(f))) != 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "Failed change the permissions for %s file\n", path.c_str());
        VEXO_file_close(fp);
    }
    return 0;
}
