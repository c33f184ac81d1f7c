// SPDX-License-Identifier: MIT
// The calling contract the exports share: integers arrive by address, text as NUL-terminated
// bytes, and a null address (an argument declared with the NULL keyword, given SQL NULL) reads
// as 0 or as the empty string. No export writes or keeps an argument.
#pragma once

#include <cstdint>

namespace tevrak {

constexpr std::int32_t ReadInteger(const std::int32_t* argument) noexcept { return argument ? *argument : 0; }

constexpr const char* ReadText(const char* argument) noexcept { return argument ? argument : ""; }

}  // namespace tevrak
