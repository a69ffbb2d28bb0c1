/*
 * Builds a small adapter tree for the client layer's tests with the generic builder. Static row
 * tables describe each group's properties, actions and nested subgroups, and each MALTEST_TYPE
 * binds one table to a bit field and an instance limit. The build_* helpers attach a new instance
 * below a parent that group_at finds by name, and give null when that parent is missing. The
 * action and group handlers report through the shared tree_state, which tests preset before a call
 * and read after it. LockHolder forks a child process that takes an adapter lock and keeps it
 * until the object is destroyed.
 */
#include "mal_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/linux/vexod_lock.h"

namespace maltest {

// Shared between the handlers below and the tests: tests preset pci and dump_fail_offset, and the
// handlers count their runs here.
TreeState tree_state;

namespace {

// The configuration-space dump as the back end answers it: 64 bytes as
// "%02x " with a line break before every 16th, in the last status.
VEXO_status_t do_DumpPci(node *, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // The run is counted before any check, so a refused dump still shows in dump_runs. Offset and
    // Length arrive as text in the first two parameter slots and are parsed with atoi, so a
    // non-numeric text reads as 0.
    tree_state.dump_runs++;
    int offset = std::atoi(params[0]);
    int length = std::atoi(params[1]);
    // Refuses the offset the test chose to fail, negative values, and any window past the 256-byte
    // array. For example, offset 250 with length 16 ends at 266 and is refused, while offset 192
    // with length 64 ends exactly at 256 and is served.
    if (offset == tree_state.dump_fail_offset || offset < 0 || length < 0 || offset + length > 256) {
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_READ_PCI_DATA);
        return VEXO_STATUS_FAILURE;
    }
    // Each byte takes three characters, so 64 bytes give 192 characters plus three line breaks
    // (before bytes 16, 32 and 48), 195 in all.
    char text[VEXO_LAST_STATUS_SIZE] = "";
    size_t used = 0;
    for (int i = 0; i < length; ++i) {
        // The i != 0 test keeps the text from starting with a line break; for length 20 the only
        // break falls before byte 16.
        if (i != 0 && i % 16 == 0)
            used += std::snprintf(text + used, sizeof text - used, "\n");
        used += std::snprintf(text + used, sizeof text - used, "%02x ", tree_state.pci[offset + i]);
    }
    // The bytes travel in the last status, not in a returned value, so callers read the last
    // status after a successful run.
    vexo_set_last_status(VEXO_STATUS_DUMP_PCI_DATA, text);
    return VEXO_STATUS_SUCCESS;
}

// Ignores its parameter and only leaves a fixed text in the last status, which lets tests see that
// the action ran.
VEXO_status_t do_Count(node *, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "counted");
    return VEXO_STATUS_SUCCESS;
}

// Runs as the hook of every ChannelManagement group and only counts calls, so tests can see when
// the library refreshes that group.
VEXO_status_t group_ChannelManagement(node *)
{
    tree_state.channel_refreshes++;
    return VEXO_STATUS_SUCCESS;
}

// Both dump actions share one handler and two parameters, each marked mandatory by its leading 1;
// the handler still checks the bounds itself against the 256-byte array.
action DumpNIC_action = {do_DumpPci, 0, {2, {
    {1, "Offset", "first byte", VEXO_TYPE_INTEGER, "", 0, 255},
    {1, "Length", "bytes", VEXO_TYPE_INTEGER, "", 1, 64},
}}};
// A separate action object gives the iSCSI function's dump its own entry, although the handler and
// parameters match the NIC one.
action DumpiSCSI_action = {do_DumpPci, 0, {2, {
    {1, "Offset", "first byte", VEXO_TYPE_INTEGER, "", 0, 255},
    {1, "Length", "bytes", VEXO_TYPE_INTEGER, "", 1, 64},
}}};
// A single mandatory integer parameter that do_Count never reads.
action Count_action = {do_Count, 0, {1, {
    {1, "Count", "a number", VEXO_TYPE_INTEGER, "", 1, 10},
}}};

