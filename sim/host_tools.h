// The Linux side of a simulated host: the /proc and /sys files a general
// Linux host offers for the machine's adapters, and the stand-ins for the
// host programs that change them.
//
// Files made with the host (from the machine description):
//   /proc/sys/kernel/osrelease     "host": {"kernel_release": TEXT}, when given
//   /sys/bus/pci/devices/PCI       a link to /sys/devices/pciSSSS:BB/PCI, which
//                                  holds "vendor" and "device" ("0x19a2")
//                                  for every function of every adapter
//   /sys/class/net/IF              a link to PCI/net/IF of a converged NIC
//                                  function: "flags" (0x1003, up), the
//                                  driver's "flash_fw" file (empty) and
//                                  "device", a link back to the function
//   /sys/class/firmware/timeout    "60", the firmware loader's wait
//   /sys/fs/selinux/enforce        "host": {"selinux": "enforcing"} (1) or
//                                  "permissive" (0); none when left out
//   /lib/firmware                  the directory the driver loads images from
//
// Stand-ins (tests put links of these names to hlvdsim first in PATH):
//   ip link set dev IF up|down     sets or clears the UP bit of IF's flags;
//                                  the other forms are those of vf_model.h
//   ethtool -h                     its help, with "-f|--flash" unless
//                                  "host": {"ethtool_flash": false}
//   ethtool -f IF FILE             the driver flashes /lib/firmware/FILE:
//                                  a Varrow object file (read_varrow_object)
//                                  or a UFI file (the version of its first
//                                  component stamp) becomes the adapter's
//                                  firmware on flash, activated by a reboot.
//                                  Refused as ethtool reports a refused
//                                  request, "Flashing failed: " and the
//                                  errno's text, exit code 255: no such
//                                  interface or file, a file the adapter
//                                  does not take, SELinux enforcing (the
//                                  driver may not read the file)
//   modinfo NAME                   "host": {"modules": {NAME: {KEY: TEXT}}}
//                                  as modinfo prints it ("filename" first);
//                                  exit code 1 for a module not described
// Every run is logged (kind "host", "program", "args", "exit"). Planned
// faults whose match names the path "ip" or "ethtool" (optionally also the
// adapter or PCI name): kind "status" makes the program exit with that
// status and change nothing; for "ethtool -f", kind "transport" with how
// "errno" makes the driver refuse the request with that errno (exit 255).
#ifndef HLVD_SIM_HOST_TOOLS_H
#define HLVD_SIM_HOST_TOOLS_H

#include <string>
#include <vector>

#include "sim/machine.h"

namespace hlvdsim
{

// Lays out the files above below `sysroot`.
bool write_linux_host_files(const std::string &sysroot, const Machine &m, std::string *err);

// True when `program` (a base name) is one of the stand-ins.
bool is_host_tool(const std::string &program);

// Runs stand-in `program` with its arguments (without the program name):
// its exit code, with what it prints in *out and *err.
int run_host_tool(const std::string &program, const std::string &sysroot, const std::vector<std::string> &args,
                  std::string *out, std::string *err);

} // namespace hlvdsim

#endif
