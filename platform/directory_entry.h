// SPDX-License-Identifier: MIT
// What a setting that must fail closed asks of its file: whether a folder holds an entry of a
// name, and whether any account but the file's owner could have changed it.
#pragma once

#include <string>

namespace tevrak::platform {

// Whether an entry named `path` exists, the entry itself and not where it leads: a symbolic link
// whose target is gone exists. True also when it cannot be told. Never throws.
bool HasDirectoryEntry(const std::string& path) noexcept;

// Whether an account other than the owner of `path` (a file or folder, links followed) may write
// it, as sshd's StrictModes judges its files: a group or other write bit, or an owner that is the
// account this process runs as, unless that account is root (root owns all it makes, may write
// any file anyway, and an account that runs a server should not own its settings). True also when
// it cannot be told. Windows leaves this to the file's access list: false there. Never throws.
bool OthersMayChange(const std::string& path) noexcept;

}  // namespace tevrak::platform
