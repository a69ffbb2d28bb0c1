/*
 * Implements the library's C entry points for discovering adapters, writing and replaying a
 * discovery file, flashing or dumping one adapter by PCI address, listing adapter info, and
 * reporting version and error texts. Each locking entry point takes libOvnFlashMutex for its whole
 * call, checks its arguments, builds the adapter list with CreateAdapterList, and only then looks
 * devices up by PCI address. Discovery runs CreateDiscoveredDevicesList,
 * UpdateDiscoveredDevicesList, SelectDiscoveredDevices and GenerateDiscoveryFile in that order.
 * Flashing reads the file back, runs FlashListedDevices, which calls flash_item and
 * FoldFlashStatus, and rewrites the file with each item's action_status. Most paths end with
 * CloseLogFileHandle.
 */
#include "flash/ovnflashlib.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include <dirent.h>
#include <sys/stat.h>

#include "flash/adapter_list.h"
#include "flash/debug_log.h"
#include "flash/device_properties.h"
#include "flash/discovery_xml.h"
#include "flash/flash_adapter.h"
#include "flash/hba_record.h"
#include "flash/image_list.h"
#include "flash/oem_status.h"

// Serialises the entry points that take an AutoMutex on it, so only one of them touches the
// adapter list and its globals at a time; the version, error-text and debug-log calls do not take
// it.
pthread_mutex_t libOvnFlashMutex;
// Static object constructed with the mutex, so the mutex is set up by MutexConstructor when the
// library's statics are built, before any entry point can lock it.
static MutexConstructor ovnFlashMutexConstructor(libOvnFlashMutex);

