// SPDX-License-Identifier: MIT
#include "platform/directory_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tevrak::platform {

bool HasDirectoryEntry(const std::string& path) noexcept {
  struct stat status {};
  // lstat does not follow a final link, so a dangling one counts; so does a failure like EACCES.
  return lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool OthersMayChange(const std::string& path) noexcept {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return true;
  const uid_t self = geteuid();
  return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (self != 0 && status.st_uid == self);
}

}  // namespace tevrak::platform
