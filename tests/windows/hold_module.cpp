// SPDX-License-Identifier: MIT
// tevrak_hold_module MODULE SERVER_FOLDER: loads the module as a running server holds it, with
// the server's ib_util.dll and gds32.dll from SERVER_FOLDER, says "held" and waits to be ended.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  SetDllDirectoryA(argv[2]);
  if (LoadLibraryA(argv[1]) == nullptr) {
    std::printf("cannot load %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(INFINITE);
}
