// SPDX-License-Identifier: MIT
#include "platform/notice.h"

#include <dlfcn.h>
#include <syslog.h>

#include <cstdio>

namespace tevrak::platform {

// Sends a notice to standard error and syslog, and shortens code addresses to 32 bits.
void ReportRefusedLoad(const char* notice) noexcept {
  std::fprintf(stderr, "tevrak: %s\n", notice);
  syslog(LOG_USER | LOG_ERR, "tevrak: %s", notice);
}

std::uint32_t NoticeAddress(std::uintptr_t codeAddress) noexcept {
  // Higher addresses become offsets from their module's base: 0x7F0000001234 in a module at
  // 0x7F0000000000 gives 0x1234.
  Dl_info module{};
  if (codeAddress > 0xFFFFFFFFu && dladdr(reinterpret_cast<void*>(codeAddress), &module) != 0)
    codeAddress -= reinterpret_cast<std::uintptr_t>(module.dli_fbase);
  return static_cast<std::uint32_t>(codeAddress);
}

}  // namespace tevrak::platform
