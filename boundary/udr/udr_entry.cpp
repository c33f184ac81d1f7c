// SPDX-License-Identifier: MIT
// The module's one export, firebird_udr_plugin: the engine calls it once after loading the
// module and receives every function that the other sources of the module registered.
#include "boundary/udr/udr.h"

FB_UDR_IMPLEMENT_ENTRY_POINT
