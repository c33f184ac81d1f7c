// SPDX-License-Identifier: MIT
#include "platform/posix/log_refusals.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/posix/paths.h"

namespace tevrak::platform::posix {
namespace {

struct Opened {
  int descriptor;
  const struct statx& status;
  bool standardOutput;
};

// A server closes the standard output it was started with, and descriptor 1 then goes to the
// next file it opens: a Firebird 3 server holds its lock file fb_init there. So a regular file
// counts as standard output only when it is open write-only, as a shell redirection opens it.
bool IsServersOwnFileAsOutput(const Opened& target) {
  if (!target.standardOutput || !S_ISREG(target.status.stx_mode)) return false;
  const int flags = fcntl(target.descriptor, F_GETFL);
  return flags < 0 || (flags & O_ACCMODE) != O_WRONLY;
}

// The kernel's trees are all file systems without a device of their own, whose device numbers
// have major 0 (as tmpfs and overlays have too): only those need the fstatfs that tells them.
bool InKernelTree(const Opened& target) {
  if (target.status.stx_dev_major != 0) return false;
  struct statfs system {};
  return fstatfs(target.descriptor, &system) != 0 || IsKernelTree(system.f_type);
}

// Judged by the device's numbers, never its name: a mknod copy of /dev/zero is /dev/zero.
bool IsCharacterDeviceNoLog(const Opened& target) {
  if (!S_ISCHR(target.status.stx_mode)) return false;
  if (IsLogDeviceNumber(target.status.stx_rdev_major, target.status.stx_rdev_minor)) return false;
  termios settings{};
  return tcgetattr(target.descriptor, &settings) != 0;
}

struct Rule {
  const char* reason;
  bool (*refuses)(const Opened&);
};

constexpr Rule kRules[] = {
    {"a descriptor 1 that is a file open for reading too is one of the server's own (a lock file, a database), "
     "not a standard output",
     IsServersOwnFileAsOutput},
    {"a file of the kernel's process or system trees (/proc, /sys): no caller changes the serving process or the "
     "machine",
     InKernelTree},
    {"a character device that is no log (only the null device, terminals, serial lines, printers and the kernel log "
     "are): /dev/zero, /dev/mem, a watchdog",
     IsCharacterDeviceNoLog},
};

constexpr const char* kDeviceBeforeOpenReason =
    "a character device that is no log, refused before it is opened (only the null device, terminals, serial "
    "lines, printers and the kernel log are; an open of some acts by itself: it arms a watchdog, rewinds a tape)";

// The terminal majors of devices.txt: legacy ptys 2 and 3, virtual consoles and serial lines 4,
// /dev/tty, console and ptmx 5, pseudo terminals 136-143, ttyACM 166, ttyUSB 188, low-density
// serial 204, hypervisor consoles 229.
bool IsFixedTerminalMajor(std::uint32_t major) {
  return (major >= 2 && major <= 5) || (major >= 136 && major <= 143) || major == 166 || major == 188 || major == 204 ||
         major == 229;
}

bool FolderIsKernelTree(const std::string& folder) {
  const auto real = RealPath(folder.c_str());
  struct statfs system {};
  return real && statfs(real->c_str(), &system) == 0 && IsKernelTree(system.f_type);
}

}  // namespace

const char* RefusalOfOpened(int descriptor, const struct statx& status, bool standardOutput) noexcept {
  const Opened target{descriptor, status, standardOutput};
  for (const Rule& rule : kRules) {
    if (rule.refuses(target)) return rule.reason;
  }
  return nullptr;
}

const char* RefusalBeforeOpen(const struct statx& status) noexcept {
  if (!S_ISCHR(status.stx_mode)) return nullptr;
  const std::uint32_t major = status.stx_rdev_major, minor = status.stx_rdev_minor;
  if (IsLogDeviceNumber(major, minor) || IsTerminalDeviceNumber(major, minor)) return nullptr;
  return kDeviceBeforeOpenReason;
}

bool IsTerminalDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept {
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

// The numbers of Linux's devices.txt: memory devices 1 (null 1:3, kmsg 1:11), parallel
// printers 6, USB printers 180:0-15.
bool IsLogDeviceNumber(std::uint32_t major, std::uint32_t minor) noexcept {
  return (major == 1 && (minor == 3 || minor == 11)) || major == 6 || (major == 180 && minor < 16);
}

// As many links as the kernel follows in one resolution.
bool ReachesThroughKernelLink(const char* name) noexcept {
  try {
    std::string path(name);
    for (int links = 0; links <= 40; ++links) {
      const auto [folder, last] = SplitLast(path);
      if (FolderIsKernelTree(folder)) return true;
      struct stat status {};
      if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      if (length <= 0) return false;
      target.resize(static_cast<std::size_t>(length));
      path = target.front() == '/' ? target : folder + "/" + target;
    }
    return true;
  } catch (...) {
    return true;
  }
}

}  // namespace tevrak::platform::posix
