// SPDX-License-Identifier: MIT
// The entry routine of Tevrak.dll. By the time the loader calls it the C++ runtime is set up
// (static objects constructed, thread storage ready, its allocator safe on any thread), so of
// the load sequence only the client-library check is left, and of the unload only releasing
// that library.
#include <cstdint>

#include "boundary/load/client_library.h"
#include "platform/library.h"

namespace {

constexpr std::uint32_t kProcessDetach = 0;
constexpr std::uint32_t kProcessAttach = 1;

const tevrak::LibraryLoader kClientLoader = {"gds32.dll", tevrak::platform::OpenLibrary,
                                             tevrak::platform::FindEntryPoint, tevrak::platform::LastLibraryError,
                                             tevrak::platform::CloseLibrary};

tevrak::ClientLibrary client;

}  // namespace

// A process that is ending (reserved is not null at detach) is not told to release anything:
// its other libraries may already be gone, and the system unloads them all anyway. A failed
// attach is followed by a detach, which finds nothing left to release.
extern "C" [[gnu::stdcall]] int DllMain(void*, std::uint32_t reason, void* reserved) {
  if (reason == kProcessAttach) return tevrak::LoadClientLibrary(client, kClientLoader) ? 1 : 0;
  if (reason == kProcessDetach && reserved == nullptr) tevrak::ReleaseClientLibrary(client, kClientLoader);
  return 1;
}
