// SPDX-License-Identifier: MIT
// The notice of a refused load: the one message the library ever shows.
#pragma once

#include <cstdint>

namespace tevrak::platform {

// Windows: a message box (caption "Error", OK, no icon) where there is an interactive desktop,
// else the debug output and the Application event log, so a service's loading thread never
// waits for a click. Elsewhere: standard error and the system log.
void ReportRefusedLoad(const char* notice) noexcept;

// The code address as the notice shows it, in 32 bits: the address itself where it fits, else
// its offset in the module that holds it.
std::uint32_t NoticeAddress(std::uintptr_t codeAddress) noexcept;

}  // namespace tevrak::platform
