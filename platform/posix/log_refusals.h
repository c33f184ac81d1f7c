// SPDX-License-Identifier: MIT
// Every rule by which Linux refuses a target as a log, each a line with its reason, in one place:
// a new rule goes here, into its row of tests/unit/log_refusals_linux_test.cpp and
// docs/security.md. The rules shared by both platforms are in output/log_refusals.h.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdint>

namespace tevrak::platform::posix {

// Found while a name is resolved, before anything of it is opened: a name that reaches a file
// through a descriptor link (/proc/<pid>/fd/N, /proc/self/fd/N, /dev/fd/N, /dev/stdout) leads to a
// file the server holds open, its lock and trace files or a database.
inline constexpr const char* kDescriptorLinkReason =
    "a name through a descriptor link reaches the server's own open files";

// What the rules judge, once before the file is opened and once after. `descriptor` is the open
// folder that holds the file before the open, the opened file after it, and `deviceMajor` the
// major number of the device it lies on. `file` is the file's status: nullptr before the open of
// a file that does not exist yet. `standardOutput`: the descriptor is the process's descriptor 1,
// borrowed.
struct Target {
  int descriptor;
  std::uint32_t deviceMajor;
  const struct statx* file;
  bool standardOutput;
};

// Why the target is never a log, or nullptr when it may take records.
const char* RefusalOf(const Target& target) noexcept;

// Whether a character device of these numbers is no log: neither a log device nor a terminal.
// The one test of devices, made before an open (an open of some acts by itself) and after it.
bool IsCharacterDeviceNoLog(std::uint32_t major, std::uint32_t minor) noexcept;

// Whether a character device of these numbers is a terminal a record may go to: a console, a
// pseudo terminal's slave, a serial line. Told by the kernel's device class in /sys, or, where
// /sys is missing, by the fixed numbers of devices.txt. The pseudo terminal masters (/dev/ptmx,
// which makes a new pair for each open, and the legacy masters) are no such terminal.
bool IsTerminalDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept;

// Whether a character device of these numbers can be a log besides the terminals: the null
// device, the kernel log and the line printers.
bool IsLogDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept;

// Whether a file system of this type (statfs's f_type) is one of the kernel's trees.
bool IsKernelTree(__fsword_t type) noexcept;

// Whether the open `descriptor`, on a device of this major number, lies in one of the kernel's
// trees. They are all file systems without a device of their own, of major 0 (as tmpfs and
// overlays are too): only those need the fstatfs that tells them.
bool InKernelTree(int descriptor, std::uint32_t deviceMajor) noexcept;

// Whether resolving `name` follows a link that lives in one of the kernel's trees: the folder
// that holds the final file, after each symbolic link, is such a tree. For kernels without
// openat2 and its RESOLVE_NO_MAGICLINKS, where every name into the kernel's trees is refused so.
// A name that cannot be resolved, or whose links loop, does not; the open that follows reports it.
bool ReachesThroughKernelLink(const char* name) noexcept;

}  // namespace tevrak::platform::posix
