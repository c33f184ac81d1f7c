// SPDX-License-Identifier: MIT
#include "platform/library.h"

#include <dlfcn.h>

namespace tevrak::platform {

void* OpenLibrary(const char* fileName) noexcept { return dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

EntryPoint FindEntryPoint(void* library, const char* name) noexcept {
  return reinterpret_cast<EntryPoint>(dlsym(library, name));
}

// The dynamic loader reports its failures as text (dlerror), not as a number.
std::uint32_t LastLibraryError() noexcept { return 0; }

void CloseLibrary(void* library) noexcept { dlclose(library); }

}  // namespace tevrak::platform
