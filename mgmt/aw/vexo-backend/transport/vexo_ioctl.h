// Firmware command wrappers: one per firmware command, each fixing the
// command's opcode, subsystem, payload length, direction, driver and header
// version, and handing the caller's payload record to the command-buffer
// layer. The answer comes back in the same record.
//
// Arguments in one order: the function index (aw_port_number), the payload
// record, the payload length where the caller gives it, the domain and the
// physical port (low 8 bits used), and last the driver: `driver_type` (1
// iSCSI, 2 NIC) or `chip`, the adapter instance whose functions decide it.
// Results: 0 when the firmware answered status 0, 1 when nothing was sent or
// answered, else the mapped status of the firmware's answer.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_VEXO_IOCTL_H
#define HLVD_MGMT_AW_VEXO_BACKEND_VEXO_IOCTL_H

#include <cstdint>

#include "mgmt/aw/vexo-backend/transport/ioctl_header.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl_records.h"
#include "mgmt/vexo/core/vexo_status.h"

// Flash writes travel in chunks of this many data bytes.
#define VEXO_FLASH_CHUNK 32768

// Commands with their own shape.

// Reads 4 bytes of a flash region (FLASHROM op code 4) through the first 24
// bytes of `record`; answers the firmware's status byte (0 = read), 1 when
// the command could not be built or delivered.
int ioctl_get_flash_component_details(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId,
                                      uint32_t phba_port, int driver_type);
// One chunk of flash contents: `data_buffer_size` bytes from byte 16 of the
// record (20 + data_buffer_size bytes), through the NIC driver.
VEXO_status_t ioctl_get_flash_dump(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port);
// Writes a flash component in chunks of 32768 bytes, with the running
// offset when `offset_supported` is set. 0; the firmware's status byte;
// 336 or 337 for a signature refusal; the transport's failure; 1 when its
// buffer cannot be allocated.
VEXO_status_t ioctl_upgrade_flash(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                  int driver_type, uint8_t offset_supported);
// Records with a header of their own: only `params` travels.
VEXO_status_t ioctl_common_get_flow_control(int aw_port_number, IOCTL_COMMON_GET_FLOW_CONTROL *record,
                                            uint32_t domainId, uint32_t phba_port, int driver_type);
// Unlike ioctl_common_get_flow_control above it takes no driver argument, so the driver is the one
// this wrapper fixes; its record is named for the manage-flow-control command rather than the get
// command.
VEXO_status_t ioctl_mgmt_flow_control(int aw_port_number, IOCTL_COMMON_MANAGE_FLOW_CONTROL *record, uint32_t domainId,
                                      uint32_t phba_port);
// A chunk of the trace log: read_log_length + 20 bytes of the record.
VEXO_status_t ioctl_retrieve_fat(int aw_port_number, IOCTL_COMMON_MANAGE_FAT_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int chip);
// Configuration signature: an adapter with NIC functions only answers 0
// without a command; the set answers 1 for an adapter with neither kind.
VEXO_status_t ioctl_get_config_sign(int aw_port_number, IOCTL_COMMON_GET_CONFIG_SIGNATURE_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int chip);
// Counterpart of ioctl_get_config_sign with a record named for the set command; the driver again
// follows from the adapter instance in `chip`, so the caller never names iSCSI or NIC here.
VEXO_status_t ioctl_set_config_sign(int aw_port_number, IOCTL_COMMON_SET_CONFIG_SIGNATURE_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int chip);
// The MAC list of PCI function `pf_num` of the adapter.
VEXO_status_t ioctl_get_macaddress_list(int aw_port_number, NTWK_GET_MAC_LIST_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type, int pf_num);
// Issued in the caller's whole command buffer (528 bytes; 16 + RequestSize).
VEXO_status_t ioctl_get_available_personalities(int aw_port_number, IOCTL_COMMON_GET_AVAILABLE_PERSONALITIES *cmd,
                                                uint32_t domainId, uint32_t phba_port, int driver_type);
// Unlike ioctl_get_available_personalities, the payload length is the caller's RequestSize rather
// than a size fixed by the wrapper; being a uint16_t it tops out at 65535, and a larger value
// converted to it wraps, so 70000 arrives as 4464.
VEXO_status_t ioctl_get_configured_personality(int aw_port_number, IOCTL_COMMON_GET_CONFIGURED_PERSONALITY *cmd,
                                               uint16_t RequestSize, uint32_t domainId, uint32_t phba_port,
                                               int driver_type);
// 16 zero bytes of payload.
VEXO_status_t ioctl_clear_event_log(int aw_port_number, uint32_t domainId, uint32_t phba_port, int chip);
// Size query with 40 zero bytes of payload.
VEXO_status_t ioctl_get_plogintgtidbuffersize(int aw_port_number, uint16_t *pPageLength, uint32_t domainId,
                                              uint32_t phba_port);

// Commands of the common shape, in catalogue order (subsystem, opcode).
VEXO_status_t ioctl_get_mac(int aw_port_number, NTWK_MAC_QUERY_PARAMS *record, uint16_t RequestPacketSize,
                            uint32_t domainId, uint32_t phba_port, int driver_type);
