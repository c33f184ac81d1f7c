// SPDX-License-Identifier: MIT
// What every UDR routine of the module shares: the engine's C++ wrapper with the throwing
// status type. The engine's dispatcher turns an escaping exception into an error status, so no
// C++ exception ever crosses into the server.
#pragma once

#include <firebird/Interface.h>
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>
