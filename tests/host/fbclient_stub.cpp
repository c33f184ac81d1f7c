// SPDX-License-Identifier: MIT
// A stand-in libfbclient.so.2: every entry point of the list, none of them ever meant to run.
// Which of them a build exports is up to its version script, so one source makes every variant.
#define TEVRAK_REQUIRED(name) \
  extern "C" [[gnu::visibility("default")]] int name() { return 0; }
#define TEVRAK_PROBE(name) TEVRAK_REQUIRED(name)
#define TEVRAK_VERSION6(name) TEVRAK_REQUIRED(name)
#include "boundary/load/client_entry_points.inc"
