// SPDX-License-Identifier: MIT
// What the functions of exports.table do: each row's body is one of the functions reachable
// from here, and both modules call it, so each rule is written once.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "calendar/cal.h"
#include "clock_text/clock_text.h"
#include "output/log_line.h"
#include "output/send_text.h"

namespace tevrak {

// SendData waits for its receiver at most the module's bound.
inline std::int32_t SendData(std::string_view className, const char* data) noexcept {
  return SendTextToClass(className, data, kReceiverWaitBound);
}

// A body's text result as bytes: a std::string_view, or a value that shows one by View().
template <typename Text>
std::string_view AsText(const Text& text) noexcept {
  if constexpr (requires { text.View(); }) {
    return text.View();
  } else {
    return std::string_view(text);
  }
}

}  // namespace tevrak
