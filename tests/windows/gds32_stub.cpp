// SPDX-License-Identifier: MIT
// A stand-in client library: every entry point of the list, none of them ever meant to run. Which
// of them a build exports is up to its .def, so that one source makes every variant. Loading and
// unloading are reported to the test program through its export TevrakTestClientEvent.
#include <windows.h>

#define TEVRAK_REQUIRED(name) \
  extern "C" int name() { return 0; }
#define TEVRAK_PROBE(name) TEVRAK_REQUIRED(name)
#define TEVRAK_VERSION6(name) TEVRAK_REQUIRED(name)
#include "boundary/load/client_entry_points.inc"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using Event = void (*)(int attached);
  auto report = reinterpret_cast<Event>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(nullptr), "TevrakTestClientEvent")));
  if (report != nullptr && reason == DLL_PROCESS_ATTACH) report(1);
  if (report != nullptr && reason == DLL_PROCESS_DETACH) report(0);
  return TRUE;
}
