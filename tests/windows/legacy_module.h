// SPDX-License-Identifier: MIT
// Tevrak.dll called as a server calls it for the declarations of sql/tevrak.sql, so that the
// shared case tables run through it: integers by address, text as NUL-terminated bytes within
// its declared size, the LeftStr result in a buffer of its declared size, a FREE_IT result freed
// once read. An SQL NULL argument arrives as a zero or an empty text, as without the NULL keyword.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "udr_host.h"

namespace tevrak::test {

class LegacyModule {
 public:
  // Loads the DLL at `path` with the server's ib_util.dll and gds32.dll found in `serverFolder`;
  // throws std::runtime_error when the system refuses it.
  LegacyModule(const std::string& path, const std::string& serverFolder);
  LegacyModule(const LegacyModule&) = delete;
  LegacyModule& operator=(const LegacyModule&) = delete;
  ~LegacyModule();

  // Throws std::runtime_error for what the server would refuse.
  udr::SqlValue Call(std::string_view name, const std::vector<udr::SqlValue>& arguments);
  std::optional<std::string> Value(std::string_view expression);

 private:
  HMODULE module_;
};

}  // namespace tevrak::test
