/*
 * Fills the adapter, port and function records from groups of the management tree. Each getter
 * builds tables of MAL_PropertyDesc entries that point into the caller's record and hands them to
 * the typed readers, directly or through the read_group, read_child and child_group helpers. The
 * whole-record getters call the group getters one after another, and each group getter writes its
 * own part of the same record. In the adapter record a busy adapter ends the work at once;
 * elsewhere most failures only leave the failure values the readers stored. The PCI configuration
 * dump runs an action once per 64-byte block and turns the hexadecimal text of the last status
 * into bytes.
 */
#include "mal/mal_records.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_maintenance.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"

using mal_ops::child_group;
using mal_ops::read_child;
using mal_ops::read_group;

namespace {

// Written into a MAC field whose property could not be read, so that a failed read can be told
// apart from a real address.
const uint8_t kAllOnesMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// One String set of the adapter record: on a reported failure every empty
// field of the set reads "Not Available".
template <size_t N> RM_STATUS string_set(node_tag_t group, const MAL_PropertyDesc (&table)[N])
{
    // A busy result comes back before any field is touched, so the caller can stop the whole
    // adapter record.
    RM_STATUS r = read_group(group, {{MAL_GetStringProperties, table}});
    if (r == RM_STATUS_OK || r == RM_STATUS_ERROR_ADAPTER_BUSY)
        return r;
    // After a reported failure the String reader has left an empty field for each counted failure;
    // an empty text that was read successfully is replaced as well. Fields that hold text keep it.
    for (size_t i = 0; i < N; ++i) {
        char *field = static_cast<char *>(table[i].value);
        if (field[0] == '\0')
            snprintf(field, table[i].size, "%s", MAL_NOT_AVAILABLE);
    }
    return r;
}

} // namespace