namespace {

// Returned by oem_text_for_error_code for any code not found in error_msg; it is a static array,
// so the pointer stays valid after the call.
const char kNotSupportedText[] = "Not Supported Return Code Value";

// The entry points build one of these around FreeAllGlobals right before CreateAdapterList, which
// ties that cleanup to the call's scope rather than to each return path.
typedef AutoDestroy<void (*)()> CallCleanup;

// A path that cannot be stat'ed counts as not a directory, so the dump and log callers accept a
// file that does not exist yet.
bool is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Lets a possibly null C string be passed to a %s log format.
const char *shown(const char *text)
{
    return text ? text : "(null)";
}

// One adapter: its PCI segment, bus and device. The segment is part of the
// key, so adapters on two segments are never taken for one.
typedef std::tuple<unsigned long, unsigned long, unsigned long> AdapterKey;

// Base-16 text that has to be consumed whole; a PCI number fits 32 bits.
bool parse_hex(const std::string &text, unsigned long &value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtoul changes errno only on overflow, so it is cleared first to tell an out-of-range value
    // from a stale errno.
    errno = 0;
    value = std::strtoul(begin, &end, 16);
    // Accepted only when at least one digit was read, nothing follows it and the value fits 32
    // bits: "1f" gives 31 and passes, "1g" stops at 'g' and fails, and "" leaves end at begin and
    // fails.
    return errno == 0 && end != begin && *end == '\0' && value <= UINT32_MAX;
}

// Step of the discovery walk for one device: decides whether it enters the
// file. 0, or 10001 when its working record cannot be had.
int examine_device(DiscoveredDevice &device, std::set<AdapterKey> &keys, std::vector<DiscoveredDevice> &retained)
{
    logDebugOutput("oem_do_discovery_with_files: executing oem_do_discovery_with_files for device, segment = 0x%s "
                   "busnumber = 0x%s, devicenum = 0x%s, funcnum = 0x%s\n",
                   device.segment.c_str(), device.busnumber.c_str(), device.devicenumber.c_str(),
                   device.funcnumber.c_str());
    // Bus, device and function are trimmed in place, so the copy pushed to retained carries the
    // trimmed texts; the segment is not trimmed, so surrounding spaces there make parse_hex reject
    // it.
    Trim(device.busnumber);
    Trim(device.devicenumber);
    Trim(device.funcnumber);
    // A device with any empty PCI text is left out but the walk goes on, since this returns 0.
    if (device.segment.empty() || device.busnumber.empty() || device.devicenumber.empty() ||
        device.funcnumber.empty()) {
        logDebugOutput("oem_do_discovery_with_files: skipping the device %s because it has invalid pci ids\n",
                       device.product_id.c_str());
        return 0;
    }
    unsigned long seg, bus, dev, fn;
    if (!parse_hex(device.segment, seg)) {
        logDebugOutput("oem_do_discovery_with_files: skipping the device %s because it has invalid segment\n",
                       device.segment.c_str());
        return 0;
    }
    if (!parse_hex(device.busnumber, bus)) {
        logDebugOutput("oem_do_discovery_with_files: skipping the device %s because it has invalid bus number\n",
                       device.product_id.c_str());
        return 0;
    }
    if (!parse_hex(device.devicenumber, dev)) {
        logDebugOutput("oem_do_discovery_with_files: skipping the device %s because it has invalid device "
                       "number\n",
                       device.product_id.c_str());
        return 0;
    }
    if (!parse_hex(device.funcnumber, fn)) {
        logDebugOutput("oem_do_discovery_with_files: skipping the device %s because it has invalid PCI function\n",
                       device.product_id.c_str());
        return 0;
    }
    // A device that cannot be found or read again is left out; the walk
    // goes on with the others.
    uint32_t index = 0;
    if (GetAdapterIndxByPciIDs(static_cast<uint32_t>(seg), static_cast<uint32_t>(bus), static_cast<uint32_t>(dev),
                               static_cast<uint32_t>(fn), &index) != 0) {
        logDebugOutput("oem_do_discovery_with_files: couldnot locate the device specified by pciSegment = 0x%lx, "
                       "pciBus = 0x%lx, pciDevice = 0x%lx, pciFunction = 0x%lx\n",
                       seg, bus, dev, fn);
        return 0;
    }
    DiscoveredDevice scratch;
    if (GetDiscoveredAdapterProperty(index, scratch) != 0) {
        logDebugOutput("oem_do_discovery_with_files: couldnot get adapter properties for the device specified by "
                       "pciSegment = 0x%lx, pciBus = 0x%lx, pciDevice = 0x%lx, pciFunction = 0x%lx\n",
                       seg, bus, dev, fn);
        return 0;
    }
    // Zeroed so every _Hba field that ConvertDiscoveredDeviceToHbaStructure does not set reads as
    // zero for isCNA and isVarrowFCHBA; it is freed as soon as the type is known.
    _Hba *hba = static_cast<_Hba *>(std::calloc(1, sizeof(_Hba)));
    if (!hba) {
        logDebugOutput("oem_do_discovery_with_files: cannot allocate memory\n");
        return OEM_NO_MEMORY;
    }
    ConvertDiscoveredDeviceToHbaStructure(scratch, hba);
    // The function number is left out of the key, so all functions of one adapter share one key.
    AdapterKey key(seg, bus, dev);
    bool adapter_level = isCNA(hba) || isVarrowFCHBA(hba);
    std::free(hba);
    // An adapter-level device is kept only for function 0 and only once per key. For a CNA at
    // segment 0, bus 3, device 0, function 0 is kept and its key stored, and function 1 is
    // skipped; a function 1 whose function 0 was never seen is also skipped, because fn != 0 alone
    // suffices.
    if (adapter_level && (keys.count(key) != 0 || fn != 0)) {
        logDebugOutput("oem_do_discovery_with_files: device %s is flashed at adapter level. No need to flash "
                       "again.\n",
                       device.product_id.c_str());
        return 0;
    }
    // Inserted for every kept device, adapter-level or not, so later adapter-level functions on
    // the same address find it.
    keys.insert(key);
    // The listed device is kept, with its trimmed texts, not the scratch record read back from the
    // adapter.
    retained.push_back(device);
    return 0;
}

} // namespace

