// Text in the UDR routines. A text routine works on the messages of its declared format, so a
// result is a VARCHAR as large as the declaration makes it and the engine converts nothing: its
// cost follows the declared sizes (the engine moves whole buffers on each call). A VARCHAR
// carries a length and may hold NUL bytes, while the legacy functions see the same value as a C
// string that ends at its first NUL; the UDR routines read text the same way, so both answer
// alike.
#pragma once

#include <array>
#include <cstddef>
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

// A routine's declared types: each argument and the result SQL_VARYING or SQL_LONG (without
// scale).
template <std::size_t N>
struct Signature {
  std::array<unsigned, N> arguments;
  unsigned result;
  const char* declaration;  // the message that refuses any other declaration
};

template <std::size_t N>
struct Fields {
  std::array<Field, N> arguments;
  Field result;
};

// Fills `arguments` and `result` with the fields of the routine's declared messages, after
// checking them against the types; refuses, with `declaration`, any other declaration.
void DeclareFields(FB_UDR_STATUS_TYPE* status, ::Firebird::IRoutineMetadata* routine, const unsigned* types,
                   std::size_t count, unsigned resultType, const char* declaration, Field* arguments, Field& result);

// The fields of the routine's declared messages, checked against `signature`.
template <std::size_t N>
Fields<N> DeclaredFields(FB_UDR_STATUS_TYPE* status, ::Firebird::IRoutineMetadata* routine,
                         const Signature<N>& signature) {
  Fields<N> fields{};
  DeclareFields(status, routine, signature.arguments.data(), N, signature.result, signature.declaration,
                fields.arguments.data(), fields.result);
  return fields;
}

// What a declared field of a routine of integers alone may be: an integer of any width without
// scale, which the engine converts to and from INTEGER, or a text.
enum class DeclaredKind { kInteger, kText };

// Refuses, with `declaration`, a declared message of the builder that has another count of
// fields than `count`, or a field of another kind.
void AcceptDeclared(FB_UDR_STATUS_TYPE* status, ::Firebird::IMetadataBuilder* builder, std::size_t count,
                    DeclaredKind kind, const char* declaration);

inline bool IsNull(const unsigned char* message, const Field& field) noexcept {
  ISC_SHORT null = 0;
  std::memcpy(&null, message + field.nullOffset, sizeof null);
  return null != 0;
}

template <std::size_t N>
bool AnyArgumentNull(const unsigned char* message, const Fields<N>& fields) noexcept {
  for (const Field& field : fields.arguments)
    if (IsNull(message, field)) return true;
  return false;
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
  if (length != 0) std::memcpy(field.str, text.data(), length);  // an empty view may have no data
  field.length = static_cast<ISC_USHORT>(length);
}

}  // namespace tevrak::udr
