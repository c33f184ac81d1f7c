// SPDX-License-Identifier: MIT
// Every rule by which SaveLog refuses a call on both platforms, each a line with its reason, in
// one place: a new rule goes here, into its row of tests/unit/log_refusals_test.cpp and the
// README's Security section. What a platform refuses of the things its system can put behind a
// name is decided in platform/<platform>/log_refusals.
#pragma once

#include <string>
#include <string_view>

#include "platform/log_file.h"

namespace tevrak {

struct LogAccess;

// The reason a call is refused, or nullptr: by the name's text alone; by the path the name is
// judged by (see JudgedPath); by the target once it is open and locked, before a byte is written.
const char* RefusalOfText(std::string_view fileName, const LogAccess& access) noexcept;
const char* RefusalOfPath(const std::string& path, const LogAccess& access);
const char* RefusalOfTarget(const platform::LogFile& file) noexcept;

// The path that the rules judge a name by: its real path, every link resolved (under Restrict the
// file is then opened by that path with no link on its way). Under Full, a name whose text cannot
// lead into a module's folder is not resolved, and its path is empty, as for the empty name, the
// standard output.
std::string JudgedPath(const std::string& fileName, const LogAccess& access);

// Whether `path` lies directly in one of the folders of `access.protectedFolders` or is one of
// its `protectedFiles`.
bool IsProtected(const std::string& path, const LogAccess& access);

}  // namespace tevrak
