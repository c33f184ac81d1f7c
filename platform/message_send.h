// SPDX-License-Identifier: MIT
// Reaching a receiver by its class name and handing it one message, the way a window is found by
// its class and sent a data-copy message. A receiver is a top-level window of that class on
// Windows, and the holder of the abstract Unix socket "tevrak/<class>" on Linux.
//
// Every operation is bounded by `deadline`: a receiver that does not answer in time is given up,
// never waited for without end. Failures throw std::system_error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tevrak::platform {

using Deadline = std::chrono::steady_clock::time_point;

// A receiver that was found. `handle` identifies it to the caller (the window handle; on Linux
// the receiver's process id) and is 0 when none was found. `link` is the platform's way to reach
// it (a connected socket on Linux, unused on Windows).
struct Receiver {
  std::intptr_t handle = 0;
  std::intptr_t link = -1;
};

// Looks the receiver of `className` up; handle 0 when there is none or the name cannot name one
// (empty, or too long). Never throws.
Receiver FindReceiver(std::string_view className, Deadline deadline) noexcept;

// Sends the data-copy message to a found receiver and waits for its reply, which is not looked
// at: the message carries `dwData` and `byteCount` bytes from `bytes` (the text and its NUL).
void SendCopyData(const Receiver& receiver, std::uint32_t dwData, const char* bytes, std::uint32_t byteCount,
                  Deadline deadline);

// Releases what FindReceiver holds; the receiver is spent afterwards.
void ReleaseReceiver(Receiver& receiver) noexcept;

}  // namespace tevrak::platform
