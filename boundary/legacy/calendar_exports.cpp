// The six calendar exports: each unpacks its date, applies one Cal operation, packs the result.
#include "calendar/cal.h"
#include "boundary/legacy/contract.h"
#include "tevrak_exports.h"

using tevrak::ReadInteger;

// A null address reaches Cal as the integer 0 instead of being dereferenced, and the two dates
// keep the caller's order.
std::int32_t DayOfTwo(const std::int32_t* first, const std::int32_t* second) noexcept {
  return Cal::DaysBetween(ReadInteger(first), ReadInteger(second));
}

std::int32_t WeekOfyear(const std::int32_t* date) noexcept { return Cal::WeekOfYear(ReadInteger(date)); }

// The count goes on with its sign unchanged, so the meaning of a negative one rests with
// Cal::SubtractDays.
std::int32_t DecDay(const std::int32_t* date, const std::int32_t* days) noexcept {
  return Cal::SubtractDays(ReadInteger(date), ReadInteger(days));
}

std::int32_t IncDay(const std::int32_t* date, const std::int32_t* days) noexcept {
  return Cal::AddDays(ReadInteger(date), ReadInteger(days));
}

// A null count becomes 0 months, passed to Cal like any other count.
std::int32_t DecMonth(const std::int32_t* date, const std::int32_t* months) noexcept {
  return Cal::SubtractMonths(ReadInteger(date), ReadInteger(months));
}

std::int32_t IncMonth(const std::int32_t* date, const std::int32_t* months) noexcept {
  return Cal::AddMonths(ReadInteger(date), ReadInteger(months));
}
