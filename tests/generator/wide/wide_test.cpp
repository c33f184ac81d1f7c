// The UDR module of wide/exports.table in the test host: three and fifteen integers, and two texts
// and an integer, each argument read, and NULL in any of them NULL.
#include <gtest/gtest.h>

#include <string>

#include "udr_host.h"

namespace tevrak::test {
namespace {

std::string Arguments(int count, int nullAt) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += (i > 1 ? ", " : "") + (i == nullAt ? std::string("null") : std::to_string(i));
  return text;
}

TEST(WideRows, EveryArgumentReachesTheBody) {
  udr::UdrHost host(TEVRAK_WIDE_MODULE, "tevrak_udr");
  std::string sum15 = "create function Sum15 (";
  for (int i = 1; i <= 15; ++i) sum15 += (i > 1 ? ", a" : "a") + std::to_string(i) + " integer";
  host.Execute(sum15 + ") returns integer external name 'tevrak_udr!Sum15' engine udr");
  host.Execute(
      "create function Sum3 (a integer, b integer, c integer) returns integer "
      "external name 'tevrak_udr!Sum3' engine udr");
  host.Execute(
      "create function Pick3 (f varchar(8) character set none, s varchar(8) character set none, n integer) "
      "returns varchar(8) character set none external name 'tevrak_udr!Pick3' engine udr");
  EXPECT_EQ(host.Value("Sum3(1, 20, 300)"), "321");
  EXPECT_EQ(host.Value("Sum15(" + Arguments(15, 0) + ")"), "120");
  EXPECT_EQ(host.Value("Pick3('one', 'two', 1)"), "one");
  EXPECT_EQ(host.Value("Pick3('one', 'two', 2)"), "two");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(host.Value("Sum3(" + Arguments(3, i) + ")"), std::nullopt) << i;
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(host.Value("Sum15(" + Arguments(15, i) + ")"), std::nullopt) << i;
  EXPECT_EQ(host.Value("Pick3('one', 'two', null)"), std::nullopt);
  // One argument fewer is refused in the row's words.
  host.Execute(
      "create or alter function Sum3 (a integer, b integer) returns integer "
      "external name 'tevrak_udr!Sum3' engine udr");
  EXPECT_THROW(
      {
        try {
          host.Value("Sum3(1, 2)");
        } catch (const udr::HostError& e) {
          EXPECT_STREQ(e.what(), "Sum3 must be declared (INTEGER, INTEGER, INTEGER) RETURNS INTEGER");
          throw;
        }
      },
      udr::HostError);
}

}  // namespace
}  // namespace tevrak::test
