/*
 * Turns a routine's declared message formats into byte offsets, and writes VARCHAR results through
 * them. DeclareFields runs when a routine is constructed and fills the Field records that later
 * calls use to find their data, so types are checked once and not on each call. AcceptDeclared
 * checks a builder's fields by kind and keeps nothing. Failures leave as FbException.
 */
#include "boundary/udr/udr_text.h"

namespace tevrak::udr {
namespace {

[[noreturn]] void Refuse(FB_UDR_STATUS_TYPE* status, const char* declaration) {
  // The vector holds the address of the text, not its characters.
  const ISC_STATUS error[] = {isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(declaration),
                              isc_arg_end};
  throw ::Firebird::FbException(status, error);
}

// Takes over the reference that the routine's metadata hands out.
struct Message {
  ::Firebird::IMessageMetadata* metadata;
  // Runs on the throwing paths too, so a refusal leaks no reference. Pass a Message by reference:
  // a copy would release twice.
  ~Message() { metadata->release(); }
};

Field DeclaredField(FB_UDR_STATUS_TYPE* status, const Message& message, unsigned index, unsigned type,
                    const char* declaration) {
  ::Firebird::IMessageMetadata* m = message.metadata;
  // NUMERIC(9,2) also arrives as SQL_LONG, but with scale -2, so the type alone would let it
  // through.
  if (m->getType(status, index) != type || m->getScale(status, index) != 0) Refuse(status, declaration);
  return {m->getOffset(status, index), m->getNullOffset(status, index),
          type == SQL_VARYING ? m->getLength(status, index) : 0};
}

}  // namespace

void DeclareFields(FB_UDR_STATUS_TYPE* status, ::Firebird::IRoutineMetadata* routine, const unsigned* types,
                   std::size_t count, unsigned resultType, const char* declaration, Field* arguments, Field& result) {
  const Message in{routine->getInputMetadata(status)};
  const Message out{routine->getOutputMetadata(status)};
  // Checked before the loop, since `arguments` has room for exactly `count` fields.
  if (in.metadata->getCount(status) != count || out.metadata->getCount(status) != 1) Refuse(status, declaration);
  for (unsigned i = 0; i < count; ++i) arguments[i] = DeclaredField(status, in, i, types[i], declaration);
  result = DeclaredField(status, out, 0, resultType, declaration);
}

void AcceptDeclared(FB_UDR_STATUS_TYPE* status, ::Firebird::IMetadataBuilder* builder, std::size_t count,
                    DeclaredKind kind, const char* declaration) {
  const Message declared{builder->getMetadata(status)};
  ::Firebird::IMessageMetadata* m = declared.metadata;
  if (m->getCount(status) != count) Refuse(status, declaration);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned type = m->getType(status, i);
    const bool integer = (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && m->getScale(status, i) == 0;
    const bool text = type == SQL_VARYING || type == SQL_TEXT;
    if (!(kind == DeclaredKind::kInteger ? integer : text)) Refuse(status, declaration);
  }
}

void WriteText(FB_UDR_STATUS_TYPE* status, unsigned char* message, const Field& field, std::string_view text) {
  // Both sizes are in bytes: a UTF8 VARCHAR(10) holds 40, so 41 bytes throw before anything is
  // written.
  if (text.size() > field.capacity) {
    const ISC_STATUS error[] = {isc_arg_gds, isc_arith_except, isc_arg_gds, isc_string_truncation, isc_arg_end};
    throw ::Firebird::FbException(status, error);
  }
  const auto length = static_cast<ISC_USHORT>(text.size());
  // With offset 4, "abc" puts the length 3 in bytes 4 and 5 and the text from byte 6.
  std::memcpy(message + field.offset, &length, sizeof length);
  if (length != 0)
    std::memcpy(message + field.offset + sizeof length, text.data(), length);  // an empty view may have no data
}

}  // namespace tevrak::udr
