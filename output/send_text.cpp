// SPDX-License-Identifier: MIT
#include "output/send_text.h"

#include <limits>
#include <string_view>

#include "platform/message_send.h"

namespace tevrak {

std::int32_t SendTextToClass(std::string_view className, const char* data, std::chrono::milliseconds bound) noexcept {
  // A class name cannot hold a NUL: the legacy module sees the part before it, a receiver's
  // window class or socket name another one.
  if (className.find('\0') != std::string_view::npos) return 0;
  const platform::Deadline deadline = std::chrono::steady_clock::now() + bound;
  platform::Receiver receiver = platform::FindReceiver(className, deadline);
  const auto handle = static_cast<std::int32_t>(receiver.handle);
  if (handle > 0) {
    try {
      const std::string_view text = data ? data : "";
      if (text.size() < std::numeric_limits<std::uint32_t>::max()) {
        platform::SendCopyData(receiver, 0, text.data(), static_cast<std::uint32_t>(text.size() + 1), deadline);
      }
    } catch (...) {
      // The send's outcome is not part of the result.
    }
  }
  platform::ReleaseReceiver(receiver);
  return handle;
}

}  // namespace tevrak
