// The back end's routines for a general Linux host: firmware flashing
// through the NIC driver (ethtool's flash request, or the interface's sysfs
// flash file), the distribution of the running kernel, the kind of NIC
// driver installed, the PCI names of the iSCSI functions and the PCI address
// behind a NIC interface; and the one way the back end runs a host program.
//
// What a host tool would only read is read from the files below the sysroot
// that the tool reads itself (/proc, /sys). A program runs only where a
// change has to be asked of the host (an interface brought up or down, a
// flash through ethtool) or where no file holds the answer (modinfo): with
// an argument vector, never through a shell, and every name that comes from
// outside checked first.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_LINUX_HOST_COMMANDS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_LINUX_HOST_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "mgmt/vexo/core/hm_types.h"

// A kernel release fragment and the distribution it identifies.
#define VEXO_KERNEL_NAME_SIZE 32
struct vexo_os_distribution {
    char kernel_name[VEXO_KERNEL_NAME_SIZE]; // occurs in the release text
    int32_t kernel_dist;
};
#define VEXO_OS_DISTRIBUTION_COUNT 34
// Tried in order; the first fragment found decides.
extern const vexo_os_distribution vexo_os_distributions[VEXO_OS_DISTRIBUTION_COUNT];

// Set when the NIC driver installed is not marked as an external one.
extern int VEXO_NIC_INBOX_DRIVER_LOADED;

// Room for the flash name of an image (a file name and its terminator).
#define VEXO_FLASH_NAME_SIZE 256

// The last "/"-separated component of `path` into `name` (room for
// VEXO_FLASH_NAME_SIZE bytes): 0; 1 when the path is absent, has no
// component, or the component does not fit.
int get_flash_name(const char *path, char *name);
// The distribution code of the running kernel's release, or -1.
int find_os_distribution();

extern "C" {
// Flashes `file_name` through the NIC driver of slot aw_port_number, the
// interface brought up for it when it is down. 0 (last status 55 when a
// reboot activates the image); 318, 336 or 337 as the driver refused the
// image; 1 otherwise (last status 166, or 264 when the Varrow versions
// cannot be read).
int VEXO_firmware_download(node *adapter, int aw_port_number, int aw_type, const char *file_name);
void VEXO_get_nic_driver_type();
// PCI names of the iSCSI functions into the iSCSI table of vexo_glob; the
// number of slots filled.
int VEXO_get_all_iscsi_devices();
// Bus and function ("0x%lx", VEXO_VALUE_SIZE bytes each) and domain of the
// PCI function behind the interface of NIC slot aw_port_number; always 0,
// the outputs untouched when the address cannot be learnt.
int VEXO_backend_client_nic_bdf(int aw_port_number, char *bus, char *function, int *domain);
}

// A kernel interface name that may stand as an argument and in a path: at
// most 15 characters, letters, digits and ". _ -", a letter or digit first.
bool vexo_plain_ifname(const std::string &ifname);

// Runs a host program (argv[0], searched in PATH) with an argument vector
// and waits for it. The stream `capture` (STDOUT_FILENO or STDERR_FILENO)
// is collected into *out (its first 64 KiB) when `out` is given; everything
// else goes to /dev/null. Its exit code (127 when it cannot be started),
// or -1 when it could not be run or did not exit.
int vexo_run_host_tool(const std::vector<const char *> &argv, int capture, std::string *out);

#endif
