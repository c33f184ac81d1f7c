// SPDX-License-Identifier: MIT
// The clock and text exports: IntToDateStr on any integer, LeftStr on any bytes and count into a
// buffer of exactly the size the contract asks for (so a byte past it is an ASan report), both
// also at null addresses, and the three clock readings within their ranges.
#include <malloc.h>

#include <algorithm>
#include <memory>

#include "expected.h"
#include "fuzz_input.h"
#include "tevrak_exports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrak::fuzz::Input input(data, size);
  std::int32_t value = input.Int32();
  const std::uint8_t nulls = input.Byte();
  const std::int32_t* number = nulls & 1 ? nullptr : &value;
  const std::int32_t original = value, given = number ? value : 0;

  // One block per call, exactly the text and its NUL, from the server's allocator.
  char* text = IntToDateStr(number);
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(text == tevrak::test::ExpectedDateText(given));
  FUZZ_CHECK(malloc_usable_size(text) == std::strlen(text) + 1);
  std::free(text);

  // The source in a block of its own length, so that reading past its NUL is a report too.
  const std::string bytes = input.Rest();
  const auto source = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(source.get(), bytes.data(), bytes.size());
  source[bytes.size()] = '\0';
  const char* from = nulls & 2 ? nullptr : source.get();
  const std::int32_t* count = nulls & 4 ? nullptr : &value;
  const std::string expected = tevrak::test::ExpectedPrefix(from ? from : "", count ? value : 0);
  const auto buffer = std::make_unique<char[]>(expected.size() + 1);
  if (nulls & 8) {
    FUZZ_CHECK(LeftStr(from, count, nullptr) == nullptr);
  } else {
    FUZZ_CHECK(LeftStr(from, count, buffer.get()) == buffer.get());
    FUZZ_CHECK(buffer.get() == expected);
  }
  FUZZ_CHECK(value == original);

  const std::int32_t date = NowDate(), time = NowTime();
  FUZZ_CHECK(date / 10000 >= 1970 && date % 10000 / 100 >= 1 && date % 10000 / 100 <= 12 && date % 100 >= 1 &&
             date % 100 <= 31);
  FUZZ_CHECK(time >= 0 && time / 10000 <= 23 && time % 10000 / 100 <= 59 && time % 100 <= 59);
  (void)GetTick();
  return 0;
}
