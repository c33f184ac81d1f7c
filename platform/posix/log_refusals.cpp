// SPDX-License-Identifier: MIT
#include "platform/posix/log_refusals.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/posix/paths.h"
#include "platform/refusal_rules.h"

namespace tevrak::platform::posix {
namespace {

// A server closes the standard output it was started with, and descriptor 1 then goes to the
// next file it opens: a Firebird 3 server holds its lock file fb_init there. So a regular file
// counts as standard output only when it is open write-only, as a shell redirection opens it.
bool IsServersOwnFileAsOutput(const Target& target) {
  if (!target.standardOutput || target.file == nullptr || !S_ISREG(target.file->stx_mode)) return false;
  const int flags = fcntl(target.descriptor, F_GETFL);
  return flags < 0 || (flags & O_ACCMODE) != O_WRONLY;
}

bool IsInKernelTree(const Target& target) { return InKernelTree(target.descriptor, target.deviceMajor); }

// Judged by the device's numbers, never its name: a mknod copy of /dev/zero is /dev/zero.
bool IsDeviceNoLog(const Target& target) {
  return target.file != nullptr && S_ISCHR(target.file->stx_mode) &&
         IsCharacterDeviceNoLog(target.file->stx_rdev_major, target.file->stx_rdev_minor);
}

constexpr RefusalRule<Target> kRules[] = {
    {"a descriptor 1 that is a file open for reading too is one of the server's own (a lock file, a database), "
     "not a standard output",
     IsServersOwnFileAsOutput},
    {"a file of the kernel's process or system trees (/proc, /sys): no caller changes the serving process or the "
     "machine",
     IsInKernelTree},
    {"a character device that is no log, refused by its numbers before it is opened and again after (only the null "
     "device, terminals, serial lines, printers and the kernel log are; an open of some acts by itself: it arms a "
     "watchdog, rewinds a tape)",
     IsDeviceNoLog},
};

// The terminal majors of devices.txt: legacy pty slaves 3, virtual consoles and serial lines 4,
// /dev/tty, console and ttyprintk 5 (5:2 is /dev/ptmx), pseudo terminal slaves 136-143, ttyACM
// 166, ttyUSB 188, low-density serial 204, hypervisor consoles 229.
bool IsFixedTerminalMajor(std::uint32_t major) {
  return (major >= 3 && major <= 5) || (major >= 136 && major <= 143) || major == 166 || major == 188 || major == 204 ||
         major == 229;
}

// The masters of pseudo terminals: /dev/ptmx (5:2), the legacy masters (2) and the Unix98 masters
// (128-135). A record to a master is input typed at the slave's program.
bool IsTerminalMaster(std::uint32_t major, std::uint32_t minor) {
  return (major == 5 && minor == 2) || major == 2 || (major >= 128 && major <= 135);
}

bool FolderIsKernelTree(const std::string& folder) {
  const auto real = RealPath(folder.c_str());
  struct statfs system {};
  return real && statfs(real->c_str(), &system) == 0 && IsKernelTree(system.f_type);
}

}  // namespace

const char* RefusalOf(const Target& target) noexcept { return FirstRefusal(kRules, target); }

bool IsCharacterDeviceNoLog(std::uint32_t major, std::uint32_t minor) noexcept {
  return !IsLogDeviceNumber(major, minor) && !IsTerminalDeviceNumber(major, minor);
}

bool IsTerminalDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept {
  if (IsTerminalMaster(major, minor)) return false;
  if (IsFixedTerminalMajor(major)) return true;
  char link[64] = {};
  std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major, minor);
  char target[PATH_MAX] = {};
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 4 && std::string_view(target, static_cast<std::size_t>(length)).ends_with("/tty");
}

bool IsKernelTree(__fsword_t type) noexcept {
  constexpr unsigned long kTrees[] = {
      PROC_SUPER_MAGIC,
      SYSFS_MAGIC,
      CGROUP_SUPER_MAGIC,
      CGROUP2_SUPER_MAGIC,
      DEBUGFS_MAGIC,
      TRACEFS_MAGIC,
      SECURITYFS_MAGIC,
      BPF_FS_MAGIC,
      EFIVARFS_MAGIC,
      PSTOREFS_MAGIC,
      SELINUX_MAGIC,
      SMACK_MAGIC,
      0x62656570 /* configfs */,
      0x65735543 /* fusectl */,
  };
  const auto value = static_cast<unsigned long>(type) & 0xFFFFFFFFul;
  return std::find(std::begin(kTrees), std::end(kTrees), value) != std::end(kTrees);
}

bool InKernelTree(int descriptor, std::uint32_t deviceMajor) noexcept {
  if (deviceMajor != 0) return false;
  struct statfs system {};
  return fstatfs(descriptor, &system) != 0 || IsKernelTree(system.f_type);
}

// The numbers of Linux's devices.txt: memory devices 1 (null 1:3, kmsg 1:11), parallel
// printers 6, USB printers 180:0-15.
bool IsLogDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept {
  return (major == 1 && (minor == 3 || minor == 11)) || major == 6 || (major == 180 && minor < 16);
}

// Each component in turn, as the kernel resolves a name: a link is replaced by its target, and a
// link met in one of the kernel's trees is taken for a descriptor link, which only openat2 tells
// apart. As many links as the kernel follows in one resolution; a name whose links go on longer,
// or that cannot be resolved, is left to the open, which reports it.
bool ReachesThroughKernelLink(const char* name) noexcept {
  try {
    std::string pending(name);
    std::string resolved = pending.front() == '/' ? "" : ".";
    for (int links = 0; !pending.empty();) {
      const std::size_t start = pending.find_first_not_of('/');
      if (start == std::string::npos) break;
      const std::size_t end = std::min(pending.find('/', start), pending.size());
      const std::string component = pending.substr(start, end - start);
      pending.erase(0, end);
      if (component == ".") continue;
      const std::string next = resolved + "/" + component;
      struct stat status {};
      if (lstat(next.c_str(), &status) != 0) return false;
      if (!S_ISLNK(status.st_mode)) {
        resolved = next;
        continue;
      }
      if (FolderIsKernelTree(resolved.empty() ? "/" : resolved)) return true;
      if (++links > 40) return false;
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(next.c_str(), target.data(), target.size());
      if (length <= 0) return false;
      target.resize(static_cast<std::size_t>(length));
      if (target.front() == '/') resolved.clear();
      pending = target + pending;
    }
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace tevrak::platform::posix