// Same record type as ioctl_get_mac just above, but with no RequestPacketSize: here the wrapper
// fixes the payload length, while ioctl_get_mac sends whatever length its caller passes.
VEXO_status_t ioctl_get_mac_query(int aw_port_number, NTWK_MAC_QUERY_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// No driver argument, so the driver is this wrapper's own; only the low 8 bits of phba_port count,
// so a port value of 261 (0x105) goes out as port 5.
VEXO_status_t ioctl_set_mac(int aw_port_number, NTWK_MAC_SET_PARAMS *record, uint32_t domainId, uint32_t phba_port);
// Link status in the unversioned record; the caller picks between this and
// ioctl_get_link_status_v1 by the function it calls and the record type it allocates.
VEXO_status_t ioctl_get_NIC_link_params(int aw_port_number, LINK_STATUS_QUERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type);
// Same argument order as ioctl_get_NIC_link_params, but the record is LINK_STATUS_QUERY_PARAMS_V1,
// so a caller switching versions must change the record type as well as the call.
VEXO_status_t ioctl_get_link_status_v1(int aw_port_number, LINK_STATUS_QUERY_PARAMS_V1 *record, uint32_t domainId,
                                       uint32_t phba_port, int driver_type);
// Takes FLASHROM_PARAMS, the record type of the flash read, dump and chunked write above, and like
// the read and the write lets the caller pick the driver, whereas ioctl_get_flash_dump takes no
// driver argument.
VEXO_status_t ioctl_erase_ROM(int aw_port_number, FLASHROM_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                              int driver_type);
// Reads QoS settings into GET_QOS_PARAMS; the matching set call below takes SET_QOS_PARAMS, a
// different type name, with the same argument order.
VEXO_status_t ioctl_qos_get(int aw_port_number, GET_QOS_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                            int driver_type);
// Writes QoS settings from SET_QOS_PARAMS through the driver named by driver_type.
VEXO_status_t ioctl_qos_set(int aw_port_number, SET_QOS_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                            int driver_type);
// Five-argument overload; adding a sixth bool* argument selects the overload below, which carries
// the same command but can also report whether the answer covered the whole record.
VEXO_status_t ioctl_fetch_controller_attribs(int aw_port_number, MGMT_CONTROLLER_ATTRIBUTES *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type);
// The same command; `whole`, when given, is set true only when the firmware
// answered status 0 with a response length that covers the whole record.
VEXO_status_t ioctl_fetch_controller_attribs(int aw_port_number, MGMT_CONTROLLER_ATTRIBUTES *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type, bool *whole);
// No driver argument, as with ioctl_get_domain below; both domain calls therefore use the driver
// fixed inside the wrapper.
VEXO_status_t ioctl_enable_disable_domains(int aw_port_number, ENABLE_DISABLE_DOMAINS_PARAMS *record, uint32_t domainId,
                                           uint32_t phba_port);
// Reads the domain configuration into GET_DOMAIN_CONFIG_PARAMS; like the enable/disable call it
// takes neither driver_type nor chip.
VEXO_status_t ioctl_get_domain(int aw_port_number, GET_DOMAIN_CONFIG_PARAMS *record, uint32_t domainId,
                               uint32_t phba_port);
// Takes the _V1 speed record with a caller-chosen driver; there is no unversioned set-speed call,
// and reading the speed back goes through ioctl_get_link_speed with its own record type.
VEXO_status_t ioctl_set_port_speed(int aw_port_number, SET_LINK_SPEED_PARAMS_V1 *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type);
// Fills an AW_FW_CFG record through the driver named by driver_type.
VEXO_status_t ioctl_get_fw_config(int aw_port_number, AW_FW_CFG *record, uint32_t domainId, uint32_t phba_port,
                                  int driver_type);
// Port state set with the IOCTL_COMMON record; ioctl_varrow_set_port_state takes the VARROW record
// with the identical argument order, so the two are chosen by record type.
VEXO_status_t ioctl_set_port_state(int aw_port_number, IOCTL_COMMON_ENABLE_DISABLE_PORT_PARAMS *record,
                                   uint32_t domainId, uint32_t phba_port, int driver_type);
// VARROW counterpart of ioctl_set_port_state, with the same argument order.
VEXO_status_t ioctl_varrow_set_port_state(int aw_port_number, VARROW_IOCTL_COMMON_SET_PORT_STATUS_PARAMS *record,
                                          uint32_t domainId, uint32_t phba_port, int driver_type);
// Answers into IOCTL_COMMON_GET_PHYSICAL_FUNCTION_CONFIG_PARAMS through the driver named by
// driver_type.
VEXO_status_t ioctl_get_vnic_function_stats(int aw_port_number,
                                            IOCTL_COMMON_GET_PHYSICAL_FUNCTION_CONFIG_PARAMS *record, uint32_t domainId,
                                            uint32_t phba_port, int driver_type);
// Reads boot configuration into a get-record; ioctl_set_boot_config below writes from a record
// named for the set command.
VEXO_status_t ioctl_get_boot_config(int aw_port_number, IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// Writes the boot configuration through the driver the caller picks with driver_type.
VEXO_status_t ioctl_set_boot_config(int aw_port_number, IOCTL_COMMON_SET_BOOT_CONFIG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// Shares IOCTL_COMMON_MANAGE_FAT_PARAMS with ioctl_retrieve_fat and, like it, derives the driver
// from the adapter instance in `chip` rather than from a driver_type value.
VEXO_status_t ioctl_clear_fat(int aw_port_number, IOCTL_COMMON_MANAGE_FAT_PARAMS *record, uint32_t domainId,
                              uint32_t phba_port, int chip);
// Sets the beacon through the enable/disable record; the state is read back with
// ioctl_get_beacon_state, which uses a separate get-state record.
VEXO_status_t ioctl_set_beacon_state(int aw_port_number, IOCTL_COMMON_ENABLE_DISABLE_BEACON_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// Reads the beacon state into its own record type through the caller's driver.
VEXO_status_t ioctl_get_beacon_state(int aw_port_number, IOCTL_COMMON_GET_BEACON_STATE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// Port state read with the IOCTL_COMMON record; ioctl_varrow_get_port_state is the VARROW-record
// form with the same arguments.
VEXO_status_t ioctl_get_port_state(int aw_port_number, IOCTL_COMMON_GET_PORT_STATUS_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type);
// VARROW-record form of ioctl_get_port_state.
VEXO_status_t ioctl_varrow_get_port_state(int aw_port_number, VARROW_IOCTL_COMMON_GET_PORT_STATUS_PARAMS *record,
                                          uint32_t domainId, uint32_t phba_port, int driver_type);
// Reads PCI configuration space into the record through the caller's driver.
VEXO_status_t ioctl_read_pci_conf(int aw_port_number, IOCTL_COMMON_READ_PCI_CONFIG_SPACE_PARAMS *record,
                                  uint32_t domainId, uint32_t phba_port, int driver_type);
// Transceiver data in the IOCTL_COMMON record; the next call takes
// VEXO_IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS with the same argument order.
VEXO_status_t ioctl_read_trans_recv(int aw_port_number, IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS *record,
                                    uint32_t domainId, uint32_t phba_port, int driver_type);
// Same shape as ioctl_read_trans_recv; only the record type differs.
VEXO_status_t ioctl_varrow_read_trans_recv(int aw_port_number, VEXO_IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type);
// OEM attributes with the driver derived from `chip`, not from driver_type.
VEXO_status_t ioctl_get_oem_params(int aw_port_number, IOCTL_COMMON_GET_OEM_ATTRIBUTES_PARAMS *record,
                                   uint32_t domainId, uint32_t phba_port, int chip);
// Port name in the unversioned record; ioctl_get_port_name_v1 takes the _V1 record with identical
// arguments.
VEXO_status_t ioctl_get_port_name(int aw_port_number, IOCTL_COMMON_GET_PORT_NAME_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// _V1 form of ioctl_get_port_name, chosen by record type.
VEXO_status_t ioctl_get_port_name_v1(int aw_port_number, IOCTL_COMMON_GET_PORT_NAME_PARAMS_V1 *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// The unversioned get and set of this configuration take `chip`, while their _V1 forms take
// driver_type; RequestPacketSize is a uint16_t in all four, so none of them can send more than
// 65535 bytes of payload.
VEXO_status_t ioctl_get_aw_conf(int aw_port_number, GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *record,
                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// _V1 get: same caller-given length as ioctl_get_aw_conf, but the caller names the driver with
// driver_type instead of passing the adapter instance.
VEXO_status_t ioctl_get_aw_conf_V1(int aw_port_number, GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int driver_type);
// Unversioned set, driver from `chip`, payload length from RequestPacketSize.
VEXO_status_t ioctl_set_aw_conf(int aw_port_number, SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *record,
                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// _V1 set, driver from driver_type, payload length from RequestPacketSize.
VEXO_status_t ioctl_set_aw_conf_V1(int aw_port_number, SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int driver_type);
// PCI function mapping through the caller's driver, with a fixed payload length.
VEXO_status_t ioctl_get_pci_func_mapping(int aw_port_number, IOCTL_COMMON_GET_PCI_FUNCTION_MAPPING_PARAMS *record,
                                         uint32_t domainId, uint32_t phba_port, int driver_type);
// Reset-needed query with the driver derived from `chip`.
VEXO_status_t ioctl_get_reset_needed(int aw_port_number, GET_RESET_NEEDED_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int chip);
// NCSI attributes read with the driver from `chip`; the set below uses a record named for dynamic
// configuration.
VEXO_status_t ioctl_get_ncsi_attributes(int aw_port_number, IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS *record,
                                        uint32_t domainId, uint32_t phba_port, int chip);
// NCSI dynamic configuration set, driver from `chip`.
VEXO_status_t ioctl_set_ncsi_attributes(int aw_port_number, IOCTL_COMMON_SET_NCSI_DYNAMIC_CONFIGURATION_PARAMS *record,
                                        uint32_t domainId, uint32_t phba_port, int chip);
// The record is a bare IOCTL_HEADER, so the caller supplies only a header-typed buffer and no
// command-specific fields.
VEXO_status_t ioctl_start_management_service(int aw_port_number, IOCTL_HEADER *record, uint32_t domainId,
                                             uint32_t phba_port, int driver_type);
// VPD data into the VARROW _V1 record, with a caller-given length and driver.
VEXO_status_t ioctl_get_varrow_vpd_data(int aw_port_number, VARROW_COMMON_GET_VPD_DATA_PARAMS_V1 *record,
                                        uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                        int driver_type);
// VPD data into COMMON_GET_VPD_DATA_PARAMS; same arguments as the VARROW form above, chosen by
// record type.
VEXO_status_t ioctl_get_vpd_data(int aw_port_number, COMMON_GET_VPD_DATA_PARAMS *record, uint16_t RequestPacketSize,
                                 uint32_t domainId, uint32_t phba_port, int driver_type);
// ARI settings read; the set below takes SET_ARI_SETTINGS, whose name lacks the _PARAMS suffix
// used by the get record.
VEXO_status_t ioctl_get_ari_settings(int aw_port_number, GET_ARI_SETTINGS_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int driver_type);
// ARI settings write through the caller's driver.
VEXO_status_t ioctl_set_ari_settings(int aw_port_number, SET_ARI_SETTINGS *record, uint32_t domainId,
                                     uint32_t phba_port, int driver_type);
// PHY details through the caller's driver.
VEXO_status_t ioctl_get_phy_details(int aw_port_number, GET_PHY_DETAILS_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// Operating parameters with a caller-given uint16_t payload length.
VEXO_status_t ioctl_get_opg_params(int aw_port_number, GET_OPERATING_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port, int driver_type);
// Function name information through the caller's driver.
VEXO_status_t ioctl_get_vnic_function_name(int aw_port_number, IOCTL_COMMON_GET_FUNCTION_NAME_INFO_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type);
// Additional controller attributes, fixed length, caller's driver.
VEXO_status_t ioctl_get_cnt_additional_attribs(int aw_port_number, GET_CNTL_ADDITIONAL_ATTRIBUTES_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type);
// Capabilities with the driver derived from `chip`.
VEXO_status_t ioctl_get_capabilities(int aw_port_number, IOCTL_COMMON_GET_CAPABILITY_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port, int chip);
// Switch type set with the driver derived from `chip`.
VEXO_status_t ioctl_set_switch_type(int aw_port_number, IOCTL_COMMON_SET_SWITCH_TYPE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int chip);
// Extended trace capabilities: get and set both take a caller-given length and `chip`.
VEXO_status_t ioctl_get_extfat_capabilites(int aw_port_number, GET_EXT_FAT_CAPABILITES_PARAMS *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// Set form of ioctl_get_extfat_capabilites with a record named for the set command.
VEXO_status_t ioctl_set_extfat_capabilites(int aw_port_number, SET_EXT_FAT_CAPABILITES_PARAMS *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// Configures a snapshot with a fixed payload length; retrieving it goes through
// ioctl_retrieve_extfat_snapshot, which takes a caller-given length.
VEXO_status_t ioctl_configure_extfat_snapshot(int aw_port_number, ARM_LOG_CREATE_SNAPSHOT_PARAMS *record,
                                              uint32_t domainId, uint32_t phba_port, int chip);
// Snapshot retrieval with a caller-given length and the driver from `chip`.
VEXO_status_t ioctl_retrieve_extfat_snapshot(int aw_port_number, EXT_FAT_RETRIEVE_SNAPSHOT_PARAMS *record,
                                             uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                             int chip);
// String table read with a caller-given length and the driver from `chip`.
VEXO_status_t ioctl_read_extfat_string_table(int aw_port_number, EXT_FAT_READ_STRING_TABLE *record,
                                             uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                             int chip);
// Transmit throttle set through the caller's driver; ioctl_get_tx_throttel reads it into a
// separate get-record.
VEXO_status_t ioctl_set_tx_throttel(int aw_port_number, SET_TX_THROTTLE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// Transmit throttle read.
VEXO_status_t ioctl_get_tx_throttel(int aw_port_number, GET_TX_THROTTLE_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// Link speed read into GET_LINK_SPEED_PARAMS, a different record name from the _V1 set record of
// ioctl_set_port_speed.
VEXO_status_t ioctl_get_link_speed(int aw_port_number, GET_LINK_SPEED_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type);
// Shares NTWK_GET_MAC_LIST_PARAMS with ioctl_get_macaddress_list but takes no pf_num, so no PCI
// function is named by the caller.
VEXO_status_t ioctl_get_mac_list(int aw_port_number, NTWK_GET_MAC_LIST_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int driver_type);
// No driver argument, so both this and ioctl_set_hsw_config use the driver fixed by the wrapper.
VEXO_status_t ioctl_get_hsw_config(int aw_port_number, GET_HSW_CONFIG_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port);
// Set form of ioctl_get_hsw_config, also without a driver argument.
VEXO_status_t ioctl_set_hsw_config(int aw_port_number, SET_HSW_CONFIG_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port);
// Profile capacities with a caller-given length and the driver from `chip`.
VEXO_status_t ioctl_get_profile_cap(int aw_port_number, GET_PROFILE_CAPACITIES_PARAMS *record,
                                    uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// Common profile configuration read: driver from `chip`, whereas ioctl_get_profile_config takes
// driver_type.
VEXO_status_t ioctl_get_common_profile_config(int aw_port_number, GET_COMMON_PROFILE_CONFIG_PARAMS *record,
                                              uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                              int chip);
// Per-profile configuration read with a caller-given length and driver.
VEXO_status_t ioctl_get_profile_config(int aw_port_number, GET_PROFILE_CONFIG_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                       int driver_type);
// Common profile configuration write, driver from `chip`.
VEXO_status_t ioctl_set_common_profile_config(int aw_port_number, SET_COMMON_PROFILE_CONFIG_PARAMS *record,
                                              uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                              int chip);
// Per-profile configuration write, driver from driver_type.
VEXO_status_t ioctl_set_profile_config(int aw_port_number, SET_PROFILE_CONFIG_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                       int driver_type);
// Profile list with a caller-given length, driver from `chip`.
VEXO_status_t ioctl_get_profile_list(int aw_port_number, GET_PROFILE_LIST_PARAMS *record, uint16_t RequestPacketSize,
                                     uint32_t domainId, uint32_t phba_port, int chip);
// Active profile read, fixed length, driver from `chip`.
VEXO_status_t ioctl_get_active_profile(int aw_port_number, GET_ACTIVE_PROFILE_PARAMS *record, uint32_t domainId,
                                       uint32_t phba_port, int chip);
// Active profile write, fixed length, driver from `chip`.
VEXO_status_t ioctl_set_active_profile(int aw_port_number, SET_ACTIVE_PROFILE_PARAMS *record, uint32_t domainId,
                                       uint32_t phba_port, int chip);
// Factory profile set in the unversioned record; the _V1 call below differs only in record type.
VEXO_status_t ioctl_set_factory_profile_config(int aw_port_number, SET_FACTORY_PROFILE_CONFIG_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type);
// _V1 form of ioctl_set_factory_profile_config.
VEXO_status_t ioctl_set_factory_profile_config_v1(int aw_port_number, SET_FACTORY_PROFILE_CONFIG_PARAMS_V1 *record,
                                                  uint32_t domainId, uint32_t phba_port, int driver_type);
// Object read into the VARROW _V1 record; ioctl_common_read_object_version1 takes
// READ_OBJECT_PARAMS with the same arguments.
VEXO_status_t ioctl_common_read_object_v1(int aw_port_number, VARROW_IOCTL_COMMON_READ_OBJECT_PARAMS_V1 *record,
                                          uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                          int driver_type);
// Object read into READ_OBJECT_PARAMS, caller-given length and driver.
VEXO_status_t ioctl_common_read_object_version1(int aw_port_number, READ_OBJECT_PARAMS *record,
                                                uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                                int driver_type);
// Object write from the VARROW _V1 record; the length sent is the caller's RequestPacketSize.
VEXO_status_t ioctl_common_write_object_v1(int aw_port_number, VARROW_IOCTL_COMMON_WRITE_OBJECT_PARAMS_V1 *record,
                                           uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                           int driver_type);
// Object write from WRITE_OBJECT_PARAMS with the same argument order as the VARROW form.
VEXO_status_t ioctl_common_write_object_version1(int aw_port_number, WRITE_OBJECT_PARAMS *record,
                                                 uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                                 int driver_type);
// Feature set with a fixed length and the driver from `chip`.
VEXO_status_t ioctl_set_features(int aw_port_number, SET_FEATURES_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                 int chip);
// Link reconfiguration read with a caller-given length; the set below has a fixed length.
VEXO_status_t ioctl_get_link_reconfig(int aw_port_number, GET_RECONFIG_LINK_INFO_PARAMS *record,
                                      uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port, int chip);
// Link reconfiguration set, driver from `chip`.
VEXO_status_t ioctl_set_link_reconfig(int aw_port_number, SET_RECONFIG_LINK_ID_PARAMS *record, uint32_t domainId,
                                      uint32_t phba_port, int chip);
// Neither a caller-given length nor a driver argument: the wrapper fixes both.
VEXO_status_t ioctl_ping(int aw_port_number, PING_PARAMS *record, uint32_t domainId, uint32_t phba_port);
// NIC configuration read with a caller-given length and no driver argument.
VEXO_status_t ioctl_get_NIC_params(int aw_port_number, NIC_CONFIG_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port);
// ARP table fetch sizes its payload from the caller, while ioctl_Save_Arp_Table sends a fixed
// length from its EDIT record.
VEXO_status_t ioctl_Fetch_ARP_Table(int aw_port_number, GET_ARP_TABLE_PARAMS *record, uint16_t RequestPacketSize,
                                    uint32_t domainId, uint32_t phba_port);
// ARP table save, fixed length, no driver argument.
VEXO_status_t ioctl_Save_Arp_Table(int aw_port_number, EDIT_ARP_TABLE_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port);
// Route table fetch with a caller-given length; the save below uses the EDIT record at a fixed
// length.
VEXO_status_t ioctl_Fetch_Route_Table(int aw_port_number, GET_ROUTE_TABLE_PARAMS *record, uint16_t RequestPacketSize,
                                      uint32_t domainId, uint32_t phba_port);
// Route table save, fixed length, no driver argument.
VEXO_status_t ioctl_Save_Route_Table(int aw_port_number, EDIT_ROUTE_TABLE_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port);
// VLAN settings from the input record, no driver argument.
VEXO_status_t ioctl_set_vlan_params(int aw_port_number, VLAN_SET_PARAMS_IN *record, uint32_t domainId,
                                    uint32_t phba_port);
// Stateless address configuration from its input record; ioctl_release_dhcp releases with a
// separate input record.
VEXO_status_t ioctl_config_dhcp(int aw_port_number, CONFIGURE_STATELESS_IP_ADDR_PARAMS_IN *record, uint32_t domainId,
                                uint32_t phba_port);
// Release counterpart of ioctl_config_dhcp.
VEXO_status_t ioctl_release_dhcp(int aw_port_number, RELEASE_STATELESS_IP_ADDR_PARAMS_IN *record, uint32_t domainId,
                                 uint32_t phba_port);
// Fetch and modify share ISCSI_IP_ADDR_RECORD_PARAMS, but the fetch takes its length as uint16_t
// and the modify as uint32_t, so only the modify can be given a value above 65535.
VEXO_status_t ioctl_fetch_ip_entry(int aw_port_number, ISCSI_IP_ADDR_RECORD_PARAMS *record, uint16_t RequestPacketSize,
                                   uint32_t domainId, uint32_t phba_port);
// Modify form, with a uint32_t RequestPacketSize.
VEXO_status_t ioctl_modify_ip_entry(int aw_port_number, ISCSI_IP_ADDR_RECORD_PARAMS *record, uint32_t RequestPacketSize,
                                    uint32_t domainId, uint32_t phba_port);
// Default route read; the set below takes the MODIFY input record.
VEXO_status_t ioctl_get_default_gateway(int aw_port_number, GET_DEFAULT_ROUTE_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port);
// Default route set from MODIFY_DEFAULT_ROUTE_PARAMS_IN.
VEXO_status_t ioctl_set_default_gateway(int aw_port_number, MODIFY_DEFAULT_ROUTE_PARAMS_IN *record, uint32_t domainId,
                                        uint32_t phba_port);
// Interface-id list with a uint32_t length, like the two interface-info calls below.
VEXO_status_t ioctl_get_all_if_id(int aw_port_number, GET_ALL_IF_ID_PARAMS *record, uint32_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port);
// Interface information, unversioned record, uint32_t length.
VEXO_status_t ioctl_get_if_info_params(int aw_port_number, GET_IF_INFO_PARAMS *record, uint32_t RequestPacketSize,
                                       uint32_t domainId, uint32_t phba_port);
// _V1 interface information with the same uint32_t length.
VEXO_status_t ioctl_get_if_info_params_v1(int aw_port_number, GET_IF_INFO_PARAMS_V1 *record, uint32_t RequestPacketSize,
                                          uint32_t domainId, uint32_t phba_port);
// Get and set both take DISCOVERY_PARAMS, so a record filled by this call has the type
// ioctl_set_discoveryparams accepts.
VEXO_status_t ioctl_get_discoveryparams(int aw_port_number, DISCOVERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port);
// Discovery parameters write from the same record type as the get.
VEXO_status_t ioctl_set_discoveryparams(int aw_port_number, DISCOVERY_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port);
// Node attributes with a fixed length and no driver argument.
VEXO_status_t ioctl_get_node_params(int aw_port_number, GET_ISCSI_NODE_ATTRIB_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port);
// Event log entries with a caller-given length; the size call below takes the same
// READ_EVENT_LOG_PARAMS record.
VEXO_status_t ioctl_get_eventlog_entries(int aw_port_number, READ_EVENT_LOG_PARAMS *record, uint16_t RequestPacketSize,
                                         uint32_t domainId, uint32_t phba_port, int chip);
// Takes the same record plus pPageLength, a pointer to uint16_t, the type
// ioctl_get_eventlog_entries takes as its RequestPacketSize.
VEXO_status_t ioctl_get_eventlogbuffersize(int aw_port_number, READ_EVENT_LOG_PARAMS *record, uint16_t *pPageLength,
                                           uint32_t domainId, uint32_t phba_port, int chip);
// All four initiator-name calls take ISCSI_HBA_NAME_PARAMS, so the version is chosen by the
// function called, not by the record.
VEXO_status_t ioctl_fetch_initiator_name_params(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                uint32_t phba_port);
// _v1 fetch, same record type as the unversioned fetch.
VEXO_status_t ioctl_fetch_initiator_name_params_v1(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                   uint32_t phba_port);
// Save counterpart of the unversioned fetch.
VEXO_status_t ioctl_save_initiator_name_params(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                               uint32_t phba_port);
// _v1 save, same record type.
VEXO_status_t ioctl_save_initiator_name_params_v1(int aw_port_number, ISCSI_HBA_NAME_PARAMS *record, uint32_t domainId,
                                                  uint32_t phba_port);
// Session fetch with a caller-given length; ioctl_get_a_session_size below takes the same record
// with a uint16_t pointer.
VEXO_status_t ioctl_get_a_session(int aw_port_number, GET_A_SESSION_PARAMS *record, uint16_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_a_session.
VEXO_status_t ioctl_get_a_session_size(int aw_port_number, GET_A_SESSION_PARAMS *record, uint16_t *pPageLength,
                                       uint32_t domainId, uint32_t phba_port);
// Session configuration fetch, caller-given length.
VEXO_status_t ioctl_get_session_conf(int aw_port_number, GET_SESSION_CONFIGURATION_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_session_conf, taking a uint16_t pointer.
VEXO_status_t ioctl_get_sessionconfig_size(int aw_port_number, GET_SESSION_CONFIGURATION_PARAMS *record,
                                           uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port);
// Session configuration set, fixed length.
VEXO_status_t ioctl_set_session_conf(int aw_port_number, SET_SESSION_CONFIGURATION_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port);
// Target login from LOGIN_TARGET_PARAMS, no driver argument.
VEXO_status_t ioctl_login_target(int aw_port_number, LOGIN_TARGET_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port);
// Target logout from LOGOUT_TARGET_PARAMS.
VEXO_status_t ioctl_logout_target(int aw_port_number, LOGOUT_TARGET_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port);
// Persistent login query, fixed length.
VEXO_status_t ioctl_get_persistentlogins(int aw_port_number, QUERY_A_PERSISTENT_LOGIN_PARAMS *record, uint32_t domainId,
                                         uint32_t phba_port);
// Adds a persistent login from its own record type.
VEXO_status_t ioctl_add_persistent_target(int aw_port_number, ADD_PERSISTENT_LOGIN_PARAMS *record, uint32_t domainId,
                                          uint32_t phba_port);
// Deletes a persistent login from its input record.
VEXO_status_t ioctl_del_persistent_target(int aw_port_number, DELETE_PERSISTENT_LOGIN_PARAMS_IN *record,
                                          uint32_t domainId, uint32_t phba_port);
// Active session ids with a caller-given length; the call below shares the record and takes a
// uint16_t pointer.
VEXO_status_t ioctl_get_activesessionid(int aw_port_number, GET_ALL_SESSION_ID_PARAMS *record,
                                        uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_activesessionid.
VEXO_status_t ioctl_get_activesessionidbuffersize(int aw_port_number, GET_ALL_SESSION_ID_PARAMS *record,
                                                  uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port);
// Discovered target ids with a caller-given length.
VEXO_status_t ioctl_get_all_tgt_id(int aw_port_number, GET_ALL_DISCOVERED_TARGET_ID_PARAMS *record,
                                   uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_all_tgt_id.
VEXO_status_t ioctl_get_all_tgt_id_buffer_size(int aw_port_number, GET_ALL_DISCOVERED_TARGET_ID_PARAMS *record,
                                               uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port);
// Target report with a caller-given length.
VEXO_status_t ioctl_get_a_target(int aw_port_number, REPORT_A_TARGET_PARAMS *record, uint16_t RequestPacketSize,
                                 uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_a_target.
VEXO_status_t ioctl_get_a_target_size(int aw_port_number, REPORT_A_TARGET_PARAMS *record, uint16_t *pPageLength,
                                      uint32_t domainId, uint32_t phba_port);
// Send-targets size form; ioctl_sendtargets below shares ISCSI_SEND_TARGETS_PARAMS and takes the
// length as uint16_t.
VEXO_status_t ioctl_get_sendtargetsresponsesize(int aw_port_number, ISCSI_SEND_TARGETS_PARAMS *record,
                                                uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port);
// Send-targets with a caller-given length.
VEXO_status_t ioctl_sendtargets(int aw_port_number, ISCSI_SEND_TARGETS_PARAMS *record, uint16_t RequestPacketSize,
                                uint32_t domainId, uint32_t phba_port);
// Parsed target information with a caller-given length and its own record type.
VEXO_status_t ioctl_sendtargets_info(int aw_port_number, ISCSI_RETRIEVE_PARSED_TARGET_INFO_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// Initiator instance statistics, fixed length, no driver argument.
VEXO_status_t ioctl_get_intr_inst_params(int aw_port_number, MIB_INITIATOR_INSTANCE_STATISTICS *record,
                                         uint32_t domainId, uint32_t phba_port);
// Login statistics, fixed length.
VEXO_status_t ioctl_get_login_params(int aw_port_number, MIB_INTR_LOGIN_STATISTICS *record, uint32_t domainId,
                                     uint32_t phba_port);
// Session attributes with a caller-given length; the call below is its size form.
VEXO_status_t ioctl_get_SsnAttr_params(int aw_port_number, GET_SESSION_ATTRIBUTES_PARAMS *record,
                                       uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// Size form paired with ioctl_get_SsnAttr_params.
VEXO_status_t ioctl_get_SsnAttr_params_size(int aw_port_number, GET_SESSION_ATTRIBUTES_PARAMS *record,
                                            uint16_t *pPageLength, uint32_t domainId, uint32_t phba_port);
// Boot target read into the output record; the set below takes the input record.
VEXO_status_t ioctl_get_boot_target_params(int aw_port_number, GET_BOOT_TARGET_OUT *record, uint32_t domainId,
                                           uint32_t phba_port);
// Boot target set from SET_BOOT_TARGET_IN.
VEXO_status_t ioctl_set_boot_target_params(int aw_port_number, SET_BOOT_TARGET_IN *record, uint32_t domainId,
                                           uint32_t phba_port);
// Boot LUN read; the set takes SET_BOOT_LUN_IN.
VEXO_status_t ioctl_get_boot_lun(int aw_port_number, GET_BOOT_LUN *record, uint32_t domainId, uint32_t phba_port);
// Boot LUN set, fixed length, no driver argument.
VEXO_status_t ioctl_set_boot_lun(int aw_port_number, SET_BOOT_LUN_IN *record, uint32_t domainId, uint32_t phba_port);
// Get and set share BIOS_PARAMS, so a fetched record has the type the set accepts.
VEXO_status_t ioctl_get_bios_cfg(int aw_port_number, BIOS_PARAMS *record, uint32_t domainId, uint32_t phba_port);
// BIOS configuration write from the same record type.
VEXO_status_t ioctl_set_bios_cfg(int aw_port_number, BIOS_PARAMS *record, uint32_t domainId, uint32_t phba_port);
// SCSI pass-through with a caller-given uint16_t length.
VEXO_status_t ioctl_scsi_passthru(int aw_port_number, SCSI_PASS_THRU_PARAMS *record, uint16_t RequestPacketSize,
                                  uint32_t domainId, uint32_t phba_port);
// Pairs with ioctl_get_plogintgtidbuffersize, whose uint16_t size result has the type this call
// takes as RequestPacketSize.
VEXO_status_t ioctl_get_plogintgtid(int aw_port_number, GET_ALL_PLOGIN_TGTID_PORTAL_PARAMS_OUT *record,
                                    uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port);
// PCIe information, fixed length, no driver argument.
VEXO_status_t ioctl_get_pcie_info(int aw_port_number, MGMT_PCIE_INFO *record, uint32_t domainId, uint32_t phba_port);
// DDR DMA test with the driver derived from `chip`.
VEXO_status_t ioctl_ddr_dma_test(int aw_port_number, IOCTL_LOWLEVEL_HOST_DDR_DMA_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int chip);
// Loopback test through the caller's driver.
VEXO_status_t ioctl_loop_back_test(int aw_port_number, IOCTL_LOWLEVEL_LOOPBACK_TEST_PARAMS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type);
// Loopback mode set; the get below uses its own record type.
VEXO_status_t ioctl_set_loopbackmode(int aw_port_number, IOCTL_LOWLEVEL_SET_LOOPBACK_MODE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// Loopback mode read.
VEXO_status_t ioctl_get_loopbackmode(int aw_port_number, IOCTL_LOWLEVEL_GET_LOOPBACK_MODE_PARAMS *record,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// Core-dump properties, then component and segment properties below, all through the caller's
// driver.
VEXO_status_t ioctl_get_coredump_props(int aw_port_number, IOCTL_LOWLEVEL_GET_COREDUMP_PROPERTIES_PARAMS *record,
                                       uint32_t domainId, uint32_t phba_port, int driver_type);
// Core-dump component properties.
VEXO_status_t ioctl_get_coredump_comp_props(int aw_port_number,
                                            IOCTL_LOWLEVEL_GET_COREDUMP_COMPONENT_PROPERTIES_PARAMS *record,
                                            uint32_t domainId, uint32_t phba_port, int driver_type);
// Core-dump segment properties.
VEXO_status_t ioctl_get_coredump_seg_props(int aw_port_number,
                                           IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PROPERTIES_PARAMS *record,
                                           uint32_t domainId, uint32_t phba_port, int driver_type);
// Core-dump segment data, the only core-dump call with a caller-given length.
VEXO_status_t ioctl_get_coredump_seg(int aw_port_number, IOCTL_LOWLEVEL_GET_COREDUMP_SEGMENT_PARAMS *record,
                                     uint16_t RequestPacketSize, uint32_t domainId, uint32_t phba_port,
                                     int driver_type);
// LLDP configuration read; set and statistics follow with their own records.
VEXO_status_t ioctl_get_lldp_params(int aw_port_number, LLDP_GET_LLDP_CFG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// LLDP configuration set.
VEXO_status_t ioctl_set_lldp_params(int aw_port_number, LLDP_SET_LLDP_CFG_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// LLDP statistics read.
VEXO_status_t ioctl_get_lldp_stats(int aw_port_number, LLDP_GET_LLDP_STATS *record, uint32_t domainId,
                                   uint32_t phba_port, int driver_type);
// DCBX configuration read, unversioned; the _v1 form differs only by record type.
VEXO_status_t ioctl_get_dcbx_cfg_params(int aw_port_number, DCBX_GET_DCBX_CFG_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type);
// _v1 form of the DCBX configuration read.
VEXO_status_t ioctl_get_dcbx_cfg_params_v1(int aw_port_number, DCBX_GET_DCBX_CFG_PARAMS_V1 *record, uint32_t domainId,
                                           uint32_t phba_port, int driver_type);
// DCBX configuration set, unversioned record.
VEXO_status_t ioctl_set_dcbx_cfg_params(int aw_port_number, DCBX_SET_DCBX_CFG_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type);
// _v1 form of the DCBX configuration set.
VEXO_status_t ioctl_set_dcbx_cfg_params_v1(int aw_port_number, DCBX_SET_DCBX_CFG_PARAMS_V1 *record, uint32_t domainId,
                                           uint32_t phba_port, int driver_type);
// DCBX MIB information; the VARROW form below takes its own record.
VEXO_status_t ioctl_get_dcbx_mib_params(int aw_port_number, GET_DCBX_MIB_INFO_PARAMS *record, uint32_t domainId,
                                        uint32_t phba_port, int driver_type);
// VARROW form of the DCBX MIB read.
VEXO_status_t ioctl_varrow_get_dcbx_mib_params(int aw_port_number, VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS *record,
                                               uint32_t domainId, uint32_t phba_port, int driver_type);
// DCBX mode read.
VEXO_status_t ioctl_get_dcbx_mode(int aw_port_number, DCBX_GET_DCBX_MODE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// DCBX mode set.
VEXO_status_t ioctl_set_dcbx_mode(int aw_port_number, DCBX_SET_DCBX_MODE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// 10GBASE-T statistics, unversioned record; the _v1 form follows.
VEXO_status_t ioctl_get_baseT_stats(int aw_port_number, GET_10GBASET_STATS_PARAMS *record, uint32_t domainId,
                                    uint32_t phba_port, int driver_type);
// _v1 form of the 10GBASE-T statistics read.
VEXO_status_t ioctl_get_baseT_stats_v1(int aw_port_number, GET_10GBASET_STATS_PARAMS_V1 *record, uint32_t domainId,
                                       uint32_t phba_port, int driver_type);
// Self-test run through the caller's driver.
VEXO_status_t ioctl_run_selftest(int aw_port_number, RUN_10GBASET_SELFTEST_PARAMS *record, uint32_t domainId,
                                 uint32_t phba_port, int driver_type);
// NVP value set; ioctl_get_nvp_value reads it back with a separate record.
VEXO_status_t ioctl_set_nvp_value(int aw_port_number, SET_10GBASET_NVPVALUE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// TDR test run through the caller's driver.
VEXO_status_t ioctl_run_tdr_test(int aw_port_number, RUN_TDR_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                                 int driver_type);
// NVP value read.
VEXO_status_t ioctl_get_nvp_value(int aw_port_number, GET_10GBASET_NVPVALUE_PARAMS *record, uint32_t domainId,
                                  uint32_t phba_port, int driver_type);
// MANAGE_FFV_PARAMS with the driver derived from `chip`.
VEXO_status_t ioctl_ffv_params(int aw_port_number, MANAGE_FFV_PARAMS *record, uint32_t domainId, uint32_t phba_port,
                               int chip);
// FRU EEPROM read with a caller-given uint16_t length and driver.
VEXO_status_t ioctl_read_fruvpd_data(int aw_port_number, READ_FRU_EEPROM_PARAMS *record, uint16_t RequestPacketSize,
                                     uint32_t domainId, uint32_t phba_port, int driver_type);
// Get and set share OEM_EXEC_CFG_CMD_PARAMS and take no driver argument.
VEXO_status_t ioctl_get_oem_exec_cfg(int aw_port_number, OEM_EXEC_CFG_CMD_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port);
// Set form with the same record type as the get.
VEXO_status_t ioctl_set_oem_exec_cfg(int aw_port_number, OEM_EXEC_CFG_CMD_PARAMS *record, uint32_t domainId,
                                     uint32_t phba_port);

#endif
