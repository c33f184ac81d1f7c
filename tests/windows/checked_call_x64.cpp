// SPDX-License-Identifier: MIT
// The 64-bit convention has a single form and the compiler keeps it: call through a pointer of
// the matching type and report nothing broken.
#include "checked_call.h"

extern "C" unsigned CheckedCall(void* function, const void* const* arguments, int count, std::intptr_t* result) {
  using P = const void*;
  switch (count) {
    case 0:
      *result = reinterpret_cast<std::intptr_t (*)()>(function)();
      break;
    case 1:
      *result = reinterpret_cast<std::intptr_t (*)(P)>(function)(arguments[0]);
      break;
    case 2:
      *result = reinterpret_cast<std::intptr_t (*)(P, P)>(function)(arguments[0], arguments[1]);
      break;
    default:
      *result = reinterpret_cast<std::intptr_t (*)(P, P, P)>(function)(arguments[0], arguments[1], arguments[2]);
  }
  return 0;
}
