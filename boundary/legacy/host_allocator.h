// SPDX-License-Identifier: MIT
// The server's allocator, from its support library (libib_util.so, ib_util.dll), linked by
// name: a block that the server frees once it has read a FREE_IT result. The module never
// defines a function of this name, so the block always comes from the server's own heap.
#pragma once

extern "C" void* ib_util_malloc(long size);
