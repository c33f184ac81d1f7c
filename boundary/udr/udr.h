// What every UDR routine of the module shares: the engine's C++ wrapper with the throwing
// status type, and the rule that a routine answers NULL, without running, when any argument is
// NULL. The engine's dispatcher turns an escaping exception into an error status, so no C++
// exception ever crosses into the server.
#pragma once

#include <firebird/Interface.h>
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

// One integer in, one integer out: result = operation(value).
#define TEVRAK_UDR_UNARY(name, operation)                   \
  FB_UDR_BEGIN_FUNCTION(name)                               \
  FB_UDR_MESSAGE(InMessage, (FB_INTEGER, value));           \
  FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));         \
  FB_UDR_EXECUTE_FUNCTION {                                 \
    out->resultNull = in->valueNull ? FB_TRUE : FB_FALSE;   \
    out->result = in->valueNull ? 0 : operation(in->value); \
  }                                                         \
  FB_UDR_END_FUNCTION

// Two integers in, one integer out: result = operation(first, second).
#define TEVRAK_UDR_BINARY(name, operation)                            \
  FB_UDR_BEGIN_FUNCTION(name)                                         \
  FB_UDR_MESSAGE(InMessage, (FB_INTEGER, first)(FB_INTEGER, second)); \
  FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));                   \
  FB_UDR_EXECUTE_FUNCTION {                                           \
    const bool null = in->firstNull || in->secondNull;                \
    out->resultNull = null ? FB_TRUE : FB_FALSE;                      \
    out->result = null ? 0 : operation(in->first, in->second);        \
  }                                                                   \
  FB_UDR_END_FUNCTION

// No argument, one integer out, never NULL.
#define TEVRAK_UDR_NULLARY(name, operation)         \
  FB_UDR_BEGIN_FUNCTION(name)                       \
  FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result)); \
  FB_UDR_EXECUTE_FUNCTION {                         \
    out->resultNull = FB_FALSE;                     \
    out->result = operation();                      \
  }                                                 \
  FB_UDR_END_FUNCTION
