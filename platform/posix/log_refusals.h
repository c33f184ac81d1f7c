// SPDX-License-Identifier: MIT
// Every rule by which Linux refuses a target as a log, each a line with its reason, in one place:
// a new rule goes here, into its row of tests/unit/log_refusals_test.cpp and the README's
// Security section. The rules shared by both platforms are in output/log_refusals.h.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdint>

namespace tevrak::platform::posix {

// The resolution the open itself refuses: a name that reaches a file through a descriptor link
// (/proc/<pid>/fd/N, /proc/self/fd/N, /dev/fd/N, /dev/stdout) leads to a file the server holds
// open, its lock and trace files or a database.
inline constexpr const char* kDescriptorLinkReason =
    "a name through a descriptor link reaches the server's own open files";

// Why the opened `descriptor`, of `status`, is never a log, or nullptr when it may take records.
// `standardOutput`: the descriptor is the process's descriptor 1, borrowed.
const char* RefusalOfOpened(int descriptor, const struct statx& status, bool standardOutput) noexcept;

// Why the file `status` describes, found by its name before any open, is never opened: a
// character device that is neither a log device nor a terminal, because an open of some acts by
// itself (it arms a watchdog, which reboots the machine at a close without its magic byte; a tape
// rewinds at close). Nullptr for everything else, which the rules after the open judge.
const char* RefusalBeforeOpen(const struct statx& status) noexcept;

// Whether a character device of these numbers is a terminal: a console, a pseudo terminal, a
// serial line. Told by the kernel's device class in /sys, or, where /sys is missing, by the fixed
// numbers of devices.txt.
bool IsTerminalDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept;

// Whether a file system of this type (statfs's f_type) is one of the kernel's trees.
bool IsKernelTree(__fsword_t type) noexcept;

// Whether a character device of these numbers can be a log, before the terminal test: the null
// device, the kernel log and the line printers. Terminals of every kind (consoles, pseudo
// terminals, serial lines) are told by the opened descriptor instead.
bool IsLogDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept;

// Whether resolving `name` follows a link that lives in one of the kernel's trees: the folder
// that holds the final file, after each symbolic link, is such a tree. For kernels without
// openat2 and its RESOLVE_NO_MAGICLINKS. A name that cannot be resolved does not; the open that
// follows reports it.
bool ReachesThroughKernelLink(const char* name) noexcept;

}  // namespace tevrak::platform::posix
