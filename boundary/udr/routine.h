// The UDR routines, one generic form per signature shape, each instantiated by a row of
// exports.table (see udr_functions.inc). A routine answers NULL, without running its body, when
// any argument is NULL.
//
// A routine of integers alone gives the engine its message format, so the engine converts to it
// any declaration of integers (SMALLINT, INTEGER, BIGINT) of the row's count; it refuses others.
// A routine with a text argument works on the messages of its declared format (see udr_text.h)
// and refuses any other declaration than VARCHAR for text and INTEGER for integers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "boundary/functions.h"
#include "boundary/row_check.h"
#include "boundary/udr/udr.h"
#include "boundary/udr/udr_text.h"

namespace tevrak::udr {

template <typename Parameter>
constexpr unsigned kSqlType = std::is_same_v<Parameter, std::int32_t> ? SQL_LONG : SQL_VARYING;

// An argument of the declared message in the form the body's parameter takes. A const char*
// is a NUL-terminated copy that lives for the call: should it find no memory, the engine's
// dispatcher reports that as the statement's error, before the body runs.
template <typename Parameter>
struct Delivered;
template <>
struct Delivered<std::int32_t> {
  std::int32_t value;
  Delivered(const unsigned char* message, const Field& field) noexcept : value(ReadInteger(message, field)) {}
  std::int32_t get() const noexcept { return value; }
};
template <>
struct Delivered<std::string_view> {
  std::string_view value;
  Delivered(const unsigned char* message, const Field& field) noexcept : value(ReadText(message, field)) {}
  std::string_view get() const noexcept { return value; }
};
template <>
struct Delivered<const char*> {
  std::string value;
  Delivered(const unsigned char* message, const Field& field) : value(ReadText(message, field)) {}
  const char* get() const noexcept { return value.c_str(); }
};

// The integer arguments of a routine without text, in a message of the routine's own format:
// the engine lays out N INTEGERs as N of these, each value aligned to 4 and its NULL flag after
// it. Setup first refuses a declaration of another count, or with an argument that is not an
// integer, in the row's wording.
struct IntegerField {
  ISC_LONG value;
  ISC_SHORT null;
};
static_assert(sizeof(IntegerField) == 8 && offsetof(IntegerField, null) == 4);

template <typename Row, std::size_t N>
struct IntegerArguments {
  struct Message {
    using Type = std::array<IntegerField, N>;
    static void setup(FB_UDR_STATUS_TYPE* status, ::Firebird::IMetadataBuilder* builder) {
      AcceptDeclared(status, builder, N, DeclaredKind::kInteger, Row::kDeclaration);
      for (unsigned i = 0; i < N; ++i) {
        builder->setType(status, i, SQL_LONG);
        builder->setLength(status, i, sizeof(ISC_LONG));
        builder->setScale(status, i, 0);
      }
    }
  };
  static bool AnyNull(const typename Message::Type* in) noexcept {
    if constexpr (N != 0) {  // an empty message may come as a null address
      for (const IntegerField& field : *in)
        if (field.null != 0) return true;
    }
    return false;
  }
  template <auto Body>
  static auto Call(const typename Message::Type* in) noexcept {
    return [in]<std::size_t... I>(std::index_sequence<I...>) { return Body((*in)[I].value...); }
    (std::make_index_sequence<N>{});
  }
};

template <unsigned TextSize>
struct ResultMessage {
  // Text in character set NONE (0), which the engine converts to whatever character set the
  // declaration has: in a UTF8 database a VARCHAR(10) of the declared set would hold 10 / 4
  // characters.
  FB_UDR_MESSAGE(Message, (FB_INTL_VARCHAR(TextSize, 0), result));
};
template <>
struct ResultMessage<0> {
  FB_UDR_MESSAGE(Message, (FB_INTEGER, result));
};

// The result message, after refusing a declared result of another kind: an integer for an
// integer, a text for a text.
template <typename Row>
struct CheckedResult {
  using Own = typename ResultMessage<Row::kTextSize>::Message;
  struct Message {
    using Type = typename Own::Type;
    static void setup(FB_UDR_STATUS_TYPE* status, ::Firebird::IMetadataBuilder* builder) {
      AcceptDeclared(status, builder, 1, Row::kTextSize == 0 ? DeclaredKind::kInteger : DeclaredKind::kText,
                     Row::kDeclaration);
      Own::setup(status, builder);
    }
  };
};

// Row: a body, the size of its text result (0 for an integer) and the declaration's wording.
template <typename Row>
class OwnFormatRoutine : public ::Firebird::Udr::Function<OwnFormatRoutine<Row>, FB_UDR_STATUS_TYPE> {
  using Body = BodyOf<std::remove_cv_t<decltype(Row::kBody)>>;
  using Arguments = IntegerArguments<Row, Body::kArity>;

