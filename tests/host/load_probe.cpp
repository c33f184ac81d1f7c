// SPDX-License-Identifier: MIT
// tevrak_load_probe MODULE: dlopens the module as the server does and prints "loaded", or
// "refused: " and the loader's message.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::printf("refused: %s\n", dlerror());
    return 0;
  }
  std::printf("loaded\n");
  dlclose(module);
  return 0;
}