// Any failure other than busy still ends with 0, with the failed fields holding "Not Available", 0
// or their reader's failure value. The string sets run in a fixed order, so a busy adapter leaves
// every later field unwritten.
RM_STATUS MAL_GetAWProperties(node_tag_t adapter, MAL_AWProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;

    // The order of the entries is the order of the reads, and the String reader ends the set at
    // the first busy read.
    const MAL_PropertyDesc set1[] = {
        MAL_FIELD(rec, ActiveFirmwareVersion), MAL_FIELD(rec, BIOSVersion),
        MAL_FIELD(rec, BootCodeVersion),       MAL_FIELD(rec, Capabilities),
        MAL_FIELD(rec, ControllerStatus),      MAL_FIELD(rec, Description),
        MAL_FIELD(rec, FirmwareStatus),        MAL_FIELD(rec, FirmwareVersionOnFlash),
        MAL_FIELD(rec, Manufacturer),          MAL_FIELD(rec, ModelNumber),
        MAL_FIELD(rec, SerialNumber),          MAL_FIELD(rec, PHYFirmwareVersion),
        MAL_FIELD(rec, PHYConfigurationId),    MAL_FIELD(rec, FleetView),
        MAL_FIELD(rec, IsSecureJumperEnabled),
    };
    if (string_set(adapter, set1) == RM_STATUS_ERROR_ADAPTER_BUSY)
        return RM_STATUS_ERROR_ADAPTER_BUSY;

    const MAL_PropertyDesc temperature[] = {MAL_FIELD(rec, ArcwrightOnDieTemperature)};
    // A failed read becomes 0. A value that was read keeps only its low byte, for example 300
    // (0x12C) is stored as 44 (0x2C).
    RM_STATUS r = MAL_GetIntProperties(adapter, 1, temperature);
    if (r == RM_STATUS_ERROR_ADAPTER_BUSY)
        return r;
    if (r != RM_STATUS_OK)
        rec->ArcwrightOnDieTemperature = 0;
    else if (rec->ArcwrightOnDieTemperature != 0)
        rec->ArcwrightOnDieTemperature &= 0xFF;

    const MAL_PropertyDesc set2[] = {
        MAL_FIELD(rec, IPLFileName),      MAL_FIELD(rec, FCoEUniversalVersion), MAL_FIELD(rec, FCoEx86BIOSVersion),
        MAL_FIELD(rec, FCoEEFIVersion),   MAL_FIELD(rec, FCoEFCODEVersion),     MAL_FIELD(rec, UEFIBIOSVersion),
        MAL_FIELD(rec, UEFINICVersion),   MAL_FIELD(rec, UEFIFCODEVersion),     MAL_FIELD(rec, UEFISCSIVersion),
        MAL_FIELD(rec, PXEBIOSVersion),
    };
    if (string_set(adapter, set2) == RM_STATUS_ERROR_ADAPTER_BUSY)
        return RM_STATUS_ERROR_ADAPTER_BUSY;
    const MAL_PropertyDesc set3[] = {MAL_FIELD(rec, PCIExpressLinkSpeed), MAL_FIELD(rec, PCIExpressBusWidth)};
    if (string_set(adapter, set3) == RM_STATUS_ERROR_ADAPTER_BUSY)
        return RM_STATUS_ERROR_ADAPTER_BUSY;
    const MAL_PropertyDesc set4[] = {MAL_FIELD(rec, FFVName)};
    if (string_set(adapter, set4) == RM_STATUS_ERROR_ADAPTER_BUSY)
        return RM_STATUS_ERROR_ADAPTER_BUSY;

    // Without an OEM group, PersonalityManagementWord and both serial numbers are not written at
    // all.
    node_tag_t oem = VEXO_NO_TAG;
    if (child_group(adapter, "OEM", &oem) == RM_STATUS_OK) {
        const MAL_PropertyDesc word[] = {MAL_FIELD(rec, PersonalityManagementWord)};
        r = MAL_GetHexProperties(oem, 1, word);
        if (r == RM_STATUS_ERROR_ADAPTER_BUSY)
            return r;
        if (r != RM_STATUS_OK)
            rec->PersonalityManagementWord = 0;
        // The result is checked only for busy; fields that failed keep the String reader's failure
        // values.
        const MAL_PropertyDesc serials[] = {MAL_FIELD(rec, OEMSerialNumber), MAL_FIELD(rec, OrvaneSerialNumber)};
        if (read_group(oem, {{MAL_GetStringProperties, serials}}) == RM_STATUS_ERROR_ADAPTER_BUSY)
            return RM_STATUS_ERROR_ADAPTER_BUSY;
    }

    // Set to 0 first so that a missing FATData group reads as 0. When the group exists, the Bool
    // reader writes 2 before reading, so an unreadable value ends as 2 rather than 0.
    rec->FATDataValid = 0;
    node_tag_t fat = VEXO_NO_TAG;
    if (child_group(adapter, "FATData", &fat) == RM_STATUS_OK) {
        const MAL_PropertyDesc valid[] = {MAL_FIELD(rec, FATDataValid)};
        if (MAL_GetBoolProperties(fat, 1, valid) == RM_STATUS_ERROR_ADAPTER_BUSY)
            return RM_STATUS_ERROR_ADAPTER_BUSY;
    }

    // These fields are cleared first so they are defined when the NICCIM group is missing.
    rec->MaxSupportedController = 0;
    rec->ControllerType[0] = '\0';
    rec->PortControllerName[0] = '\0';
    rec->ProtocolSupported[0] = '\0';
    node_tag_t cim = VEXO_NO_TAG;
    if (child_group(adapter, "NICCIM", &cim) == RM_STATUS_OK) {
        const MAL_PropertyDesc max[] = {MAL_FIELD(rec, MaxSupportedController)};
        if (MAL_GetIntProperties(cim, 1, max) == RM_STATUS_ERROR_ADAPTER_BUSY)
            return RM_STATUS_ERROR_ADAPTER_BUSY;
        const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, ControllerType), MAL_FIELD(rec, PortControllerName),
                                          MAL_FIELD(rec, ProtocolSupported)};
        if (read_group(cim, {{MAL_GetStringProperties, texts}}) == RM_STATUS_ERROR_ADAPTER_BUSY)
            return RM_STATUS_ERROR_ADAPTER_BUSY;
    }

    rec->NCSIVersion[0] = '\0';
    node_tag_t ncsi = VEXO_NO_TAG;
    // Starts true so that a missing NCSI group also leads to "Not Available".
    bool failed = true;
    if (child_group(adapter, "NCSI", &ncsi) == RM_STATUS_OK) {
        const MAL_PropertyDesc version[] = {MAL_FIELD(rec, NCSIVersion)};
        r = MAL_GetStringProperties(ncsi, 1, version);
        if (r == RM_STATUS_ERROR_ADAPTER_BUSY)
            return r;
        failed = r != RM_STATUS_OK;
    }
    // A failed or missing version shows "Not Available". A successful read of an empty text stays
    // empty only when the group exists and the read reported 0.
    if (failed && rec->NCSIVersion[0] == '\0')
        snprintf(rec->NCSIVersion, sizeof rec->NCSIVersion, "%s", MAL_NOT_AVAILABLE);
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetGroup_PortDiscoveryAndConfiguration(node_tag_t port, MAL_Group_PortDiscoveryAndConfiguration *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, PhysicalLinkStatus), MAL_FIELD(rec, PortName),
                                      MAL_FIELD(rec, FCoEWWPN), MAL_FIELD(rec, InterfaceType),
                                      MAL_FIELD(rec, FCoELinkSpeed)};
    // The Bool reader writes 2 into both states before reading, so an unreadable state stays 2.
    const MAL_PropertyDesc bools[] = {MAL_FIELD(rec, PortState), MAL_FIELD(rec, BeaconState)};
    const MAL_PropertyDesc ints[] = {MAL_FIELD(rec, PortNumber)};
    const MAL_PropertyDesc hex[] = {MAL_FIELD(rec, PHYType)};
    // Failures show only as the fields' failure values.
    read_group(port, {{MAL_GetStringProperties, texts}});
    read_group(port, {{MAL_GetBoolProperties, bools}});
    read_group(port, {{MAL_GetIntProperties, ints}});
    read_group(port, {{MAL_GetHexProperties, hex}});
    // The answer is 0 even when every read failed, so callers such as
    // MAL_GetPortPhysicalProperties always go on.
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetGroup_PCI(node_tag_t function, MAL_PCIIdentity *pci)
{
    if (!pci)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc table[] = {
        MAL_FIELD(pci, VendorID),       MAL_FIELD(pci, DeviceID),       MAL_FIELD(pci, SubsysDeviceID),
        MAL_FIELD(pci, SubsysVendorID), MAL_FIELD(pci, DomainNumber),   MAL_FIELD(pci, BusNumber),
        MAL_FIELD(pci, DeviceNumber),   MAL_FIELD(pci, FunctionNumber),
    };
    // The eight identity fields are read as hexadecimal from the function's PCI group.
    return read_child(function, "PCI", {{MAL_GetHexProperties, table}});
}

