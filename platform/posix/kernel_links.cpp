#include "platform/posix/kernel_links.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace tevrak::platform {
namespace {

// The folder part of `path` ("." for a bare name) and its last component.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

bool FolderIsKernelTree(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  struct statfs system {};
  const bool kernel = statfs(real, &system) == 0 && IsKernelTree(system.f_type);
  std::free(real);
  return kernel;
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
  const auto value = static_cast<unsigned long>(type) & 0xFFFFFFFFul;
  return std::find(std::begin(kTrees), std::end(kTrees), value) != std::end(kTrees);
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

}  // namespace tevrak::platform
