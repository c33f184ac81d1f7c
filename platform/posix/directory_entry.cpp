// SPDX-License-Identifier: MIT
#include "platform/directory_entry.h"

#include <sys/stat.h>

#include <cerrno>

namespace tevrak::platform {

bool HasDirectoryEntry(const std::string& path) noexcept {
  struct stat status {};
  // lstat does not follow a final link, so a dangling one counts; so does a failure like EACCES.
  return lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace tevrak::platform
