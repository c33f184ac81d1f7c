// SPDX-License-Identifier: MIT
#include "platform/directory_entry.h"

#include <windows.h>

namespace tevrak::platform {

// GetFileAttributes reports a symbolic link or junction itself, not what it leads to.
bool HasDirectoryEntry(const std::string& path) noexcept {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool OthersMayChange(const std::string&) noexcept { return false; }

}  // namespace tevrak::platform
