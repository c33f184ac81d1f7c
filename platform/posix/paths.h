// SPDX-License-Identifier: MIT
// Paths on POSIX, as the log file code resolves them: a name's real path, and a path cut into
// its folder and its last component.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tevrak::platform::posix {

// The real, absolute path of an existing `name`, every symbolic link resolved; nothing when it
// cannot be resolved (errno then says why).
inline std::optional<std::string> RealPath(const char* name) {
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(name, nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// The folder part of `path` ("." for a bare name, "/" for a name in the root) and its last
// component.
inline std::pair<std::string, std::string> SplitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

}  // namespace tevrak::platform::posix
