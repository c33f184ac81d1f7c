// SPDX-License-Identifier: MIT
// The clock exports of the built module against a faked wall clock and a chosen zone: a child
// process started under faketime with TZ set runs tevrak_clock_probe, which calls the exports
// between readings of the same (faked) clock. Zones are POSIX TZ rules, so no zone files are
// needed, and each case checks against the zone's offset written out by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clock_window.h"

namespace tevrak::test {
namespace {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct ProbeCall {
  std::string name;
  std::int32_t result = 0;
  std::int64_t beforeMs = 0;
  std::int64_t afterMs = 0;
};

// Milliseconds since the epoch of a UTC time "YYYY-MM-DD HH:MM:SS".
std::int64_t UtcMilliseconds(const char* text) {
  tm parts{};
  if (!strptime(text, "%Y-%m-%d %H:%M:%S", &parts)) throw std::invalid_argument(text);
  return std::int64_t{timegm(&parts)} * 1000;
}

// Runs the probe in `zone` with the wall clock (and, under libfaketime, the boot clock)
// starting at `fakeMs`.
std::vector<ProbeCall> RunProbe(const std::string& zone, std::int64_t fakeMs, const std::string& steps) {
  const double offset = static_cast<double>(fakeMs - Milliseconds(CLOCK_REALTIME)) / 1000.0;
  char offsetText[64];
  std::snprintf(offsetText, sizeof offsetText, "%+.3f", offset);
  const std::string command = "env LC_ALL=C TZ='" + zone + "' faketime -f '" + offsetText + "' '" + TEVRAK_CLOCK_PROBE +
                              "' '" + TEVRAK_MODULE + "' " + steps + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command + " failed:\n" + output);
  }
  std::vector<ProbeCall> calls;
  std::istringstream lines(output);
  ProbeCall call;
  while (lines >> call.name >> call.result >> call.beforeMs >> call.afterMs) calls.push_back(call);
  return calls;
}

// Every date and time call gives what a second between its two readings gives in that zone.
void ExpectLocalWithin(const std::vector<ProbeCall>& calls, const std::function<std::int64_t(std::int64_t)>& offsetAt) {
  for (const ProbeCall& call : calls) {
    const auto field = call.name == "date" ? &LocalDateTime::date : &LocalDateTime::time;
    EXPECT_TRUE(LocalWithin(call.result, field, call.beforeMs, call.afterMs, offsetAt))
        << call.name << " " << call.result << " between " << call.beforeMs << " and " << call.afterMs << " ms";
  }
}

TEST(FakedClock, FollowsTheZone) {
  struct Case {
    const char* zone;
    const char* utc;
    std::int64_t offsetSeconds;
  };
  const Case cases[] = {
      {"UTC0", "2024-02-29 12:00:00", 0},
      {kCentralEurope, "2024-07-01 11:05:09", 2 * 3600},  // summer time, 13:05:09 on the 24-hour clock
      {kCentralEurope, "2024-01-15 12:00:00", 3600},
      {"IST-5:30", "2024-02-29 18:29:59", 5 * 3600 + 1800},
      {"EST5EDT,M3.2.0,M11.1.0", "2025-01-01 04:59:59", -5 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " at " + c.utc + " UTC");
    const auto calls = RunProbe(c.zone, UtcMilliseconds(c.utc) + 200, "date time");
    ASSERT_EQ(calls.size(), 2u);
    ExpectLocalWithin(calls, [&](std::int64_t) { return c.offsetSeconds; });
  }
}

// Two readings either side of local midnight: the date of one day, the time of the next.
TEST(FakedClock, EachCallReadsTheClockAgain) {
  const auto calls = RunProbe("IST-5:30", UtcMilliseconds("2024-02-29 18:29:59") + 500, "date sleep=1000 time date");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].result, 20240229);
  EXPECT_LT(calls[1].result, 100) << "a few seconds past midnight";
  EXPECT_EQ(calls[2].result, 20240301);
  ExpectLocalWithin(calls, [](std::int64_t) { return 5 * 3600 + 1800; });
}

// At 03:00 summer time the clocks go back to 02:00, and the same times of day come again.
TEST(FakedClock, RepeatsTimesWhenClocksGoBack) {
  const std::int64_t change = UtcMilliseconds("2024-10-27 01:00:00");
  const auto calls = RunProbe(kCentralEurope, change - 500, "time sleep=1000 time");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].result, 25959);
  EXPECT_GE(calls[1].result, 20000);
  EXPECT_LT(calls[1].result, 20010);
  ExpectLocalWithin(calls, [&](std::int64_t second) { return second < change / 1000 ? 2 * 3600 : 3600; });
}

// Zones of the "right/" family count leap seconds, so the clock can read 23:59:60; the second
// 60 reads as 59.
TEST(FakedClock, LeapSecondReadsAs59) {
  const auto calls = RunProbe("right/UTC", std::int64_t{1483228826} * 1000 + 100, "time date");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].result, 235959) << "at 2016-12-31 23:59:60";
  EXPECT_EQ(calls[1].result, 20161231);
}

// libfaketime moves the boot clock with the wall clock, so a start time whose milliseconds lie
// just below 2^31 (or 2^32) modulo 2^32 carries the tick count over that edge.
TEST(FakedClock, TickCountCrossesTheSignAndTheWrap) {
  constexpr std::int64_t kWrap = std::int64_t{1} << 32;
  const std::int64_t base = Milliseconds(CLOCK_REALTIME) / kWrap * kWrap;
  struct Case {
    std::int64_t edge;
    std::int32_t firstAtLeast, firstBelow, secondAtLeast, secondBelow;
  };
  const Case cases[] = {
      {kWrap / 2, 2147482000, 2147483647, -2147483647 - 1, -2147482000},  // 2147483647 to -2147483648
      {kWrap, -2000, 0, 0, 2000},                                         // 4294967295 (-1) to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("edge at " + std::to_string(c.edge) + " ms");
    const auto calls = RunProbe("UTC0", base + c.edge - 300, "tick sleep=600 tick");
    ASSERT_EQ(calls.size(), 2u);
    for (const ProbeCall& call : calls) {
      EXPECT_TRUE(TickWithin(call.result, call.beforeMs, call.afterMs))
          << call.result << " between " << call.beforeMs << " and " << call.afterMs << " ms since boot";
    }
    EXPECT_GE(calls[0].result, c.firstAtLeast);
    EXPECT_LT(calls[0].result, c.firstBelow);
    EXPECT_GE(calls[1].result, c.secondAtLeast);
    EXPECT_LT(calls[1].result, c.secondBelow);
  }
}

}  // namespace
}  // namespace tevrak::test
