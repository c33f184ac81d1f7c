// SPDX-License-Identifier: MIT
// The load-time check of the database client library. The library is loaded and each entry
// point resolved by name; none of them is ever called by an export. A client without the
// version probe counts as version 5: the probe and the version-6 group are then bound to
// substitutes that raise EIBClientError when called.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tevrak {

#define TEVRAK_REQUIRED(name) #name,
#define TEVRAK_PROBE(name)
#define TEVRAK_VERSION6(name)
inline constexpr std::array kRequiredClientNames{
#include "boundary/load/client_entry_points.inc"
};
#undef TEVRAK_REQUIRED
#undef TEVRAK_PROBE
#undef TEVRAK_VERSION6

#define TEVRAK_REQUIRED(name)
#define TEVRAK_PROBE(name)
#define TEVRAK_VERSION6(name) #name,
inline constexpr std::array kVersion6ClientNames{
#include "boundary/load/client_entry_points.inc"
};
#undef TEVRAK_REQUIRED
#undef TEVRAK_PROBE
#undef TEVRAK_VERSION6

inline constexpr const char* kVersionProbeName = "isc_rollback_retaining";

inline constexpr const char* kClientLibraryNotFound =
    "InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality";

using EntryPoint = void (*)();

// The client library is absent, or a substitute of a version-6 operation was called.
struct EIBClientError {
  std::string message;
  std::uintptr_t address;  // where it was raised
};

// An entry point did not resolve; code is the platform's error code for the failed lookup.
struct OSError {
  std::uint32_t code;
  std::uintptr_t address;
};

// The platform's library calls, and the client library's file name on this platform.
struct LibraryLoader {
  const char* fileName;
  void* (*open)(const char* fileName);
  EntryPoint (*resolve)(void* library, const char* name);
  std::uint32_t (*lastError)();
  void (*release)(void* library);
};

struct ClientLibrary {
  void* handle = nullptr;
  int version = 0;  // 5 or 6 once the check has passed
  std::array<EntryPoint, kRequiredClientNames.size()> required{};
  EntryPoint probe = nullptr;
  std::array<EntryPoint, kVersion6ClientNames.size()> version6{};
};

// "%s is an InterBase 6 function. ..." for the operation's name.
std::string Version6FunctionMessage(const char* name);

// Passes at once when the library is already loaded; otherwise loads and resolves, raising
// EIBClientError or OSError. A library loaded before a failure stays recorded for the release.
void ClientLibraryCheck(ClientLibrary& client, const LibraryLoader& loader);

// Releases the library if one is recorded and records none, so a load is released once.
void ReleaseClientLibrary(ClientLibrary& client, const LibraryLoader& loader) noexcept;

// "Runtime error 217 at " and the address as eight upper-case hexadecimal digits.
std::string RefusalNotice(std::uint32_t address);

// The whole load step: the check, and on failure the release and the notice. False refuses.
bool LoadClientLibrary(ClientLibrary& client, const LibraryLoader& loader) noexcept;

}  // namespace tevrak
