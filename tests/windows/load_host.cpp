// SPDX-License-Identifier: MIT
// tevrak_load_host VARIANT ROUNDS: loads Tevrak.dll by name ROUNDS times, as a server does,
// with the client library of bin/gds32/VARIANT/ first in the library search, unloading it after
// each load that succeeds. Reports every step, and every load and release of the client
// library, as one line on standard output, written at once so that the test sees them in order.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Report(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

// Called by the stand-in gds32.dll from its entry routine.
extern "C" __declspec(dllexport) void TevrakTestClientEvent(int attached) {
  Report(attached ? "client loaded" : "client released");
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const auto folder = std::filesystem::path(self).parent_path() / "gds32" / argv[1];
  std::filesystem::create_directories(folder);
  SetDllDirectoryA(folder.string().c_str());

  for (int round = std::atoi(argv[2]); round > 0; --round) {
    HMODULE module = LoadLibraryA("Tevrak.dll");
    if (module == nullptr) {
      Report("refused " + std::to_string(GetLastError()));
      continue;
    }
    Report("loaded");
    FreeLibrary(module);
    Report(GetModuleHandleA("Tevrak.dll") == nullptr ? "unloaded" : "still loaded");
  }
  return 0;
}
