// What a row's body is, and the compile-time checks that hold it to its row (row_checks.inc,
// generated from exports.table, included by both modules): a body takes std::int32_t for each
// INTEGER argument and std::string_view or const char* for each VARCHAR, and returns
// std::int32_t for an INTEGER result or a text AsText shows for a VARCHAR. A body that
// disagrees fails the build with a message that starts "exports.table:LINE NAME".
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tevrak {

template <typename Body>
struct BodyOf;
template <typename R, typename... P>
struct BodyOf<R (*)(P...)> {
  using Result = R;
  template <std::size_t I>
  using Parameter = std::tuple_element_t<I, std::tuple<P...>>;
  static constexpr std::size_t kArity = sizeof...(P);
  static constexpr bool kTextArgument = (... || !std::is_same_v<P, std::int32_t>);
};
template <typename R, typename... P>
struct BodyOf<R (*)(P...) noexcept> : BodyOf<R (*)(P...)> {};

template <auto Body>
using BodyOfFunction = BodyOf<std::remove_cv_t<decltype(Body)>>;

namespace row {

template <auto Body>
inline constexpr std::size_t kArity = BodyOfFunction<Body>::kArity;

template <typename P>
inline constexpr bool kTakesINTEGER = std::is_same_v<P, std::int32_t>;
template <typename P>
inline constexpr bool kTakesVARCHAR = std::is_same_v<P, std::string_view> || std::is_same_v<P, const char*>;

template <typename R>
inline constexpr bool kReturnsINTEGER = std::is_same_v<R, std::int32_t>;
template <typename R>
inline constexpr bool kReturnsVARCHAR = requires(const R& r) {
  r.View();
}
|| std::convertible_to<R, std::string_view>;

// Whether parameter I of Body fits; a parameter past the body's own count is the arity's fault.
template <auto Body, std::size_t I, template <typename> typename Fits>
constexpr bool ParameterFits() {
  if constexpr (I < kArity<Body>) {
    return Fits<typename BodyOfFunction<Body>::template Parameter<I>>::value;
  } else {
    return true;
  }
}
template <typename P>
struct FitsINTEGER : std::bool_constant<kTakesINTEGER<P>> {};
template <typename P>
struct FitsVARCHAR : std::bool_constant<kTakesVARCHAR<P>> {};

}  // namespace row
}  // namespace tevrak

// The count the body takes, spelled out in the message for any count up to the server's 15.
#define TEVRAK_ROW_ARITY_IS(where, body, declared, n)               \
  static_assert(::tevrak::row::kArity<&body> != n || n == declared, \
                where ": the body takes " #n " arguments, the row declares " #declared);
// clang-format off
#define TEVRAK_ROW_ARITY(where, body, declared) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 0) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 1) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 2) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 3) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 4) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 5) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 6) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 7) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 8) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 9) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 10) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 11) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 12) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 13) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 14) \
  TEVRAK_ROW_ARITY_IS(where, body, declared, 15) \
  static_assert(::tevrak::row::kArity<&body> <= 15 || declared > 15, \
                where ": the body takes more than 15 arguments, the row declares " #declared);
// clang-format on

#define TEVRAK_ROW_TAKES_INTEGER "std::int32_t"
#define TEVRAK_ROW_TAKES_VARCHAR "std::string_view or const char*"
#define TEVRAK_ROW_RETURNS_INTEGER "std::int32_t"
#define TEVRAK_ROW_RETURNS_VARCHAR "a text: std::string_view, or a value with View()"

#define TEVRAK_ROW_ARGUMENT(where, body, position, type, name)                                                       \
  static_assert(::tevrak::row::ParameterFits<&body, position - 1, ::tevrak::row::Fits##type>(),                      \
                where ": argument " #position " (" name ") is " #type ", so the body takes " TEVRAK_ROW_TAKES_##type \
                " there");

#define TEVRAK_ROW_RESULT(where, body, type)                                                     \
  static_assert(::tevrak::row::kReturns##type<typename ::tevrak::BodyOfFunction<&body>::Result>, \
                where ": the row returns " #type ", so the body returns " TEVRAK_ROW_RETURNS_##type);
