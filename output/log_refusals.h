// SPDX-License-Identifier: MIT
// Every rule by which SaveLog refuses a call on both platforms, each a line with its reason, in
// one place: a new rule goes here, into its row of the refusal tests (tests/unit/
// log_refusals_linux_test.cpp, and tests/windows/log_refusals_test.cpp for what Windows names) and
// docs/security.md. What a platform refuses of the things its system can put behind
// a name is decided in platform/<platform>/log_refusals.
#pragma once

#include <string_view>

#include "platform/log_file.h"

namespace tevrak {

struct LogAccess;

// The reason a call is refused, or nullptr, at each step, each before anything more is opened:
// by the name's text alone; by the name as the system will open it; by the folder it leads to,
// held open; by the file in that folder, found there before it is opened and told by its handle
// once it is open and locked, before a byte is written (`borrowed`: the standard output).
const char* RefusalOfText(std::string_view fileName, const LogAccess& access) noexcept;
const char* RefusalOfName(const platform::LogName& name, const LogAccess& access) noexcept;
const char* RefusalOfFolder(const platform::LogFolder& folder, const LogAccess& access);
const char* RefusalOfTarget(const platform::TargetFacts& facts, bool borrowed, const LogAccess& access) noexcept;

}  // namespace tevrak