RM_STATUS MAL_GetGroup_Driver(node_tag_t function, MAL_DriverInfo *driver)
{
    if (!driver)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc table[] = {MAL_FIELD(driver, DriverName), MAL_FIELD(driver, DriverVersion)};
    return read_child(function, "Driver", {{MAL_GetStringProperties, table}});
}

RM_STATUS MAL_GetGroup_Cim(node_tag_t function, MAL_CimInfo *cim)
{
    if (!cim)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc table[] = {MAL_FIELD(cim, Capabilities), MAL_FIELD(cim, EnabledCapabilities),
                                      MAL_FIELD(cim, LinkTechnology), MAL_FIELD(cim, ProtocolIfType)};
    return read_child(function, "CIM", {{MAL_GetStringProperties, table}});
}

RM_STATUS MAL_GetGroup_vNIC(node_tag_t holder, MAL_vNIC *vnic)
{
    if (!vnic)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Zeroing first means a disabled or missing vNIC leaves every other field at 0.
    std::memset(vnic, 0, sizeof *vnic);
    node_tag_t group = VEXO_NO_TAG;
    if (child_group(holder, "vNIC", &group) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    const MAL_PropertyDesc enabled[] = {MAL_FIELD(vnic, vNICEnabled)};
    // The Bool reader reports no read failures, so r is nonzero only for busy or an unusable
    // table; in that case vNICEnabled may still hold 2.
    RM_STATUS r = MAL_GetBoolProperties(group, 1, enabled);
    if (r != RM_STATUS_OK)
        return r;
    // Only an explicit 0 stops here. An undetermined 2 counts as enabled, so the name and the
    // numbers are still read.
    if (vnic->vNICEnabled == 0)
        return RM_STATUS_OK;
    const MAL_PropertyDesc name[] = {MAL_FIELD(vnic, vNICName)};
    const MAL_PropertyDesc ints[] = {MAL_FIELD(vnic, OuterVLANID), MAL_FIELD(vnic, MinBandwidth),
                                     MAL_FIELD(vnic, MaxBandwidth)};
    return read_group(group, {{MAL_GetStringProperties, name}, {MAL_GetIntProperties, ints}});
}

RM_STATUS MAL_GetGroup_NetworkBootConfiguration(node_tag_t function, MAL_NetworkBootConfiguration *boot)
{
    if (!boot)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Without the group every read below fails and leaves its failure value.
    node_tag_t group = VEXO_NO_TAG;
    // The result is ignored, so group keeps VEXO_NO_TAG when the lookup fails.
    child_group(function, "NetworkBootConfiguration", &group);
    const MAL_PropertyDesc state[] = {MAL_FIELD(boot, NetworkBootState)};
    MAL_GetBoolProperties(group, 1, state);
    const MAL_PropertyDesc texts[] = {MAL_FIELD(boot, AvailableNetworkBootMethods), MAL_FIELD(boot, NetworkBootMethod)};
    read_group(group, {{MAL_GetStringProperties, texts}});
    const MAL_PropertyDesc vlan[] = {MAL_FIELD(boot, VLANId), MAL_FIELD(boot, VLANPriority)};
    // A failure in either value sets both to -1, so VLANId and VLANPriority are always both read
    // or both -1.
    if (read_group(group, {{MAL_GetIntProperties, vlan}}) != RM_STATUS_OK) {
        boot->VLANId = -1;
        boot->VLANPriority = -1;
    }
    // This name does not lead "MACAddress", so the MAC reader counts its failure, and that failure
    // becomes this getter's result.
    const MAL_PropertyDesc mac[] = {MAL_PropertyDesc{"VolatileMACAddress", boot->VolatileMACAddress, 6}};
    RM_STATUS r = MAL_GetMacAddrProperties(group, 1, mac);
    if (r != RM_STATUS_OK)
        std::memcpy(boot->VolatileMACAddress, kAllOnesMac, 6);
    return r;
}

RM_STATUS MAL_GetGroup_NicConfiguration(node_tag_t network, MAL_iSCSINicConfigProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = VEXO_NO_TAG;
    RM_STATUS r = child_group(network, "NICConfiguration", &group);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, LogicalLinkStatus), MAL_FIELD(rec, PortMaxSpeed),
                                      MAL_FIELD(rec, PortSpeed)};
    // The String reader does not count failures of these three names: LogicalLinkStatus gets "n/a"
    // and the two speeds get "Not Available".
    RM_STATUS texts_r = read_group(group, {{MAL_GetStringProperties, texts}});
    const MAL_PropertyDesc ints[] = {MAL_FIELD(rec, ActivePort), MAL_FIELD(rec, MaxMTUSize)};
    RM_STATUS ints_r = read_group(group, {{MAL_GetIntProperties, ints}});
    // For the name "MACAddress" the MAC reader stores zeros on a failed read but does not report
    // it. mac_r is therefore nonzero only for a text without six parts.
    const MAL_PropertyDesc mac[] = {MAL_PropertyDesc{"MACAddress", rec->MACAddress, 6}};
    RM_STATUS mac_r = MAL_GetMacAddrProperties(group, 1, mac);
    const MAL_PropertyDesc perm[] = {MAL_PropertyDesc{"PermanentMACAddress", rec->PermanentMACAddress, 6}};
    RM_STATUS perm_r = MAL_GetMacAddrProperties(group, 1, perm);
    // A missing permanent address takes the current one. If the current address itself could not
    // be read, the zeros it received are copied.
    if (perm_r != RM_STATUS_OK && mac_r == RM_STATUS_OK) {
        std::memcpy(rec->PermanentMACAddress, rec->MACAddress, 6);
        perm_r = RM_STATUS_OK;
    }
    // Results are answered in a fixed order of priority: texts, then numbers, then the permanent
    // address. mac_r is never answered on its own.
    if (texts_r != RM_STATUS_OK)
        return texts_r;
    if (ints_r != RM_STATUS_OK)
        return ints_r;
    return perm_r;
}

