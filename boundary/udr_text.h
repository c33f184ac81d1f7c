// Text arguments of the UDR routines: a VARCHAR carries a length and may hold NUL bytes, while
// the legacy functions see the same value as a C string that ends at its first NUL. The UDR
// routines read text the way the legacy ones do, so both answer alike.
#pragma once

#include <cstring>
#include <string_view>

namespace tevrak::udr {

// The largest VARCHAR the engine has, in bytes: a text field of a routine's message takes
// whatever size a declaration gives the argument, and the engine converts to and from it.
inline constexpr unsigned kLongestText = 32765;

template <unsigned N>
std::string_view TextUpToNul(const ::Firebird::FbVarChar<N>& text) noexcept {
  const std::size_t length = text.length < N ? text.length : N;
  const void* nul = std::memchr(text.str, '\0', length);
  return {text.str, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.str) : length};
}

template <unsigned N>
void SetText(::Firebird::FbVarChar<N>& field, std::string_view text) noexcept {
  const std::size_t length = text.size() < N ? text.size() : N;
  std::memcpy(field.str, text.data(), length);
  field.length = static_cast<ISC_USHORT>(length);
}

}  // namespace tevrak::udr
