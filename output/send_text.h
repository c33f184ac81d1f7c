// SPDX-License-Identifier: MIT
// Handing a text to the receiver that holds a class name.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tevrak {

// How long a call waits for a receiver to take a text, connect, send and reply together.
inline constexpr std::chrono::milliseconds kReceiverWaitBound{10000};

// Finds the receiver of `className` and, when its handle is positive, sends it `data` with its
// NUL (a null `data` as the empty text) and waits at most `bound` for the reply. Returns the
// handle found, 0 when none: whatever became of the send, which is never reported.
std::int32_t SendTextToClass(std::string_view className, const char* data, std::chrono::milliseconds bound) noexcept;

}  // namespace tevrak