// Rows are read in order: HM_GROUP opens a nested group whose rows run until the matching HM_END,
// and the indentation mirrors that nesting. ProfileManagement holds an empty ActiveProfile group
// that build_pm_port later fills. Label is the only writable property in this table; every P row
// is read-only text.
const hm_node_row adapter_rows[] = {
    P("SerialNumber", "SER0"),
    HM_PROPERTY("Label", "a label", VEXO_PROP_READWRITE, VEXO_TYPE_STRING, 3, 20, "abc", nullptr,
                handle_internal_property),
    P("ActiveFirmwareVersion", "11.2.1193.36"), P("BIOSVersion", "11.2.1193.36"),
    P("BootCodeVersion", "11.2.1153.13"), P("Capabilities", "TCP offload,Raw Ethernet"),
    P("ControllerStatus", "Alive"), P("Description", "Converged adapter"), P("FirmwareStatus", "Working"),
    P("FirmwareVersionOnFlash", "11.2.1193.36"), P("Manufacturer", "Tranquilforge"), P("ModelNumber", "TF-2"),
    P("PHYFirmwareVersion", "N/A"), P("PHYConfigurationId", "N/A"), P("FleetView", "Disabled"),
    P("IsSecureJumperEnabled", "N/A"), P("ArcwrightOnDieTemperature", "52"), P("IPLFileName", "N/A"),
    P("FCoEUniversalVersion", "1"), P("FCoEx86BIOSVersion", "2"), P("FCoEEFIVersion", "3"),
    P("FCoEFCODEVersion", "4"), P("UEFIBIOSVersion", "5"), P("UEFINICVersion", "6"), P("UEFIFCODEVersion", "7"),
    P("UEFISCSIVersion", "8"), P("PXEBIOSVersion", "9"), P("PCIExpressLinkSpeed", "5.0GT/s"),
    P("PCIExpressBusWidth", "x8"), P("FFVName", "FFV-A"),
    HM_ACTION("Count", "counts", &Count_action),
    HM_GROUP("OEM", "OEM data", nullptr),
        P("OrvaneSerialNumber", "AB0102030405060708090a"), P("OEMSerialNumber", "OEM-77"),
        P("PersonalityManagementWord", "0x0000001f"),
    HM_END(),
    HM_GROUP("FATData", "firmware log", nullptr),
        P("FATDataValid", "True"),
    HM_END(),
    HM_GROUP("NICCIM", "NIC CIM", nullptr),
        P("MaxSupportedController", "2"), P("ControllerType", "Ethernet"), P("PortControllerName", "port ctl"),
        P("ProtocolSupported", "TCP"),
    HM_END(),
    HM_GROUP("NCSI", "NC-SI", nullptr),
        P("NCSIVersion", "1.0"),
    HM_END(),
    HM_GROUP("ExtFATData", "trace", nullptr),
    HM_END(),
    // Values of every shape for the typed readers.
    HM_GROUP("Values", "reader cases", nullptr),
        P("ETO", "N/A"), P("DefaultETO", "N/A"), P("PortNumber", "N/A"), P("Flag", "Enabled"), P("Count", "42"),
        P("Big", "123456789012"), P("Word", "0x1f"), P("Wide", "0x123456789abcdef0"), P("Address", "192.168.1.7"),
        P("Address6", "fe80::1%vmk1"), P("MACAddress", "00-11-22-33-44-55"),
        P("PermanentMACAddress", "00:11:22:33:44:66"), P("Description", "a description"),
        P("LogicalLinkStatus", "Up"), P("PortSpeed", "10 Gbps"),
    HM_END(),
    HM_GROUP("ProfileManagement", "profiles", nullptr),
        HM_GROUP("ActiveProfile", "the active profile", nullptr),
        HM_END(),
    HM_END(),
};

// Each port ends with a ChannelManagement group whose hook counts refreshes, and build_channel
// places channels inside that group.
const hm_node_row port_rows[] = {
    P("PhysicalLinkStatus", "Up"), P("PortName", "Port 0"), P("FCoEWWPN", "10:00:00:00:c9:00:00:01"),
    P("InterfaceType", "SFP"), P("FCoELinkSpeed", "10Gb"), P("PortState", "Enabled"),
    P("BeaconState", "Disabled"), P("PortNumber", "0"), P("PHYType", "0x1b"),
    HM_GROUP("ChannelManagement", "channels", group_ChannelManagement),
    HM_END(),
};

