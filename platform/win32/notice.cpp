// SPDX-License-Identifier: MIT
#include "platform/notice.h"

#include <windows.h>

namespace tevrak::platform {
namespace {

// Services run in a window station without WSF_VISIBLE: nobody could dismiss a box there.
bool HasInteractiveDesktop() noexcept {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  return station != nullptr && GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

void ReportToEventLog(const char* notice) noexcept {
  HANDLE log = RegisterEventSourceA(nullptr, "Tevrak");
  if (log == nullptr) return;
  const char* strings[] = {notice};
  ReportEventA(log, EVENTLOG_ERROR_TYPE, 0, 217, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace

// With a visible desktop the call blocks until the box is dismissed; otherwise the notice goes to
// a debugger and the event log, and the call returns without waiting for anyone.
void ReportRefusedLoad(const char* notice) noexcept {
  if (HasInteractiveDesktop()) {
    MessageBoxA(nullptr, notice, "Error", MB_OK);
    return;
  }
  OutputDebugStringA(notice);
  ReportToEventLog(notice);
}

// An address that fits in 32 bits comes back unchanged. A higher one becomes its offset from the
// module that holds it: 0x7FF812345678 in a module loaded at 0x7FF812340000 gives 0x5678. When no
// module holds it, the low 32 bits are returned.
std::uint32_t NoticeAddress(std::uintptr_t codeAddress) noexcept {
  HMODULE module = nullptr;
  if (codeAddress > 0xFFFFFFFFu &&
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(codeAddress), &module))
    codeAddress -= reinterpret_cast<std::uintptr_t>(module);
  return static_cast<std::uint32_t>(codeAddress);
}

}  // namespace tevrak::platform
