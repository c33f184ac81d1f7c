// SPDX-License-Identifier: MIT
// The clock and text results on their own: clock readings at the edges of a day, tick counts at
// the edges of 32 bits, the dashed-date cuts, the block handed to the server's allocator, and
// the byte-wise prefix as the legacy LeftStr writes it into the server's buffer.
#include "clock_text/clock_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/legacy/shapes.h"

namespace {

// The count goes in by address and the buffer comes first, and the result is the pointer that the
// wrapper returns. The buffer needs room for the bytes copied plus the NUL.
char* LegacyLeftStr(const char* source, std::int32_t count, char* buffer) {
  return tevrak::legacy::BufferResult<tevrak::LeftBytes>(buffer, source, &count);
}

using tevrak::platform::WallClock;

// Both packings put two decimal digits per field below the leading one: 2024, 1, 31 becomes 2024 *
// 10000 + 1 * 100 + 31 = 20240131, and 9:30:15 becomes 93015. Leading zeros vanish in the integer,
// so seven seconds past midnight is just 7.
TEST(ClockReadings, DateAndTimeOfOneReading) {
  struct Case {
    WallClock clock;
    std::int32_t date;
    std::int32_t time;
  };
  // The last two rows sit on either side of the signed 32-bit limit of 2147483647: year 214748
  // packs to 2147481231 and still fits, while 214749-01-01 would be 2147490101 and gives 0.
  const Case cases[] = {
      {{2024, 1, 31, 9, 30, 15, 0}, 20240131, 93015},
      {{2024, 1, 31, 9, 30, 15, 999}, 20240131, 93015},  // milliseconds are cut, not carried
      {{2024, 2, 29, 0, 0, 0, 500}, 20240229, 0},
      {{2024, 2, 29, 23, 59, 59, 999}, 20240229, 235959},
      {{2025, 1, 1, 0, 0, 59, 0}, 20250101, 59},
      {{2025, 1, 1, 0, 1, 0, 0}, 20250101, 100},
      {{2025, 1, 1, 0, 0, 7, 0}, 20250101, 7},
      {{2025, 6, 15, 12, 0, 0, 0}, 20250615, 120000},
      {{2025, 6, 15, 13, 5, 9, 0}, 20250615, 130509},  // the 24-hour clock
      {{1, 1, 1, 0, 0, 0, 0}, 10101, 0},               // "00010101"
      {{9999, 12, 31, 23, 59, 59, 999}, 99991231, 235959},
      {{214748, 12, 31, 0, 0, 0, 0}, 2147481231, 0},
      {{214749, 1, 1, 0, 0, 0, 0}, 0, 0},  // digits past 32 bits read as no number
  };
  for (const Case& c : cases) {
    const std::string reading = std::to_string(c.clock.year) + "-" + std::to_string(c.clock.month) + "-" +
                                std::to_string(c.clock.day) + " " + std::to_string(c.clock.hour) + ":" +
                                std::to_string(c.clock.minute) + ":" + std::to_string(c.clock.second) + "." +
                                std::to_string(c.clock.millisecond);
    EXPECT_EQ(tevrak::PackLocalDate(c.clock), c.date) << reading;
    EXPECT_EQ(tevrak::PackLocalTime(c.clock), c.time) << reading;
  }
}

// The bit pattern is kept rather than clamped, so counts from 2147483648 upward come out negative:
// 4294967295 reads as -1.
TEST(ClockReadings, TickCountKeepsItsLow32BitsAsSigned) {
  struct Case {
    std::uint32_t ticks;
    std::int32_t result;
  };
  // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
  // before the minus is applied.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {2147483647u, 2147483647},
                        {2147483648u, -2147483647 - 1},
                        {4294967295u, -1},
                        {static_cast<std::uint32_t>(4294967296ull + 5), 5}};  // just after the wrap
  for (const Case& c : cases) EXPECT_EQ(tevrak::TickAsInteger(c.ticks), c.result) << c.ticks;
}

