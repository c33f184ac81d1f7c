// SPDX-License-Identifier: MIT
// The built tevrak.so loaded as the server loads it (dlopen without RTLD_GLOBAL), its exports
// found by name and called with arguments by address.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock_window.h"
#include "export_table.h"

namespace {

using tevrak::test::ExportEntry;
const auto& kTable = tevrak::test::kExportTable;

using Binary = std::int32_t (*)(const std::int32_t*, const std::int32_t*);
using Unary = std::int32_t (*)(const std::int32_t*);
using Nullary = std::int32_t (*)();
using Dashed = char* (*)(const std::int32_t*);
using Left = char* (*)(const char*, const std::int32_t*, char*);

class Module : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { handle = dlopen(TEVRAK_MODULE, RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override { ASSERT_NE(handle, nullptr) << dlerror(); }
  template <class Fn>
  static Fn Find(const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
  }
  static inline void* handle = nullptr;
};

TEST_F(Module, ExportsResolveByTheirExactNames) {
  for (const ExportEntry& entry : kTable) EXPECT_NE(dlsym(handle, entry.name), nullptr) << entry.name;
  EXPECT_EQ(dlsym(handle, "WeekOfYear"), nullptr) << "only WeekOfyear, with a lower-case y, is exported";
}

// dlsym on the module's handle also searches its dependencies, so the allocator is found; it
// must be the one in the server's libib_util.so, never a definition of the module's own.
TEST_F(Module, AllocatorIsTheServers) {
  void* serverLibrary = dlopen("libib_util.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(serverLibrary, nullptr) << "the module does not bring in libib_util.so";
  EXPECT_EQ(dlsym(handle, "ib_util_malloc"), dlsym(serverLibrary, "ib_util_malloc"));
  dlclose(serverLibrary);
}

TEST_F(Module, CalendarCallsReadTheirArgumentsAndLeaveThem) {
  std::int32_t date = 20240131;
  std::int32_t count = 30;
  EXPECT_EQ(Find<Binary>("IncDay")(&date, &count), 20240301);
  EXPECT_EQ(Find<Binary>("DecDay")(&date, &count), 20240101);
  count = 1;
  EXPECT_EQ(Find<Binary>("IncMonth")(&date, &count), 20240231);
  EXPECT_EQ(Find<Binary>("DecMonth")(&date, &count), 20231231);
  EXPECT_EQ(Find<Unary>("WeekOfyear")(&date), 5);
  std::int32_t later = 20240301;
  EXPECT_EQ(Find<Binary>("DayOfTwo")(&date, &later), 30);
  EXPECT_EQ(date, 20240131);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(later, 20240301);
}

// Each call hands over a block of its own, which the caller frees (here as the server would).
TEST_F(Module, IntToDateStrGivesOneNewBlockPerCall) {
  const auto dashed = Find<Dashed>("IntToDateStr");
  std::int32_t date = 20240131;
  char* first = dashed(&date);
  date = -2147483647 - 1;
  char* second = dashed(&date);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  std::free(first);
  EXPECT_STREQ(second, "-214-74-83");
  std::free(second);
  EXPECT_EQ(date, -2147483647 - 1);
  char* none = dashed(nullptr);
  EXPECT_STREQ(none, "0--");
  std::free(none);
}

TEST_F(Module, LeftStrWritesIntoTheBufferItReturns) {
  const auto left = Find<Left>("LeftStr");
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  std::int32_t count = 3;
  EXPECT_EQ(left("abcdef", &count, buffer), buffer);
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\0x", 5));
  EXPECT_EQ(left("", &count, buffer), buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(count, 3);
}

// Declared with the NULL keyword, SQL NULL arrives as a null address: a null source is the
// empty string, a null count 0, and a null buffer gives a null result.
TEST_F(Module, LeftStrNullAddresses) {
  const auto left = Find<Left>("LeftStr");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  std::int32_t count = 2;
  EXPECT_EQ(left(nullptr, &count, buffer), buffer);
  EXPECT_EQ(buffer[0], '\0');
  buffer[0] = 'x';
  EXPECT_EQ(left("abc", nullptr, buffer), buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(left("abc", &count, nullptr), nullptr);
}

// The clock exports give what this process's own clocks give between two readings.
TEST_F(Module, ClockCallsReadTheClocksOfTheirMoment) {
  using tevrak::test::Milliseconds;
  for (const auto& [entry, field] : {std::pair{"NowDate", &tevrak::test::LocalDateTime::date},
                                     std::pair{"NowTime", &tevrak::test::LocalDateTime::time}}) {
    const std::int64_t before = Milliseconds(CLOCK_REALTIME);
    const std::int32_t result = Find<Nullary>(entry)();
    const std::int64_t after = Milliseconds(CLOCK_REALTIME);
    EXPECT_TRUE(tevrak::test::LocalWithin(result, field, before, after, tevrak::test::OwnZoneOffset))
        << entry << " " << result;
  }
  const std::int64_t before = Milliseconds(CLOCK_BOOTTIME);
  const std::int32_t tick = Find<Nullary>("GetTick")();
  const std::int64_t after = Milliseconds(CLOCK_BOOTTIME);
  EXPECT_TRUE(tevrak::test::TickWithin(tick, before, after)) << tick << " between " << before << " and " << after;
}

}  // namespace
