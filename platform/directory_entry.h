// SPDX-License-Identifier: MIT
// Whether a folder holds an entry of a name, as a setting that must fail closed asks it.
#pragma once

#include <string>

namespace tevrak::platform {

// Whether an entry named `path` exists, the entry itself and not where it leads: a symbolic link
// whose target is gone exists. True also when it cannot be told. Never throws.
bool HasDirectoryEntry(const std::string& path) noexcept;

}  // namespace tevrak::platform
