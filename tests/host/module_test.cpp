// The built tevrak.so loaded as the server loads it (dlopen without RTLD_GLOBAL), its exports
// found by name and called with arguments by address.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct ExportEntry {
  int ordinal;
  const char* name;
  const char* result;
  std::vector<const char*> arguments;
};

const std::vector<ExportEntry> kTable = {
#include "export_table.inc"
};

using Binary = std::int32_t (*)(const std::int32_t*, const std::int32_t*);
using Unary = std::int32_t (*)(const std::int32_t*);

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
  EXPECT_EQ(dlsym(handle, "ib_util_malloc"), nullptr) << "the allocator is the server's, never the module's";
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

// An argument declared with the NULL keyword arrives as a null address for SQL NULL.
TEST_F(Module, NullAddressesReadAsZero) {
  std::int32_t date = 20240115;
  EXPECT_EQ(Find<Binary>("IncDay")(&date, nullptr), 20240115);
  EXPECT_EQ(Find<Binary>("IncMonth")(nullptr, nullptr), 0);
  EXPECT_EQ(Find<Binary>("DecDay")(nullptr, nullptr), -8870);  // 0 days back from (0, 0, 0): 30 November of year -1
  EXPECT_EQ(Find<Unary>("WeekOfyear")(nullptr), 37);
  EXPECT_EQ(Find<Binary>("DayOfTwo")(nullptr, &date), 739281);
}

}  // namespace