 public:
  using InMessage = typename Arguments::Message;
  using OutMessage = typename CheckedResult<Row>::Message;

  OwnFormatRoutine(FB_UDR_STATUS_TYPE*, ::Firebird::IExternalContext*, ::Firebird::IRoutineMetadata*) noexcept {}

  void execute(FB_UDR_STATUS_TYPE*, ::Firebird::IExternalContext*, void* inMessage, void* outMessage) {
    const auto* in = static_cast<const typename InMessage::Type*>(inMessage);
    auto* out = static_cast<typename OutMessage::Type*>(outMessage);
    const bool null = Arguments::AnyNull(in);
    out->resultNull = null ? FB_TRUE : FB_FALSE;
    if constexpr (Row::kTextSize == 0) {
      out->result = null ? 0 : Arguments::template Call<Row::kBody>(in);
    } else if (null) {
      SetText(out->result, {});
    } else {
      const auto result = Arguments::template Call<Row::kBody>(in);
      SetText(out->result, AsText(result));
    }
  }
};

template <typename Row>
class DeclaredFormatRoutine : public ::Firebird::Udr::Function<DeclaredFormatRoutine<Row>, FB_UDR_STATUS_TYPE> {
  using Body = BodyOf<std::remove_cv_t<decltype(Row::kBody)>>;
  static constexpr std::size_t kArity = Body::kArity;
  static constexpr bool kIntegerResult = std::is_same_v<typename Body::Result, std::int32_t>;

  template <std::size_t... I>
  static constexpr Signature<kArity> SignatureOf(std::index_sequence<I...>) {
    return {{kSqlType<typename Body::template Parameter<I>>...},
            kIntegerResult ? unsigned{SQL_LONG} : unsigned{SQL_VARYING},
            Row::kDeclaration};
  }

  // Writes the body's result. The arguments live until it is written: a text result may view the
  // NUL-terminated copy of a const char* argument.
  template <std::size_t... I>
  void Answer(FB_UDR_STATUS_TYPE* status, const unsigned char* in, unsigned char* out,
              std::index_sequence<I...>) const {
    const std::tuple<Delivered<typename Body::template Parameter<I>>...> arguments(
        Delivered<typename Body::template Parameter<I>>(in, fields.arguments[I])...);
    const auto result = Row::kBody(std::get<I>(arguments).get()...);
    if constexpr (kIntegerResult) {
      WriteInteger(out, fields.result, result);
    } else {
      WriteText(status, out, fields.result, AsText(result));
    }
  }

 public:
  DeclaredFormatRoutine(FB_UDR_STATUS_TYPE* status, ::Firebird::IExternalContext*,
                        ::Firebird::IRoutineMetadata* metadata)
      : fields(DeclaredFields(status, metadata, SignatureOf(std::make_index_sequence<kArity>{}))) {}

  void execute(FB_UDR_STATUS_TYPE* status, ::Firebird::IExternalContext*, void* inMessage, void* outMessage) {
    const auto* in = static_cast<const unsigned char*>(inMessage);
    auto* out = static_cast<unsigned char*>(outMessage);
    const bool null = AnyArgumentNull(in, fields);
    SetNull(out, fields.result, null);
    if (!null) {
      Answer(status, in, out, std::make_index_sequence<kArity>{});
    } else if constexpr (kIntegerResult) {
      WriteInteger(out, fields.result, 0);
    } else {
      WriteText(status, out, fields.result, {});
    }
  }

  Fields<kArity> fields;
};

template <typename Row>
using Routine = std::conditional_t<BodyOf<std::remove_cv_t<decltype(Row::kBody)>>::kTextArgument,
                                   DeclaredFormatRoutine<Row>, OwnFormatRoutine<Row>>;

}  // namespace tevrak::udr

// Registers `body` with the engine as the function `name`: the engine finds it by
// 'tevrak_udr!name'. textSize is the size of a text result in a routine of integers alone.
#define TEVRAK_UDR_FUNCTION(name, body, textSize, declaration)                                                      \
  namespace {                                                                                                       \
  struct name##Row {                                                                                                \
    static constexpr auto kBody = &body;                                                                            \
    static constexpr unsigned kTextSize = textSize;                                                                 \
    static constexpr const char* kDeclaration = declaration;                                                        \
  };                                                                                                                \
  ::Firebird::Udr::FunctionFactoryImpl<::tevrak::udr::Routine<name##Row>, FB_UDR_STATUS_TYPE> name##Factory(#name); \
  }