const hm_node_row channel_rows[] = {
    P("ChannelState", "Enabled"),
};

// NIC function rows come in order: the PCI location with its dump action, then the Driver, CIM,
// vNIC and network-boot groups. The plain properties after the last HM_END sit at the function's
// own level.
const hm_node_row pci_rows_nic[] = {
    HM_GROUP("PCI", "PCI location", nullptr),
        P("VendorID", "0x19a2"), P("DeviceID", "0x0710"), P("SubsysDeviceID", "0xe702"),
        P("SubsysVendorID", "0x10df"), P("DomainNumber", "0x0000"), P("BusNumber", "0x4"),
        P("DeviceNumber", "0x0"), P("FunctionNumber", "0x1"),
        HM_ACTION("DumpNICPCIConfigRegion", "configuration space", &DumpNIC_action),
    HM_END(),
    HM_GROUP("Driver", "driver", nullptr),
        P("DriverName", "ovnnet.o"), P("DriverVersion", "11.2.1149.0"),
    HM_END(),
    HM_GROUP("CIM", "CIM", nullptr),
        P("Capabilities", "cap"), P("EnabledCapabilities", "en"), P("LinkTechnology", "Ethernet"),
        P("ProtocolIfType", "N/A"),
    HM_END(),
    HM_GROUP("vNIC", "vNIC", nullptr),
        P("vNICEnabled", "Enabled"), P("vNICName", "vnic0"), P("OuterVLANID", "12"), P("MinBandwidth", "10"),
        P("MaxBandwidth", "100"),
    HM_END(),
    HM_GROUP("NetworkBootConfiguration", "network boot", nullptr),
        P("NetworkBootState", "Enabled"), P("AvailableNetworkBootMethods", "PXE"), P("NetworkBootMethod", "PXE"),
        P("VLANId", "5"), P("VLANPriority", "3"), P("VolatileMACAddress", "00-11-22-33-44-55"),
    HM_END(),
    P("IfName", "vmnic2"), P("LogicalLinkStatus", "Up"), P("PortSpeed", "10 Gbps"), P("MinBitsPerSecond", "1000"),
    P("MaxBitsPerSecond", "10000"), P("MTUSize", "1500"), P("PortNumber", "1"), P("MaxMTUSize", "9000"),
    P("MACAddress", "00-90-fa-01-02-03"), P("PermanentMACAddress", "00-90-fa-01-02-04"),
    P("FactoryDefaultMACAddress", "00-90-fa-01-02-05"), P("VEPAState", "Disabled"), P("SRIOVState", "Enabled"),
    P("IsVF", "False"), P("IsRoCEEnabled", "No"),
};

// The iSCSI function nests its vNIC two levels deep, at Network/NICConfiguration/vNIC, while the
// NIC function holds vNIC directly.
const hm_node_row iscsi_rows[] = {
    HM_GROUP("PCI", "PCI location", nullptr),
        P("VendorID", "0x19a2"), P("DeviceID", "0x0712"), P("SubsysDeviceID", "0xe712"),
        P("SubsysVendorID", "0x10df"), P("DomainNumber", "0x0001"), P("BusNumber", "0x4"),
        P("DeviceNumber", "0x0"), P("FunctionNumber", "0x2"),
        HM_ACTION("DumpiSCSIPCIConfigRegion", "configuration space", &DumpiSCSI_action),
    HM_END(),
    HM_GROUP("Driver", "driver", nullptr),
        P("DriverName", "ovniscsi.o"), P("DriverVersion", "11.2.1153.0"),
    HM_END(),
    HM_GROUP("Network", "network", nullptr),
        HM_GROUP("NICConfiguration", "NIC side", nullptr),
            P("MACAddress", "00:90:fa:0a:0b:0c"), P("PermanentMACAddress", "00:90:fa:0a:0b:0d"),
            P("ActivePort", "1"), P("MaxMTUSize", "9000"), P("LogicalLinkStatus", "Up"), P("PortSpeed", "10 Gbps"),
            P("PortMaxSpeed", "10Gb"),
            HM_GROUP("vNIC", "vNIC", nullptr),
                P("vNICEnabled", "Disabled"), P("vNICName", "unused"), P("OuterVLANID", "7"),
                P("MinBandwidth", "1"), P("MaxBandwidth", "2"),
            HM_END(),
        HM_END(),
    HM_END(),
    P("iSCSIBIOSEnable", "True"), P("MPIOEnabled", "False"), P("DefaultETO", "30"), P("LDTO", "20"),
    P("MaxCDBLength", "16"), P("PortNumber", "1"),
};

