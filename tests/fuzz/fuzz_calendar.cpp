// SPDX-License-Identifier: MIT
// The six calendar exports on any two integers, each also at a null address (read as 0): they
// must not crash or overflow, must leave their arguments as they were, must agree with the
// step-by-step walks where those are quick, and DayOfTwo must be antisymmetric.
#include "calendar_oracle.h"
#include "fuzz_input.h"
#include "tevrak_exports.h"

namespace {

bool Quick(std::int32_t date) { return date / 10000 >= -3000 && date / 10000 <= 3000; }
bool QuickCount(std::int32_t count) { return count >= -5000 && count <= 5000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrak::fuzz::Input input(data, size);
  std::int32_t a = input.Int32(), b = input.Int32();
  const std::int32_t givenA = a, givenB = b;
  const std::uint8_t nulls = input.Byte();
  const std::int32_t* first = nulls & 1 ? nullptr : &a;
  const std::int32_t* second = nulls & 2 ? nullptr : &b;
  const std::int32_t x = first ? a : 0, y = second ? b : 0;

  const std::int32_t results[] = {IncMonth(first, second), DecMonth(first, second), IncDay(first, second),
                                  DecDay(first, second)};
  const std::int32_t week = WeekOfyear(first);
  const std::int32_t days = DayOfTwo(first, second);
  FUZZ_CHECK(static_cast<std::uint32_t>(DayOfTwo(second, first)) == 0u - static_cast<std::uint32_t>(days));
  FUZZ_CHECK(a == givenA && b == givenB);

  using oracle::Shift;
  if (Quick(x) && QuickCount(y)) {
    FUZZ_CHECK(results[0] == oracle::Apply(Shift::MonthsForward, x, y));
    FUZZ_CHECK(results[1] == oracle::Apply(Shift::MonthsBack, x, y));
    FUZZ_CHECK(results[2] == oracle::Apply(Shift::DaysForward, x, y));
    FUZZ_CHECK(results[3] == oracle::Apply(Shift::DaysBack, x, y));
  }
  if (Quick(x)) FUZZ_CHECK(week == oracle::WeekOfYear(x));
  if (Quick(x) && Quick(y)) {
    FUZZ_CHECK(days == oracle::DayOffset(oracle::Widen(Cal::UnpackDate(x)), oracle::Widen(Cal::UnpackDate(y))));
  }
  return 0;
}