RM_STATUS MAL_GetGroup_iSCSIPhysicalHBA(node_tag_t function, MAL_iSCSIPhysicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc bools[] = {MAL_FIELD(rec, iSCSIBIOSEnable), MAL_FIELD(rec, MPIOEnabled)};
    const MAL_PropertyDesc ints[] = {MAL_FIELD(rec, DefaultETO), MAL_FIELD(rec, LDTO), MAL_FIELD(rec, MaxCDBLength),
                                     MAL_FIELD(rec, PortNumber)};
    // Both readers work on the function node itself, not on a child group.
    RM_STATUS r = read_group(function, {{MAL_GetBoolProperties, bools}, {MAL_GetIntProperties, ints}});
    if (r != RM_STATUS_OK)
        return r;
    // Time-outs the firmware does not give read as -1.
    struct {
        const char *name;
        int32_t *field;
    } timeouts[] = {{"DefaultETO", &rec->DefaultETO}, {"LDTO", &rec->LDTO}};
    // The time-outs are read a second time as raw text, because the Int reader turns "N/..." into
    // 0x0FFFFFFF for DefaultETO and into 0 for LDTO. Both become -1 here.
    for (auto &t : timeouts) {
        node_tag_t tag = VEXO_NO_TAG;
        if (MAL_get_node_tag(function, t.name, &tag, MAL_NODE_PROPERTY) != RM_STATUS_OK)
            return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
        char value[MAL_VALUE_SIZE] = "";
        r = MAL_get_property_val(function, tag, value, MAL_VALUE_SIZE);
        // Only the exact text "N/A", in any case, gives -1. The result of the last read, LDTO's,
        // is what the getter answers.
        if (r == RM_STATUS_OK && strcasecmp(value, "N/A") == 0)
            *t.field = -1;
    }
    return r;
}

