// Text in the UDR routines. A text routine works on the messages of its declared format, so a
// result is a VARCHAR as large as the declaration makes it and the engine converts nothing: its
// cost follows the declared sizes (the engine moves whole buffers on each call). A VARCHAR
// carries a length and may hold NUL bytes, while the legacy functions see the same value as a C
// string that ends at its first NUL; the UDR routines read text the same way, so both answer
// alike.
#pragma once

#include <cstring>
#include <string_view>

#include "boundary/udr/udr.h"

namespace tevrak::udr {

// Where one parameter (or the result) lies in a message of the declared format.
struct Field {
  unsigned offset;
  unsigned nullOffset;
  unsigned capacity;  // bytes of text a VARCHAR holds
};

// A routine of two arguments and a result, each SQL_VARYING or SQL_LONG (without scale).
struct Signature {
  unsigned arguments[2];
  unsigned result;
  const char* declaration;  // the message that refuses any other declaration
};

struct Fields {
  Field arguments[2];
  Field result;
};

// The fields of the routine's declared messages, checked against `signature`.
Fields DeclaredFields(FB_UDR_STATUS_TYPE* status, ::Firebird::IRoutineMetadata* routine, const Signature& signature);

inline bool IsNull(const unsigned char* message, const Field& field) noexcept {
  ISC_SHORT null = 0;
  std::memcpy(&null, message + field.nullOffset, sizeof null);
  return null != 0;
}

inline bool AnyArgumentNull(const unsigned char* message, const Fields& fields) noexcept {
  return IsNull(message, fields.arguments[0]) || IsNull(message, fields.arguments[1]);
}

inline void SetNull(unsigned char* message, const Field& field, bool null) noexcept {
  const ISC_SHORT flag = null ? FB_TRUE : FB_FALSE;
  std::memcpy(message + field.nullOffset, &flag, sizeof flag);
}

inline ISC_LONG ReadInteger(const unsigned char* message, const Field& field) noexcept {
  ISC_LONG value = 0;
  std::memcpy(&value, message + field.offset, sizeof value);
  return value;
}

inline void WriteInteger(unsigned char* message, const Field& field, ISC_LONG value) noexcept {
  std::memcpy(message + field.offset, &value, sizeof value);
}

// The VARCHAR's bytes up to its first NUL.
inline std::string_view ReadText(const unsigned char* message, const Field& field) noexcept {
  ISC_USHORT length = 0;
  std::memcpy(&length, message + field.offset, sizeof length);
  const char* text = reinterpret_cast<const char*>(message + field.offset + sizeof length);
  const std::size_t size = length < field.capacity ? length : field.capacity;
  const void* nul = std::memchr(text, '\0', size);
  return {text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size};
}

// A text longer than the declared result fails the statement with the engine's own string
// truncation error, rather than come back cut short.
void WriteText(FB_UDR_STATUS_TYPE* status, unsigned char* message, const Field& field, std::string_view text);

template <unsigned N>
void SetText(::Firebird::FbVarChar<N>& field, std::string_view text) noexcept {
  const std::size_t length = text.size() < N ? text.size() : N;
  std::memcpy(field.str, text.data(), length);
  field.length = static_cast<ISC_USHORT>(length);
}

}  // namespace tevrak::udr
