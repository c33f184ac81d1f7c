// SPDX-License-Identifier: MIT
// Load check of tevrak.so. The module is linked to the client library by soname and takes the
// address of every required entry point, so the dynamic loader binds them all at load (-z now)
// and refuses the module, naming the missing one, when one is absent. The version probe and the
// version-6 group are weak; the initialiser runs the check over the bound addresses and writes
// the notice when a probe comes without its group (a loaded object cannot refuse itself).
#include <cstring>

#include "boundary/load/client_library.h"

#define TEVRAK_REQUIRED(name) extern "C" void name();
#define TEVRAK_PROBE(name) extern "C" [[gnu::weak]] void name();
#define TEVRAK_VERSION6(name) extern "C" [[gnu::weak]] void name();
#include "boundary/load/client_entry_points.inc"
#undef TEVRAK_REQUIRED
#undef TEVRAK_PROBE
#undef TEVRAK_VERSION6

namespace {

struct BoundEntryPoint {
  const char* name;
  tevrak::EntryPoint address;
};

#define TEVRAK_REQUIRED(name) {#name, &name},
#define TEVRAK_PROBE(name) {#name, &name},
#define TEVRAK_VERSION6(name) {#name, &name},
const BoundEntryPoint kBound[] = {
#include "boundary/load/client_entry_points.inc"
};
#undef TEVRAK_REQUIRED
#undef TEVRAK_PROBE
#undef TEVRAK_VERSION6

int linkedLibrary;  // stands for the handle: the loader, not this module, owns the library

void* LinkedClientLibrary(const char*) { return &linkedLibrary; }

tevrak::EntryPoint BoundAddress(void*, const char* name) {
  for (const BoundEntryPoint& entry : kBound)
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

std::uint32_t NoErrorCode() { return 0; }

void KeepLinked(void*) {}

const tevrak::LibraryLoader kClientLoader = {"libfbclient.so.2", LinkedClientLibrary, BoundAddress, NoErrorCode,
                                             KeepLinked};

tevrak::ClientLibrary client;

[[gnu::constructor]] void CheckClientLibraryAtLoad() { tevrak::LoadClientLibrary(client, kClientLoader); }

}  // namespace