// Appends to names without clearing it; returns opendir's errno on failure, else 0.
int EnumerateDirectory(const char *path, std::vector<std::string> &names)
{
    DIR *dir = opendir(path);
    if (!dir) {
        int err = errno;
        logDebugOutput("EnumurateDirectory: cannot access the directory %s, opendir retunred with error = %d\n",
                       path, err);
        return err;
    }
    std::string base(path);
    // The base gets exactly one trailing '/' so each entry name can be joined to it; an empty base
    // becomes "/".
    Trim(base);
    if (base.empty() || base.back() != '/')
        base += '/';
    // Only names are stored, not full paths, and stat follows links, so a link to a regular file
    // counts as a file and "." and ".." drop out as directories.
    while (struct dirent *e = readdir(dir)) {
        std::string full = base + e->d_name;
        struct stat st;
        // An entry whose stat fails is dropped quietly rather than failing the listing.
        if (stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            names.push_back(e->d_name);
    }
    closedir(dir);
    return 0;
}

// The key set is shared across the whole list, so a device is judged against every device kept
// before it; the order of all decides which function of an adapter is kept.
int SelectDiscoveredDevices(std::vector<DiscoveredDevice> &all, std::vector<DiscoveredDevice> &retained)
{
    std::set<AdapterKey> keys;
    for (DiscoveredDevice &device : all) {
        int rc = examine_device(device, keys, retained);
        // examine_device returns non-zero only when it cannot allocate an _Hba; the walk then
        // stops, and retained holds the devices kept so far.
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Merges one item's flash result into the running status of a walk; the order of the OEM_
// constants decides which result wins.
int FoldFlashStatus(int overall, int result)
{
    // Any result above OEM_SAME_VERSION replaces the running status, so among several such results
    // the last one is reported.
    if (result > OEM_SAME_VERSION)
        return result;
    // A reboot request replaces a running status of OEM_SAME_VERSION or below and never overrides
    // one above it.
    if (result == OEM_REBOOT_REQUIRED)
        return overall <= OEM_SAME_VERSION ? OEM_REBOOT_REQUIRED : overall;
    // A success replaces a running status that is at or below OEM_SUCCESS or equal to
    // OEM_SAME_VERSION, so a walk whose only earlier result was OEM_SAME_VERSION reports
    // OEM_SUCCESS.
    if (result == OEM_SUCCESS)
        return (overall <= OEM_SUCCESS || overall == OEM_SAME_VERSION) ? OEM_SUCCESS : overall;
    // Any other result, including OEM_SAME_VERSION itself, leaves the running status as it was.
    return overall;
}

// Lowers every character, then trims: " Upgrade\n" becomes "upgrade", which expected_of can then
// match exactly.
void NormaliseAction(std::string &action)
{
    // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values, which
    // the C library does not accept.
    for (char &c : action)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Trim(action);
}

namespace {

// The expected comparison of a flashing action, or false for any other.
bool expected_of(const std::string &action, int &expected)
{
    static const struct {
        const char *action;
        int expected;
    } kActions[] = {{"upgrade", EXPECT_UPGRADE}, {"rewrite", EXPECT_REWRITE}, {"downgrade", EXPECT_DOWNGRADE}};
    // Matching is exact, so the action has to be normalised first; any other text, such as an
    // empty one, means the item is not flashed.
    for (const auto &a : kActions) {
        if (action == a.action) {
            expected = a.expected;
            return true;
        }
    }
    return false;
}

// One item of a located device: finds its image, normalises its action and
// flashes it when the action asks for that.
void flash_item(FlashWalk &walk, DiscoveredDevice &device, FirmwareDetails &item, const _Hba *hba, uint32_t index,
                int fileKind)
{
    // A local copy, so appending a file name here never changes walk.firmwarePath for the next
    // item.
    std::string path = walk.firmwarePath;
    bool found = false;
    // In directory mode the item's file name has to equal one of the names EnumerateDirectory
    // listed, and the path becomes the directory plus that name.
    if (walk.directoryMode) {
        for (const std::string &name : walk.imageNames) {
            if (name == item.firmware_file) {
                if (path.empty() || path.back() != '/')
                    path += '/';
                path += name;
                found = true;
                break;
            }
        }
    } else {
        // In single-file mode the item matches only when its firmware_file equals the base name of
        // the given path.
        found = item.firmware_file == GetFileBaseName(path.c_str());
    }
    // The action is normalised even when the item is then skipped, so every item that reaches the
    // rewritten file carries the lowered, trimmed text.
    NormaliseAction(item.action);
    int expected = 0;
    // An item with no matching image or with an action other than upgrade, rewrite or downgrade is
    // left untouched: its status, attempted and the walk's status do not change.
    if (!found || !expected_of(item.action, expected))
        return;
    // Force is passed as 0, and the expected comparison from the action goes to FlashAdapter along
    // with the item kind.
    int rc = FlashAdapter(path.c_str(), 0, hba, static_cast<int>(index), fileKind, true, expected);
    if (rc == OEM_SUCCESS)
        logDebugOutput("oem_do_flash_with_file: successfully flashed adapter %s, segment = 0x%s, busnumber = 0x%s, "
                       "devicenum = 0x%s, funcnum = 0x%s\n",
                       device.product_id.c_str(), device.segment.c_str(), device.busnumber.c_str(),
                       device.devicenumber.c_str(), device.funcnumber.c_str());
    // The raw return code is stored as decimal text for the rewritten discovery file, whatever its
    // value.
    item.action_status = std::to_string(rc);
    // Setting attempted is what makes oem_do_flash_with_file rewrite the discovery file at all.
    walk.attempted = true;
    walk.status = FoldFlashStatus(walk.status, rc);
}

// The PCI address of a listed device, or false (with its line) when one of
// its texts is empty or not a whole base-16 number.
bool listed_address(DiscoveredDevice &device, uint32_t address[4])
{
    // Same trimming as in discovery: bus, device and function only.
    Trim(device.busnumber);
    Trim(device.devicenumber);
    Trim(device.funcnumber);
    const std::string *texts[4] = {&device.segment, &device.busnumber, &device.devicenumber, &device.funcnumber};
    bool usable = true;
    for (const std::string *t : texts)
        usable = usable && !t->empty();
    // Parsing runs only when every text is non-empty; address is filled in segment, bus, device,
    // function order and may be partly written when false is returned.
    for (int i = 0; usable && i < 4; ++i) {
        unsigned long v = 0;
        if (!parse_hex(*texts[i], v)) {
            // For a bad segment the log names the segment text, for the other three the product
            // id.
            logDebugOutput("oem_do_flash_with_file: skipping the device %s because it has invalid pci ids\n",
                           i == 0 ? device.segment.c_str() : device.product_id.c_str());
            return false;
        }
        address[i] = static_cast<uint32_t>(v);
    }
    if (!usable)
        logDebugOutput("oem_do_flash_with_file: skipping the device %s because it has invalid pci ids\n",
                       device.product_id.c_str());
    return usable;
}

} // namespace

// Walks the devices read from a discovery file, flashing each one's firmware item and, when
// present, its boot item; results are written into the devices and folded into walk.status.
void FlashListedDevices(std::vector<DiscoveredDevice> &devices, FlashWalk &walk)
{
    // The device that first claimed each adapter, by its index in the list.
    std::map<AdapterKey, size_t> claimed;
    for (size_t i = 0; i < devices.size(); ++i) {
        DiscoveredDevice &device = devices[i];
        logDebugOutput("oem_do_flash_with_file: executing oem_do_flash_with_file for device, segment = ox%s, "
                       "busnumber = 0x%s, devicenum = 0x%s, funcnum = 0x%s\n",
                       device.segment.c_str(), device.busnumber.c_str(), device.devicenumber.c_str(),
                       device.funcnumber.c_str());
        // Read before any of this device's items are touched, and used to decide whether its boot
        // item is flashed.
        bool hasBoot = device.hasBootItem;
        uint32_t pci[4];
        // An unusable address skips just this device, unlike a lookup failure, which ends the
        // walk.
        if (!listed_address(device, pci))
            continue;
        // A device that cannot be found or read stops the walk: the file may
        // come from another machine, whose later addresses name whatever
        // adapter sits there here.
        uint32_t index = 0;
        if (GetAdapterIndxByPciIDs(pci[0], pci[1], pci[2], pci[3], &index) != 0) {
            logDebugOutput("oem_do_flash_with_file: couldnot locate the device specified by pciSegment = 0x%x, "
                           "pciBus = 0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                           pci[0], pci[1], pci[2], pci[3]);
            // This sets the status outright rather than folding it, so earlier results in
            // walk.status are replaced.
            walk.status = OEM_HARDWARE_NOT_ACCESSIBLE;
            return;
        }
        DiscoveredDevice scratch;
        int rc = GetDiscoveredAdapterProperty(index, scratch);
        if (rc != 0) {
            logDebugOutput("oem_do_flash_with_file: couldnot get adapter properties for the device specified by "
                           "pciSegment = 0x%x, pciBus = 0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                           pci[0], pci[1], pci[2], pci[3]);
            walk.status = rc;
            return;
        }
        _Hba *hba = static_cast<_Hba *>(std::calloc(1, sizeof(_Hba)));
        if (!hba) {
            // The results so far are still written back.
            logDebugOutput("oem_do_flash_with_file: cannot allocate memory\n");
            walk.status = FoldFlashStatus(walk.status, OEM_NO_MEMORY);
            return;
        }
        ConvertDiscoveredDeviceToHbaStructure(scratch, hba);
        // Keyed like discovery, without the function, so functions of one adapter collide.
        AdapterKey key(pci[0], pci[1], pci[2]);
        auto seen = claimed.find(key);
        // Unlike discovery, no function-0 rule applies here: whichever function of an
        // adapter-level device comes first in the file is flashed, and the later ones only copy
        // its results.
        if ((isCNA(hba) || isVarrowFCHBA(hba)) && seen != claimed.end()) {
            logDebugOutput("oem_do_flash_with_file: device %s is flashed at adapter level. No need to flash "
                           "again.\n",
                           device.product_id.c_str());
            const DiscoveredDevice &first = devices[seen->second];
            // The copied status is the first device's text, so the rewritten file shows the same
            // result for every function of the adapter.
            device.firmware.action_status = first.firmware.action_status;
            // The boot status is copied only when the first device had a boot item; otherwise this
            // device's boot status stays as read.
            if (first.hasBootItem)
                device.bootCode.action_status = first.bootCode.action_status;
            std::free(hba);
            continue;
        }
        // insert never replaces an existing key, so the index of the first device on an adapter is
        // kept even when later ones pass through here.
        claimed.insert(std::make_pair(key, i));
        flash_item(walk, device, device.firmware, hba, index, VALIDATE_FIRMWARE_ITEM);
        if (hasBoot) {
            logDebugOutput("oem_do_flash_with_file: Trying to flash boot code.\n");
            flash_item(walk, device, device.bootCode, hba, index, VALIDATE_BOOT_ITEM);
        }
        std::free(hba);
    }
}

// Builds the adapter list, matches the images in image_file_path against it and writes the kept
// devices to discovery_file; returns OEM_SUCCESS only when that file was written.
extern "C" int oem_do_discovery_with_files(const char *discovery_file, const char *image_file_path)
{
    AutoMutex lock(libOvnFlashMutex);
    logDebugOutput("\n[oem_do_discovery_with_files]: entering oem_do_discovery_with_files\n");
    logDebugOutput("oem_do_discovery_with_files: image_file_path = %s\n", shown(image_file_path));
    if (!discovery_file) {
        logDebugOutput("oem_do_discovery_with_files: Invalid discovery_file\n");
        return OEM_INVALID_ARGUMENTS;
    }
    if (!image_file_path) {
        logDebugOutput("oem_do_discovery_with_files: Imagefile path not found\n");
        return OEM_INVALID_ARGUMENTS;
    }
    // From here on every return leaves the cleanup to this object, including the early ones that
    // skip CloseLogFileHandle.
    CallCleanup cleanup(FreeAllGlobals);
    if (CreateAdapterList() != 0) {
        // Discovery keeps the debug log open on this path.
        logDebugOutput("oem_do_discovery_with_files: cannot create adapter list. discovery failed\n");
        return OEM_OPERATION_FAILED;
    }
    int empty = 0;
    // The image list has to be built before discovery; a false return ends the call before any
    // device is listed, and empty is not read afterwards.
    if (!makeFileNameList2(image_file_path, &empty, VALIDATE_ADAPTER)) {
        logDebugOutput("oem_do_discovery_with_files: makeFileNameList return error\n");
        return OEM_FIRMWARE_NOT_FOUND;
    }
    logDebugOutput("oem_do_discovery_with_files: makeFileNameList returned success\n");

    // Declared outside the try so the kept devices survive to the file-writing step below.
    std::vector<DiscoveredDevice> retained;
    try {
        std::vector<DiscoveredDevice> all;
        logDebugOutput("oem_do_discovery_with_files: calling CreateDiscoveredDevicesList \n");
        CreateDiscoveredDevicesList(all);
        logDebugOutput("oem_do_discovery_with_files: CreateDiscoveredDevicesList returned success\n");
        // A failure here leaves the actions unproposed: no file is written.
        if (UpdateDiscoveredDevicesList(all) != 0)
            return OEM_NO_MEMORY;
        logDebugOutput("oem_do_discovery_with_files: UpdateDiscoveredDevicesList returned success\n");
        int rc = SelectDiscoveredDevices(all, retained);
        if (rc != 0)
            return rc;
    } catch (const std::bad_alloc &) {
        logDebugOutput("oem_do_discovery_with_files: cannot allocate memory\n");
        return OEM_NO_MEMORY;
    }

    // Any failure to write the file, whatever it throws, becomes OEM_DISCOVERY_FILE_NOT_CREATED.
    try {
        GenerateDiscoveryFile(discovery_file, retained);
    } catch (const std::exception &e) {
        logDebugOutput("oem_do_discovery_with_files: Caught an exception while parsing xml, \"%s\"\n", e.what());
        CloseLogFileHandle();
        return OEM_DISCOVERY_FILE_NOT_CREATED;
    } catch (...) {
        logDebugOutput("oem_do_discovery_with_files: An unknown exception happened\n");
        CloseLogFileHandle();
        return OEM_DISCOVERY_FILE_NOT_CREATED;
    }
    logDebugOutput("oem_do_discovery_with_files: leaving oem_do_discovery_with_files\n");
    CloseLogFileHandle();
    return OEM_SUCCESS;
}

// Reads a discovery file, flashes the items whose actions ask for it from firmware_file (one image
// or a directory of them), and rewrites the file with each item's status; returns the folded
// status of the walk.
extern "C" int oem_do_flash_with_file(const char *discovery_file, const char *firmware_file)
{
    AutoMutex lock(libOvnFlashMutex);
    logDebugOutput("oem_do_flash_with_file: oem_do_flash_with_file enter\n");
    if (!discovery_file) {
        logDebugOutput("oem_do_flash_with_file: discovery_file argument is null. Valid discovery  file is "
                       "expected\n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    if (!firmware_file) {
        logDebugOutput("oem_do_flash_with_file: firmware_file argument is null. Valid firmware file is expected\n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    struct stat st;
    // A directory given as the discovery file is reported as not accessible, while another
    // non-regular file is reported as corrupt below.
    if (stat(discovery_file, &st) != 0 || S_ISDIR(st.st_mode)) {
        logDebugOutput("oem_do_flash_with_file: cannot access the discovery file %s\n", discovery_file);
        CloseLogFileHandle();
        return OEM_DISCOVERY_FILE_NOT_ACCESSIBLE;
    }
    // A FIFO or device would block the reader or feed it endlessly: only a
    // regular file (a link to one is fine) can be a discovery file.
    if (!S_ISREG(st.st_mode)) {
        logDebugOutput("oem_do_flash_with_file: xml parsing error. The operation failed with error '%s'\n",
                       "cannot open file");
        CloseLogFileHandle();
        return OEM_DISCOVERY_FILE_CORRUPT;
    }
    // firmware_file may be a file or a directory; only its existence is checked here.
    if (stat(firmware_file, &st) != 0) {
        logDebugOutput("oem_do_flash_with_file: cannot access the firmware file/directory %s\n", firmware_file);
        CloseLogFileHandle();
        return OEM_FIRMWARE_NOT_ACCESSIBLE;
    }
    FlashWalk walk;
    walk.firmwarePath = firmware_file;
    // Only the stored path is trimmed; the stat above and EnumerateDirectory below use the text as
    // given.
    Trim(walk.firmwarePath);
    // Directory mode lists the plain files once up front, and flash_item matches each item's file
    // name against that list.
    if (S_ISDIR(st.st_mode)) {
        logDebugOutput("oem_do_flash_with_file: firmware_file argument is a directory\n");
        walk.directoryMode = true;
        if (EnumerateDirectory(firmware_file, walk.imageNames) != 0) {
            logDebugOutput("oem_do_flash_with_file: cannot access the firmware files directory\n");
            CloseLogFileHandle();
            return OEM_FIRMWARE_NOT_ACCESSIBLE;
        }
    }
    CallCleanup cleanup(FreeAllGlobals);
    if (CreateAdapterList() != 0) {
        logDebugOutput("oem_do_flash_with_file: cannot create adapter list. discovery failed\n");
        CloseLogFileHandle();
        return OEM_OPERATION_FAILED;
    }

    // The devices read here are the same objects that FlashListedDevices updates and that are
    // written back below.
    std::vector<DiscoveredDevice> devices;
    try {
        ReadDiscoveryFile(discovery_file, devices);
    } catch (const std::bad_alloc &e) {
        logDebugOutput("oem_do_flash_with_file: cannot alloate memory. The operation failed with error '%s'\n",
                       e.what());
        CloseLogFileHandle();
        return OEM_NO_MEMORY;
    } catch (const std::runtime_error &e) {
        logDebugOutput("oem_do_flash_with_file: xml parsing error. The operation failed with error '%s'\n",
                       e.what());
        CloseLogFileHandle();
        return OEM_DISCOVERY_FILE_CORRUPT;
    } catch (...) {
        logDebugOutput("oem_do_flash_with_file: An unkown error occured. cannot parse the xml file.\n");
        CloseLogFileHandle();
        return OEM_UNKNOWN_ERROR;
    }

    try {
        FlashListedDevices(devices, walk);
    } catch (const std::bad_alloc &) {
        logDebugOutput("oem_do_flash_with_file: cannot allocate memory\n");
        walk.status = FoldFlashStatus(walk.status, OEM_NO_MEMORY);
    }

    // The file is rewritten only when at least one item was flashed; otherwise it is left as it
    // was, even when the walk stopped on a lookup failure.
    if (walk.attempted) {
        try {
            GenerateDiscoveryFile(discovery_file, devices);
        } catch (const std::exception &e) {
            logDebugOutput("oem_do_flash_with_file: Caught an exception while updating discovery xml, \"%s\"\n",
                           e.what());
            CloseLogFileHandle();
            return OEM_DISCOVERY_FILE_NOT_CREATED;
        } catch (...) {
            logDebugOutput("oem_do_discovery_with_files: An unknown exception happened discovery xml\n");
            CloseLogFileHandle();
            return OEM_DISCOVERY_FILE_NOT_CREATED;
        }
    }
    CloseLogFileHandle();
    // With nothing flashed this is whatever status FlashWalk starts with, or the one set by an
    // early stop in the walk.
    return walk.status;
}

// Flashes one adapter, found by its PCI address, with a single image; force is passed through and
// no expected comparison is applied.
extern "C" int oem_do_full_flash_PCI(const char *firmware_file, int force, int segment, int bus, int device,
                                     int function)
{
    AutoMutex lock(libOvnFlashMutex);
    if (!firmware_file) {
        logDebugOutput("oem_do_full_flash_PCI: firmware_file argument is null. Valid firmware file is expected\n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    struct stat st;
    if (stat(firmware_file, &st) != 0 || S_ISDIR(st.st_mode)) {
        logDebugOutput("oem_do_full_flash_PCI: cannot access the firmware file %s\n", firmware_file);
        CloseLogFileHandle();
        return OEM_FIRMWARE_NOT_ACCESSIBLE;
    }
    CallCleanup cleanup(FreeAllGlobals);
    if (CreateAdapterList() != 0) {
        logDebugOutput("oem_do_full_flash_PCI: cannot create adapter list. discovery failed\n");
        CloseLogFileHandle();
        return OEM_OPERATION_FAILED;
    }
    // Negative arguments wrap: a segment of -1 is looked up as 0xffffffff.
    const uint32_t seg = static_cast<uint32_t>(segment), b = static_cast<uint32_t>(bus),
                   d = static_cast<uint32_t>(device), f = static_cast<uint32_t>(function);
    uint32_t index = 0;
    if (GetAdapterIndxByPciIDs(seg, b, d, f, &index) != 0) {
        logDebugOutput("oem_do_full_flash_PCI: couldnot locate the device specified by segment = 0x%x, pciBus = "
                       "0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                       seg, b, d, f);
        CloseLogFileHandle();
        return OEM_HARDWARE_NOT_ACCESSIBLE;
    }
    int rc;
    try {
        DiscoveredDevice record;
        rc = GetDiscoveredAdapterProperty(index, record);
        if (rc != 0) {
            logDebugOutput("oem_do_full_flash_PCI: couldnot get adapter properties for the device specified by "
                           "segment = 0x%x, pciBus = 0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                           seg, b, d, f);
            CloseLogFileHandle();
            return rc;
        }
        // Zeroed for the same reason as in the walks; the record's fields are copied into it
        // before FlashAdapter reads it.
        _Hba *hba = static_cast<_Hba *>(std::calloc(1, sizeof(_Hba)));
        if (!hba) {
            logDebugOutput("oem_do_full_flash_PCI: cannot allocate memory\n");
            CloseLogFileHandle();
            return OEM_NO_MEMORY;
        }
        ConvertDiscoveredDeviceToHbaStructure(record, hba);
        // Passes VALIDATE_ADAPTER as the image kind and false where the file-driven flash passes
        // true, with EXPECT_NONE.
        rc = FlashAdapter(firmware_file, force, hba, static_cast<int>(index), VALIDATE_ADAPTER, false, EXPECT_NONE);
        std::free(hba);
    } catch (const std::bad_alloc &) {
        logDebugOutput("oem_do_full_flash_PCI: cannot allocate memory\n");
        rc = OEM_NO_MEMORY;
    }
    CloseLogFileHandle();
    return rc;
}

// Writes the PCI dump of one adapter, found by its PCI address, to dump_file; every failure it
// detects itself is reported as OEM_UNMET_DEPENDENCY.
extern "C" int oem_get_full_flash_dump_PCI(const char *dump_file, int ignored, int segment, int bus, int device,
                                           int function)
{
    (void)ignored;
    AutoMutex lock(libOvnFlashMutex);
    if (!dump_file) {
        logDebugOutput("oem_do_full_flash_dump_PCI: firmware_file argument is null. Valid firmware file is "
                       "expected\n");
        CloseLogFileHandle();
        return OEM_UNMET_DEPENDENCY;
    }
    // Only a directory is refused, so a dump file that does not exist yet is accepted.
    if (is_directory(dump_file)) {
        // The dump call reports this with the flash call's name.
        logDebugOutput("oem_do_full_flash_PCI: cannot access the firmware file %s\n", dump_file);
        CloseLogFileHandle();
        return OEM_UNMET_DEPENDENCY;
    }
    CallCleanup cleanup(FreeAllGlobals);
    if (CreateAdapterList() != 0) {
        logDebugOutput("oem_do_full_flash_dump_PCI: cannot create adapter list. discovery failed\n");
        CloseLogFileHandle();
        return OEM_UNMET_DEPENDENCY;
    }
    const uint32_t seg = static_cast<uint32_t>(segment), b = static_cast<uint32_t>(bus),
                   d = static_cast<uint32_t>(device), f = static_cast<uint32_t>(function);
    uint32_t index = 0;
    if (GetAdapterIndxByPciIDs(seg, b, d, f, &index) != 0) {
        logDebugOutput("oem_do_full_flash_dump_PCI: couldnot locate the device specified by segment = 0x%x, pciBus "
                       "= 0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                       seg, b, d, f);
        CloseLogFileHandle();
        return OEM_UNMET_DEPENDENCY;
    }
    int rc;
    try {
        DiscoveredDevice record;
        // The properties are read only as a check that the adapter can be read; the record is not
        // used afterwards.
        if (GetDiscoveredAdapterProperty(index, record) != 0) {
            logDebugOutput("oem_do_full_flash_dump_PCI: couldnot get adapter properties for the device specified by "
                           "segment = 0x%x, pciBus = 0x%x, pciDevice = 0x%x, pciFunction = 0x%x\n",
                           seg, b, d, f);
            CloseLogFileHandle();
            return OEM_UNMET_DEPENDENCY;
        }
        rc = RetrieveAdapterPCIDump(static_cast<int>(index), dump_file);
    } catch (const std::bad_alloc &) {
        rc = OEM_UNMET_DEPENDENCY;
    }
    CloseLogFileHandle();
    return rc;
}

// Fills adapter info for the images at firmware_file_path through ListAdapterInfo; nEntries and
// the path are checked here, while info is passed on as given.
extern "C" int oem_get_adapter_info(ven_adapter_info *info, int *nEntries, const char *firmware_file_path)
{
    AutoMutex lock(libOvnFlashMutex);
    logDebugOutput("\n[oem_get_adapter_info]: entering oem_do_discovery_with_files\n");
    if (!nEntries) {
        logDebugOutput("oem_get_adapter_info: nEntries is null\n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    if (!firmware_file_path) {
        logDebugOutput("oem_get_adapter_info: firmware_file_path is null \n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    // A path is never cut to fit.
    if (std::strlen(firmware_file_path) > ADAPTER_INFO_PATH_MAX) {
        logDebugOutput("oem_get_adapter_info: firmware_file_path is too long\n");
        CloseLogFileHandle();
        return OEM_INVALID_ARGUMENTS;
    }
    logDebugOutput("oem_get_adapter_info: firmware_file_path = %s\n", firmware_file_path);
    CallCleanup cleanup(FreeAllGlobals);
    if (CreateAdapterList() != 0) {
        logDebugOutput("oem_get_adapter_info: cannot create adapter list. discovery failed\n");
        CloseLogFileHandle();
        return OEM_OPERATION_FAILED;
    }
    int rc = ListAdapterInfo(info, nEntries, firmware_file_path);
    CloseLogFileHandle();
    return rc;
}

// Writes the library version into buffer and returns what snprintf returns, without taking the
// library lock.
extern "C" int oem_flash_lib_version(char *buffer, int size)
{
    const int major = 12, minor = 0, build = 1215, patch = 0;
    // A negative size is treated as no room at all.
    size_t room = (buffer && size > 0) ? static_cast<size_t>(size) : 0;
    char dummy[1];
    // With no room, snprintf writes nothing and only returns the needed length: "12.0.1215.0" is
    // 11 characters, so a size of 5 leaves "12.0" and returns 11, and a return of size or more
    // means the text was cut.
    return std::snprintf(room ? buffer : dummy, room, "%d.%d.%d.%d", major, minor, build, patch);
}

// Takes no library lock: the log has its own, and a status text must not wait
// for a discovery to end.
extern "C" const char *oem_text_for_error_code(int code)
{
    logDebugOutput("\noem_text_for_error_code: entering oem_text_for_error_code with error code %d\n", code);
    // Linear search of error_msg; the first entry with the code wins, and its own text pointer is
    // returned, not a copy.
    for (int i = 0; i < NoOfErrMsgEntries; ++i) {
        if (error_msg[i].code == code) {
            logDebugOutput("\noem_text_for_error_code:  error msg : %s\n", error_msg[i].text);
            CloseLogFileHandle();
            return error_msg[i].text;
        }
    }
    logDebugOutput("\noem_text_for_error_code:  error msg : %s\n", kNotSupportedText);
    CloseLogFileHandle();
    return kNotSupportedText;
}

// Turns on debug logging to log_file, which may be null; fails only for a directory path or when
// EnableLogging returns 1, and takes no library lock.
extern "C" int oem_get_debug_info(const char *log_file)
{
    if (log_file && is_directory(log_file))
        return OEM_UNMET_DEPENDENCY;
    if (EnableLogging(log_file) == 1)
        return OEM_UNMET_DEPENDENCY;
    // The log handle is left open here, unlike the other entry points, which close it before
    // returning.
    logDebugOutput("oem_get_debug_info: log enabled with log file %s\n", shown(log_file));
    return OEM_SUCCESS;
}
