// SPDX-License-Identifier: MIT
// A stand-in for the server's ib_util.dll: ib_util_malloc hands out blocks and counts them, so
// the tests can see how many blocks the module asked for.
#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> blocks = 0;
}

extern "C" void* ib_util_malloc(long size) {
  ++blocks;
  return std::malloc(static_cast<std::size_t>(size > 0 ? size : 1));
}

extern "C" long ib_util_blocks() { return blocks; }
