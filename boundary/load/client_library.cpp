// SPDX-License-Identifier: MIT
#include "boundary/load/client_library.h"

#include <cstdio>
#include <utility>

#include "platform/notice.h"

namespace tevrak {
namespace {

// The raise functions record an address inside the call that raised: the point of failure.
#define TEVRAK_CALL_SITE (reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1)

// Must stay out of line: inlined, the return address would belong to the caller's own caller. The
// 1 taken off matters because a call that never returns may end its function, leaving the return
// address past it.
[[noreturn, gnu::noinline]] void RaiseClientError(std::string message) {
  throw EIBClientError{std::move(message), TEVRAK_CALL_SITE};
}

[[noreturn, gnu::noinline]] void RaiseOSError(std::uint32_t code) { throw OSError{code, TEVRAK_CALL_SITE}; }

// Substitute k stands for the probe (k = 0) or version-6 operation k - 1 of a version-5 client.
constexpr const char* SubstitutedName(std::size_t k) {
  return k == 0 ? kVersionProbeName : kVersion6ClientNames[k - 1];
}

// An EntryPoint takes no arguments, so each name needs a function of its own, with k fixed at
// compile time.
template <std::size_t k>
void Substitute() {
  RaiseClientError(Version6FunctionMessage(SubstitutedName(k)));
}

template <std::size_t... k>
constexpr std::array<EntryPoint, sizeof...(k)> MakeSubstitutes(std::index_sequence<k...>) {
  return {&Substitute<k>...};
}

constexpr auto kSubstitutes = MakeSubstitutes(std::make_index_sequence<kVersion6ClientNames.size() + 1>());

EntryPoint ResolveRequired(const LibraryLoader& loader, void* library, const char* name) {
  EntryPoint entry = loader.resolve(library, name);
  // The error code is read before any other loader call can replace it.
  if (entry == nullptr) RaiseOSError(loader.lastError());
  return entry;
}

}  // namespace

std::string Version6FunctionMessage(const char* name) {
  return std::string(name) + " is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality";
}

void ClientLibraryCheck(ClientLibrary& client, const LibraryLoader& loader) {
  if (client.handle != nullptr) return;
  void* library = loader.open(loader.fileName);
  if (library == nullptr) RaiseClientError(kClientLibraryNotFound);
  // Recorded before the first lookup that can throw, so that ReleaseClientLibrary finds the
  // library after a failure.
  client.handle = library;
  for (std::size_t i = 0; i < kRequiredClientNames.size(); ++i)
    client.required[i] = ResolveRequired(loader, library, kRequiredClientNames[i]);

  // Resolved directly, not through ResolveRequired, because a missing probe selects version 5
  // instead of failing.
  client.probe = loader.resolve(library, kVersionProbeName);
  if (client.probe != nullptr) {
    for (std::size_t i = 0; i < kVersion6ClientNames.size(); ++i)
      client.version6[i] = ResolveRequired(loader, library, kVersion6ClientNames[i]);
    client.version = 6;
  } else {
    client.probe = kSubstitutes[0];
    // Slot 0 belongs to the probe, hence the shift: version6[0] gets kSubstitutes[1], which names
    // kVersion6ClientNames[0].
    for (std::size_t i = 0; i < kVersion6ClientNames.size(); ++i) client.version6[i] = kSubstitutes[i + 1];
    client.version = 5;
  }
}

void ReleaseClientLibrary(ClientLibrary& client, const LibraryLoader& loader) noexcept {
  // The handle is taken out before the reset clears it, and the entry points are dropped before
  // the library they point into is released.
  void* library = std::exchange(client.handle, nullptr);
  client = ClientLibrary{};
  if (library != nullptr) loader.release(library);
}

std::string RefusalNotice(std::uint32_t address) {
  // The text needs 30 bytes: 21 for the words, 8 digits and the NUL.
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error 217 at %08X", static_cast<unsigned>(address));
  return text;
}

bool LoadClientLibrary(ClientLibrary& client, const LibraryLoader& loader) noexcept {
  std::uintptr_t failedAt = 0;
  try {
    ClientLibraryCheck(client, loader);
    return true;
  } catch (const EIBClientError& error) {
    failedAt = error.address;
  } catch (const OSError& error) {
    failedAt = error.address;
  } catch (...) {
    // Other exceptions, such as a failed allocation, carry no address, so this function's own is
    // reported.
    failedAt = reinterpret_cast<std::uintptr_t>(&LoadClientLibrary);
  }
  ReleaseClientLibrary(client, loader);
  try {
    platform::ReportRefusedLoad(RefusalNotice(platform::NoticeAddress(failedAt)).c_str());
  } catch (...) {
    // Out of memory for the notice: the load is refused all the same.
  }
  return false;
}

}  // namespace tevrak
