// SPDX-License-Identifier: MIT
// Sending on Windows: FindWindowA finds a top-level window of the class with any title, and
// SendMessageTimeoutA delivers WM_COPYDATA and waits for the window to handle it, giving up only
// at the deadline. Not SMTO_ABORTIFHUNG: that gives up at once on a window that has not pumped
// messages for 5 s, and a receiver that is busy for a while but answers in time loses the text.
#include "platform/message_send.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace tevrak::platform {

// An empty name finds nothing: a null class would match any top-level window at all.
Receiver FindReceiver(std::string_view className, Deadline) noexcept {
  if (className.empty()) return {};
  try {
    const std::string name(className);
    return {reinterpret_cast<std::intptr_t>(FindWindowA(name.c_str(), nullptr)), -1};
  } catch (...) {
    return {};
  }
}

// lpData is the caller's own text: the receiver reads it while it handles the message.
void SendCopyData(const Receiver& receiver, std::uint32_t dwData, const char* bytes, std::uint32_t byteCount,
                  Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) throw std::system_error(static_cast<int>(ERROR_TIMEOUT), std::system_category(), "send");
  // One millisecond more than is left, so that the wait never ends before the deadline.
  const auto timeout = static_cast<UINT>(std::min<std::chrono::milliseconds::rep>(left.count() + 1, 0x7FFFFFFF));

  HWND window = reinterpret_cast<HWND>(receiver.handle);
  COPYDATASTRUCT data{dwData, byteCount, const_cast<char*>(bytes)};
  DWORD_PTR reply = 0;
  if (SendMessageTimeoutA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data),
                          SMTO_NORMAL, timeout, &reply) == 0)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "SendMessageTimeoutA");
}

void ReleaseReceiver(Receiver& receiver) noexcept { receiver = {}; }

}  // namespace tevrak::platform