// Discovery starts empty; build_portal adds SendTargetPortal groups inside it.
const hm_node_row logical_rows[] = {
    P("IfName", "vmhba33"),
    HM_GROUP("Discovery", "discovery", nullptr),
    HM_END(),
};

const hm_node_row target_rows[] = {P("TargetName", "iqn.2001-04.com.example:t")};
const hm_node_row portal_rows[] = {P("IPAddress", "10.0.0.1")};
const hm_node_row pm_port_rows[] = {P("PortId", "0")};

// Each field is sized by HM_BIT_FIELD_BYTES. Its first argument equals the instance limit given to
// the matching MALTEST_TYPE below, so a limit changed in one place must be changed in the other.
uint8_t adapter_bits[HM_BIT_FIELD_BYTES(16, 1)];
uint8_t port_bits[HM_BIT_FIELD_BYTES(4, 16)];
uint8_t channel_bits[HM_BIT_FIELD_BYTES(8, 64)];
uint8_t nic_bits[HM_BIT_FIELD_BYTES(32, 16)];
uint8_t iscsi_bits[HM_BIT_FIELD_BYTES(16, 16)];
uint8_t logical_bits[HM_BIT_FIELD_BYTES(1, 256)];
uint8_t target_bits[HM_BIT_FIELD_BYTES(16, 256)];
uint8_t portal_bits[HM_BIT_FIELD_BYTES(8, 256)];
uint8_t pm_port_bits[HM_BIT_FIELD_BYTES(4, 16)];

// Each type binds a name, an instance limit, a bit field and a row table. The unnamed namespace
// keeps these objects local to this file, and only the build_* helpers hand them out.
MALTEST_TYPE(adapter_type, "Arcwright", 16, adapter_bits, adapter_rows);
MALTEST_TYPE(port_type, "PortDiscoveryAndConfiguration", 4, port_bits, port_rows);
MALTEST_TYPE(channel_type, "Channel", 8, channel_bits, channel_rows);
MALTEST_TYPE(nic_type, "NICPhysicalHBA", 32, nic_bits, pci_rows_nic);
MALTEST_TYPE(iscsi_type, "iSCSIPhysicalHBA", 16, iscsi_bits, iscsi_rows);
MALTEST_TYPE(logical_type, "LogicalHBA", 1, logical_bits, logical_rows);
MALTEST_TYPE(target_type, "Target", 16, target_bits, target_rows);
MALTEST_TYPE(portal_type, "SendTargetPortal", 8, portal_bits, portal_rows);
MALTEST_TYPE(pm_port_type, "Port", 4, pm_port_bits, pm_port_rows);

} // namespace

// A null parent, which group_at returns for a missing path, yields null without reaching the
// builder, so the build_* helpers can chain lookups without checking each step.
node *build_group(const hm_group_type *type, node *parent)
{
    return parent ? hm_build_group(type, parent, nullptr, nullptr, nullptr) : nullptr;
}

