// SPDX-License-Identifier: MIT
// Loading a shared library by name and finding its entry points, through the platform's own
// library search.
#pragma once

#include <cstdint>

namespace tevrak::platform {

using EntryPoint = void (*)();

// Null when the library is absent or its initialisation failed.
void* OpenLibrary(const char* fileName) noexcept;

// Null when the name is not exported; LastLibraryError then says why.
EntryPoint FindEntryPoint(void* library, const char* name) noexcept;

std::uint32_t LastLibraryError() noexcept;

void CloseLibrary(void* library) noexcept;

}  // namespace tevrak::platform
