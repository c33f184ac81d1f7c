// SPDX-License-Identifier: MIT
// Calls an export the way the server does and reports what the call broke of the convention.
#pragma once

#include <cstdint>

inline constexpr unsigned kStackPointerMoved = 1;

// `result` takes the whole result register; integer results are its low 32 bits.
extern "C" unsigned CheckedCall(void* function, const void* const* arguments, int count, std::intptr_t* result);
