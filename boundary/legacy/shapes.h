// SPDX-License-Identifier: MIT
// The legacy exports, one generic form per result kind, each instantiated by a row of
// exports.table (see legacy_exports.inc). Every argument arrives by address; a null address (an
// argument declared with the NULL keyword, given SQL NULL) reads as 0 or as the empty string.
// No export writes or keeps an argument, and none lets an exception out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "boundary/functions.h"
#include "boundary/legacy/contract.h"
#include "boundary/legacy/host_allocator.h"

namespace tevrak::legacy {

// A text argument as the body takes it: a NUL-terminated string or its bytes before the NUL.
struct Text {
  const char* bytes;

  operator const char*() const noexcept { return bytes; }
  operator std::string_view() const noexcept { return bytes; }
};

constexpr std::int32_t Read(const std::int32_t* argument) noexcept { return ReadInteger(argument); }
constexpr Text Read(const char* argument) noexcept { return {ReadText(argument)}; }

template <auto Body, typename... Arguments>
std::int32_t IntegerResult(Arguments... arguments) noexcept {
  return Body(Read(arguments)...);
}

// The text in a block of the server's heap, which the server frees (FREE_IT); null (SQL NULL)
// when the server gives no block.
template <auto Body, typename... Arguments>
char* AllocatedResult(Arguments... arguments) noexcept {
  const auto result = Body(Read(arguments)...);
  return CopyToHostBlock(AsText(result), ib_util_malloc);
}

// The text and a NUL written into the server's buffer, which is declared as large as the
// first argument, and so as large as any result; a null buffer has nowhere to take the result:
// SQL NULL, nothing written.
template <auto Body, typename... Arguments>
char* BufferResult(char* buffer, Arguments... arguments) noexcept {
  if (!buffer) return nullptr;
  const auto result = Body(Read(arguments)...);
  const std::string_view text = AsText(result);
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

}  // namespace tevrak::legacy