RM_STATUS MAL_GetiSCSIPhysicalProperties(node_tag_t function, MAL_iSCSIPhysicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The first group that fails ends the record; later parts stay as they were.
    RM_STATUS r = MAL_GetGroup_iSCSIPhysicalHBA(function, rec);
    if (r != RM_STATUS_OK)
        return r;
    r = MAL_GetGroup_Driver(function, &rec->driver);
    if (r != RM_STATUS_OK)
        return r;
    r = MAL_GetGroup_PCI(function, &rec->pci);
    if (r != RM_STATUS_OK)
        return r;
    // Cleared in case Network or NICConfiguration is missing, because then MAL_GetGroup_vNIC is
    // never called. The vNIC result itself is ignored.
    rec->vnic.vNICEnabled = 0;
    node_tag_t network = VEXO_NO_TAG;
    node_tag_t config = VEXO_NO_TAG;
    if (child_group(function, "Network", &network) == RM_STATUS_OK &&
        child_group(network, "NICConfiguration", &config) == RM_STATUS_OK)
        MAL_GetGroup_vNIC(config, &rec->vnic);
    // The dump's result is the record's result.
    return MAL_Dump_PciConfigRegion(function, "DumpiSCSIPCIConfigRegion", rec->PciConfigSpace);
}

RM_STATUS MAL_GetiSCSINicConfigProperties(node_tag_t function, MAL_iSCSINicConfigProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t network = VEXO_NO_TAG;
    RM_STATUS r = child_group(function, "Network", &network);
    if (r != RM_STATUS_OK)
        return r;
    return MAL_GetGroup_NicConfiguration(network, rec);
}