// The cut goes by character position, not by calendar: four characters, a dash, two, a dash, and
// up to two more. 2024131 gives "2024", "13" and "1". Both dashes appear even when the digits run
// out.
TEST(DashedDate, CutsTheDecimalText) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  // A minus sign takes up one of the first four characters, so -20240131 splits into "-202", "40"
  // and "13", and its last digit is dropped, as is the 9 of 123456789.
  const Case cases[] = {
      {20240131, "2024-01-31"},
      {99991231, "9999-12-31"},
      {20241300, "2024-13-00"},
      {2024131, "2024-13-1"},
      {20241, "2024-1-"},
      {10101, "1010-1-"},
      {2024, "2024--"},
      {7, "7--"},
      {0, "0--"},
      {-1, "-1--"},
      {-20240131, "-202-40-13"},
      {123456789, "1234-56-78"},
      {2147483647, "2147-48-36"},
      {-2147483647 - 1, "-214-74-83"},
  };
  for (const Case& c : cases) EXPECT_EQ(tevrak::DashedDate(c.value).View(), c.text) << c.value;
}

// A stand-in for the server's allocator that records each request.
struct RecordingAllocator {
  // The allocator is passed as a plain function with no state of its own, so the record has to be
  // static and is shared by the tests of this fixture.
  static inline std::vector<long> sizes;
  static inline std::vector<std::vector<char>> blocks;
  // Each block is eight bytes longer than requested and filled with '#', so a write past the
  // requested size shows up as a changed byte. The vector keeps ownership, and the pointer is good
  // until the next SetUp clears the blocks.
  static void* Allocate(long size) {
    sizes.push_back(size);
    return blocks.emplace_back(static_cast<std::size_t>(size) + 8, '#').data();
  }
  // The size is recorded before the refusal, so a test can tell a refused request from one that
  // was never made.
  static void* Refuse(long size) {
    sizes.push_back(size);
    return nullptr;
  }
};

class HostBlock : public ::testing::Test {
 protected:
  // Static records outlive a test, and the counts checked below hold only if each test starts from
  // empty ones.
  void SetUp() override {
    RecordingAllocator::sizes.clear();
    RecordingAllocator::blocks.clear();
    RecordingAllocator::blocks.reserve(8);
  }
};

TEST_F(HostBlock, OneBlockOfTheTextAndItsNul) {
  // The three values give texts of 10, 3 and 10 characters, so the requests are for 11, 4 and 11
  // bytes.
  for (const std::int32_t value : {20240131, 7, -2147483647 - 1}) {
    const tevrak::DashedText text = tevrak::DashedDate(value);
    char* block = tevrak::CopyToHostBlock(text.View(), RecordingAllocator::Allocate);
    // This has to be an ASSERT, since the lines below read through the pointer.
    ASSERT_EQ(block, RecordingAllocator::blocks.back().data());
    EXPECT_EQ(RecordingAllocator::sizes.back(), static_cast<long>(text.length + 1)) << value;
    EXPECT_EQ(std::string(block), text.View());
    EXPECT_EQ(block[text.length + 1], '#') << "nothing is written past the block";
  }
  EXPECT_EQ(RecordingAllocator::sizes.size(), 3u) << "one request per call";
}

TEST_F(HostBlock, NoBlockGivesNull) {
  EXPECT_EQ(tevrak::CopyToHostBlock("2024-01-31", RecordingAllocator::Refuse), nullptr);
  // Ten characters and the NUL make 11, requested once and not retried.
  EXPECT_EQ(RecordingAllocator::sizes, std::vector<long>{11});
}

TEST(LeftBytes, CopiesAtMostCountBytes) {
  struct Case {
    const char* source;
    std::int32_t count;
    const char* result;
  };
  // The literal with \xB1 is split before the b, because b is a hex digit and would otherwise be
  // taken into the escape.
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 100, "abcdef"},
      {"abcdef", 0, ""},
      {"abcdef", -5, ""},
      {"abcdef", -2147483647 - 1, ""},
      {"", 5, ""},
      {"", 0, ""},
      {"a\xC3\xB1"
       "b",
       2, "a\xC3"},  // bytes, not characters
      {"abcdef", 2147483647, "abcdef"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes untouched bytes recognisable: for "abc" the bytes 0 to 3 are written and
    // byte 4 must still be 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LegacyLeftStr(c.source, c.count, buffer), buffer);
    EXPECT_STREQ(buffer, c.result) << c.source << " " << c.count;
    const std::size_t written = std::strlen(c.result) + 1;
    EXPECT_EQ(buffer[written], 'x') << "only the result and its NUL are written";
  }
}

TEST(LeftBytes, StopsAtAnEmbeddedNul) {
  const char source[] = {'a', 'b', '\0', 'c', 'd', '\0'};
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  LegacyLeftStr(source, 5, buffer);
  // Comparing with an explicit length of 4 looks past the NUL: the copy ends after "ab" although
  // the count allows 5, and the fourth byte is still filler.
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0x", 4));
}

}  // namespace