// Walks one slash-separated name at a time and looks each one up only among the groups below the
// current node; a null result ends the loop and is returned. With
// "ProfileManagement/ActiveProfile", the first pass takes ProfileManagement and moves from past
// the slash, and the second pass takes the rest and breaks. A trailing slash makes one more pass
// with an empty name.
node *group_at(node *base, const std::string &path)
{
    node *at = base;
    size_t from = 0;
    while (at && from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        at = internal_get_node(at, name.c_str(), VEXO_NODE_GROUP);
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return at;
}

// The adapter hangs directly below the root, tag 0.
node *build_adapter() { return build_group(&adapter_type, get_node(0)); }
node *build_port(node *adapter) { return build_group(&port_type, adapter); }
// Channels, portals and profile ports go inside a named subgroup of their parent, not into the
// parent itself, so a parent lacking that subgroup gives null.
node *build_channel(node *port) { return build_group(&channel_type, group_at(port, "ChannelManagement")); }
node *build_nic(node *adapter) { return build_group(&nic_type, adapter); }
node *build_iscsi(node *adapter) { return build_group(&iscsi_type, adapter); }
node *build_logical(node *iscsi) { return build_group(&logical_type, iscsi); }
node *build_target(node *logical) { return build_group(&target_type, logical); }
node *build_portal(node *logical) { return build_group(&portal_type, group_at(logical, "Discovery")); }
node *build_pm_port(node *adapter)
{
    return build_group(&pm_port_type, group_at(adapter, "ProfileManagement/ActiveProfile"));
}

// Kind 0 matches a child of any kind. A missing child is skipped, so a second call for the same
// name does nothing.
void remove_child(node *parent, const char *name)
{
    node *n = internal_get_node(parent, name, 0);
    if (n)
        delete_node(n);
}

// Splits at the last slash: the part before it is a group path for group_at, and the part after it
// is the property name. For example, "OEM/OEMSerialNumber" sets OEMSerialNumber in the OEM group,
// and a path without a slash names a property of base itself. Passing the value through "%s" keeps
// percent signs in it from being read as conversions. A missing group makes the call do nothing.
void set_value(node *base, const char *path, const char *value)
{
    const char *slash = std::strrchr(path, '/');
    node *group = slash ? group_at(base, std::string(path, slash)) : base;
    if (group)
        set_prop_val(group, slash ? slash + 1 : path, "%s", value);
}

// Copies the name into a writable VEXO_VALUE_SIZE buffer before the lookup, cutting a longer name.
// Any status other than success becomes -1, the same result as not found.
node_tag_t tag_of(node_tag_t parent, const char *name, int type)
{
    node_tag_t tag = -1;
    char buf[VEXO_VALUE_SIZE];
    std::snprintf(buf, sizeof buf, "%s", name);
    if (VEXO_get_node_tag(parent, buf, &tag, type) != VEXO_STATUS_SUCCESS)
        return -1;
    return tag;
}

// Two pipes run a handshake with a forked child. The ready pipe carries one byte from the child
// saying whether it got the lock, and the release pipe stays open in the parent until the
// destructor closes it. If either pipe cannot be made, pid_ stays -1 and holding() false, and the
// destructor has nothing to do.
LockHolder::LockHolder(const std::string &key)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0)
        return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    // A failed fork returns -1; the parent branch below then still keeps release_fd_, but the pid_
    // > 0 check leaves holding_ false.
    pid_ = fork();
    // Each side closes the pipe ends it does not use. The child must close its copy of the release
    // write end, or its read below would never see end of file.
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);
        char ok = vexo_acquire_lock(key.c_str()) == 0 ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        char c;
        // Blocks until the parent closes release_fd_. The parent never writes, so the loop ends
        // only at end of file or on an error.
        while (read(release[0], &c, 1) > 0) {
        }
        // Releases only a lock the child actually took, then leaves with _exit so the forked copy
        // of the test process runs no exit handlers.
        if (ok)
            vexo_release_lock(key.c_str());
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char ok = 0;
    // The read blocks until the child has tried the lock, so holding() is settled when the
    // constructor returns. If the child's write fails, it exits and closes its end, the read
    // returns 0, and holding_ stays false.
    holding_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
}

// Closing the release end lets the child leave its loop and release the lock, and waitpid then
// reaps it, so the lock is free once the destructor returns. Waiting first would block forever,
// because the child is still waiting on the pipe.
LockHolder::~LockHolder()
{
    if (release_fd_ >= 0)
        close(release_fd_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

} // namespace maltest
