// SPDX-License-Identifier: MIT
#include "platform/library.h"

#include <windows.h>

namespace tevrak::platform {

// Passes library loading, lookup and release to the Windows loader.
void* OpenLibrary(const char* fileName) noexcept { return LoadLibraryA(fileName); }

EntryPoint FindEntryPoint(void* library, const char* name) noexcept {
  return reinterpret_cast<EntryPoint>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// This is the calling thread's last error, so read it before another API call replaces it.
std::uint32_t LastLibraryError() noexcept { return GetLastError(); }

void CloseLibrary(void* library) noexcept { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace tevrak::platform
