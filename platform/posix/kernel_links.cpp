/*
 * Tells whether a path leads into a kernel file system, judged by statfs type numbers and not by
 * the path's text. The link walk follows one symbolic link per pass and tests the folder of each
 * name it meets. Running out of passes or an exception counts as reaching such a tree.
 */
#include "platform/posix/kernel_links.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/posix/paths.h"

namespace tevrak::platform {
namespace {

bool FolderIsKernelTree(const std::string& folder) {
  const auto real = posix::RealPath(folder.c_str());
  struct statfs system {};
  return real && statfs(real->c_str(), &system) == 0 && IsKernelTree(system.f_type);
}

}  // namespace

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
  // The low 32 bits are compared, so a type sign-extended to 64 bits still matches its magic.
  const auto value = static_cast<unsigned long>(type) & 0xFFFFFFFFul;
  return std::find(std::begin(kTrees), std::end(kTrees), value) != std::end(kTrees);
}

// As many links as the kernel follows in one resolution.
bool ReachesThroughKernelLink(const char* name) noexcept {
  try {
    std::string path(name);
    for (int links = 0; links <= 40; ++links) {
      const auto [folder, last] = posix::SplitLast(path);
      // Tested before lstat, so a plain file in such a folder counts too.
      if (FolderIsKernelTree(folder)) return true;
      struct stat status {};
      if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      if (length <= 0) return false;
      target.resize(static_cast<std::size_t>(length));
      // A relative target continues from the link's own folder: /a/l pointing to b becomes /a/b.
      path = target.front() == '/' ? target : folder + "/" + target;
    }
    return true;
  } catch (...) {
    return true;
  }
}

}  // namespace tevrak::platform