RM_STATUS MAL_GetGroup_NicPhysicalHBA(node_tag_t function, MAL_NicPhysicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, IfName), MAL_FIELD(rec, LogicalLinkStatus),
                                      MAL_FIELD(rec, PortSpeed)};
    // Any reported failure of the three texts with an empty status gives "n/a". This also covers a
    // status read as empty text when another field of the set failed.
    if (read_group(function, {{MAL_GetStringProperties, texts}}) != RM_STATUS_OK && rec->LogicalLinkStatus[0] == '\0')
        snprintf(rec->LogicalLinkStatus, sizeof rec->LogicalLinkStatus, "n/a");
    const MAL_PropertyDesc ints[] = {MAL_FIELD(rec, MinBitsPerSecond), MAL_FIELD(rec, MaxBitsPerSecond),
                                     MAL_FIELD(rec, MTUSize), MAL_FIELD(rec, PortNumber), MAL_FIELD(rec, MaxMTUSize)};
    read_group(function, {{MAL_GetIntProperties, ints}});
    const MAL_PropertyDesc mac[] = {MAL_PropertyDesc{"MACAddress", rec->MACAddress, 6}};
    RM_STATUS mac_r = MAL_GetMacAddrProperties(function, 1, mac);
    const MAL_PropertyDesc perm[] = {MAL_PropertyDesc{"PermanentMACAddress", rec->PermanentMACAddress, 6}};
    RM_STATUS perm_r = MAL_GetMacAddrProperties(function, 1, perm);
    const MAL_PropertyDesc factory[] = {
        MAL_PropertyDesc{"FactoryDefaultMACAddress", rec->FactoryDefaultMACAddress, 6}};
    RM_STATUS factory_r = MAL_GetMacAddrProperties(function, 1, factory);
    // As in the iSCSI configuration, the permanent address falls back to the current one. The
    // current one is zeros if its read failed unreported.
    if (perm_r != RM_STATUS_OK && mac_r == RM_STATUS_OK)
        std::memcpy(rec->PermanentMACAddress, rec->MACAddress, 6);
    // A factory address that cannot be read gets all ones.
    if (factory_r != RM_STATUS_OK)
        std::memcpy(rec->FactoryDefaultMACAddress, kAllOnesMac, 6);
    const MAL_PropertyDesc bools[] = {MAL_FIELD(rec, VEPAState), MAL_FIELD(rec, SRIOVState), MAL_FIELD(rec, IsVF),
                                      MAL_FIELD(rec, IsRoCEEnabled)};
    read_group(function, {{MAL_GetBoolProperties, bools}});
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetNicPhysicalProperties(node_tag_t function, MAL_NicPhysicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Every group result below is ignored, apart from the vNIC state, and the record answer is
    // always 0.
    MAL_GetGroup_NicPhysicalHBA(function, rec);
    MAL_GetGroup_Cim(function, &rec->cim);
    MAL_GetGroup_Driver(function, &rec->driver);
    MAL_GetGroup_PCI(function, &rec->pci);
    // A busy or failed Bool read can leave vNICEnabled at 2, so it is forced to 0 here.
    if (MAL_GetGroup_vNIC(function, &rec->vnic) != RM_STATUS_OK)
        rec->vnic.vNICEnabled = 0;
    MAL_GetGroup_NetworkBootConfiguration(function, &rec->boot);
    MAL_Dump_PciConfigRegion(function, "DumpNICPCIConfigRegion", rec->PciConfigSpace);
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetNicPhysicalPropertiesForDiscovery(node_tag_t function, MAL_NicPhysicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    MAL_GetGroup_NicPhysicalHBA(function, rec);
    // Only the HBA properties and the PCI identity are read, and only the PCI result is reported.
    return MAL_GetGroup_PCI(function, &rec->pci);
}

RM_STATUS MAL_Dump_PciConfigRegion(node_tag_t function, const char *action_name, uint8_t *buffer)
{
    if (!action_name || !buffer)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t pci = VEXO_NO_TAG;
    RM_STATUS r = child_group(function, "PCI", &pci);
    if (r != RM_STATUS_OK)
        return r;
    node_tag_t action = VEXO_NO_TAG;
    r = MAL_get_node_tag(pci, action_name, &action, MAL_NODE_ACTION);
    if (r != RM_STATUS_OK)
        return r;
    // One action run per 64-byte block, for example at offsets 0, 64, 128 and so on while below
    // MAL_PCI_CONFIG_SIZE.
    for (int offset = 0; offset < MAL_PCI_CONFIG_SIZE; offset += 64) {
        MAL_ActionParams params;
        std::memset(params, 0, sizeof params);
        // The action takes the offset and the length as decimal text, for example "128" and "64"
        // on the third pass.
        snprintf(params[0], sizeof params[0], "%d", offset);
        snprintf(params[1], sizeof params[1], "%d", 64);
        // The action starts the list itself and nothing here reads it back,
        // so the 16 KB list is not cleared for every read.
        node_tag_t new_tags[VEXO_MAX_NEW_TAGS];
        new_tags[0] = 0;
        // A nonzero action result is passed on unchanged as the getter's status and ends the dump.
        // Blocks already filled are kept.
        int32_t done = MAL_do_action(pci, action, params, new_tags, 0);
        if (done != RM_STATUS_OK)
            return static_cast<RM_STATUS>(done);
        VEXO_status_t code = VEXO_STATUS_SUCCESS;
        char text[MAL_STATUS_TEXT_SIZE] = "";
        VEXO_status_t read = MAL_get_last_status(&code, text);
        if (read != VEXO_STATUS_SUCCESS)
            return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
        // Forced termination so that strtok_r cannot run past the buffer if the status text fills
        // it.
        text[MAL_STATUS_TEXT_SIZE - 1] = '\0';
        // Two-digit numbers separated by blanks, a line break every 16.
        char *save = nullptr;
        int index = 0;
        // At most 64 pieces go into each block. A shorter text leaves the rest of the block
        // unwritten.
        for (char *p = strtok_r(text, " \n", &save); p && index < 64; p = strtok_r(nullptr, " \n", &save)) {
            unsigned int byte = 0;
            // "3f" gives 3*16+15 = 63, and a lone "7" gives 7. A piece such as "Ag" goes to
            // sscanf, which reads only the "A" and gives 10.
            int hi = hex_value(p[0]);
            int lo = hi < 0 ? -1 : hex_value(p[1]);
            if (hi >= 0 && lo >= 0) {
                byte = static_cast<unsigned int>(hi * 16 + lo);
            } else if (hi >= 0 && p[1] == '\0') {
                byte = static_cast<unsigned int>(hi);
            } else if (std::sscanf(p, "%2x", &byte) != 1) {
                // A piece that starts with no hexadecimal digit gives 0.
                byte = 0;
            }
            // Each byte lands at its block's offset plus its position in the text.
            buffer[offset + index++] = static_cast<uint8_t>(byte);
        }
    }
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetPortPhysicalProperties(node_tag_t port, MAL_Group_PortDiscoveryAndConfiguration *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS r;
    // The port group getter answers 0 for any non-null record, so in practice only the A0 page
    // failing keeps A2 from being read.
    if ((r = MAL_GetGroup_PortDiscoveryAndConfiguration(port, rec)) != RM_STATUS_OK ||
        (r = MAL_Dump_Transceiver(port, "A0", rec->TransceiverPageA0)) != RM_STATUS_OK)
        return r;
    return MAL_Dump_Transceiver(port, "A2", rec->TransceiverPageA2);
}
