// SPDX-License-Identifier: MIT
// The calendar's closed forms beside the step-by-step walks of its rules, on typical dates and
// on the inputs that make the walks longest. Prints ns per call and, at the end, how many times
// faster each closed form is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calendar/cal.h"
#include "calendar_oracle.h"

namespace {

// Times pairs of functions on the same inputs and prints how their speeds compare. Cases builds
// the pairs with their inputs, and main registers each one twice, as "closed/" and "steps/" before
// the case's name, with Run as the shared loop. RatioReporter later splits those names to bring
// the two times together, so the prefixes in main and the keys in Finalize must stay the same.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Dates are packed as year * 10000 + month * 100 + day. In the DayOfTwo cases count holds the
// second date, and in the WeekOfyear cases it is ignored.
struct Call {
  std::int32_t date, count;
};

// Calls cycled through, so that the compiler cannot fold a constant argument.
std::vector<Call> Calls(std::int32_t firstYear, std::int32_t lastYear, std::int32_t minCount, std::int32_t maxCount) {
  // The fixed seed draws the same calls in every run of the program, so that times from different
  // runs can be compared.
  std::mt19937 random(7);
  std::vector<Call> calls(1024);
  for (Call& c : calls) {
    const auto year = std::uniform_int_distribution<std::int32_t>(firstYear, lastYear)(random);
    const auto month = std::uniform_int_distribution<std::int32_t>(1, 12)(random);
    // Days stop at 28, which every month has, so no drawn date is invalid: 2024, 2 and 28 give
    // 20240228.
    const auto day = std::uniform_int_distribution<std::int32_t>(1, 28)(random);
    c = {year * 10000 + month * 100 + day, std::uniform_int_distribution<std::int32_t>(minCount, maxCount)(random)};
  }
  return calls;
}

template <class Fn>
void Run(benchmark::State& state, const std::vector<Call>& calls, Fn fn) {
  // The mask wraps the index without a division and relies on exactly 1024 calls, the size that
  // Calls and the fixed lists in Cases use.
  std::size_t i = 0;
  for (auto _ : state) {
    const Call& c = calls[i++ & 1023];
    benchmark::DoNotOptimize(fn(c.date, c.count));
  }
}

// Each case: a name, its calls, the closed form and the walk.
struct Case {
  std::string name;
  std::vector<Call> calls;
  std::int32_t (*fast)(std::int32_t, std::int32_t);
  std::int32_t (*walk)(std::int32_t, std::int32_t);
  bool slowWalk;  // the walk takes a large fraction of a second a call
};

// The unused second parameter gives the one-argument functions the signature that Case's pointers
// need.
std::int32_t FastWeek(std::int32_t date, std::int32_t) { return Cal::WeekOfYear(date); }
std::int32_t WalkWeek(std::int32_t date, std::int32_t) { return oracle::WeekOfYear(date); }
std::int32_t FastDays(std::int32_t a, std::int32_t b) { return Cal::DaysBetween(a, b); }
std::int32_t WalkDays(std::int32_t a, std::int32_t b) {
  return oracle::DayOffset(oracle::Widen(Cal::UnpackDate(a)), oracle::Widen(Cal::UnpackDate(b)));
}
// The shift is a template argument because a plain function pointer cannot carry it; each
// instantiation is a function of its own.
template <oracle::Shift shift>
std::int32_t Walk(std::int32_t date, std::int32_t count) {
  return oracle::Apply(shift, date, count);
}

std::vector<Case> Cases() {
  using oracle::Shift;
  std::vector<Call> pairs = Calls(2000, 2099, 0, 0);
  const std::vector<Call> later = Calls(2000, 2099, 0, 0);
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i].count = later[i].date;
  // The lowest int32 is written as a subtraction because 2147483648 by itself does not fit in an
  // int.
  const std::vector<Call> extremes(1024, Call{-2147483647 - 1, kMax});
  // The packed date reads as year 2024, month 99, day 15.
  const std::vector<Call> outsideMonths(1024, Call{20249915, kMax});
  // 2147481231 is 31 December 214748, in the last year whose dates all fit in an int32. The part
  // of a name before its slash is the function, the rest the input, and the whole name must be
  // unique because it keys the reporter's table.
  return {
      {"WeekOfyear/this century", Calls(2000, 2099, 0, 0), FastWeek, WalkWeek, false},
      {"WeekOfyear/year 214748", std::vector<Call>(1024, Call{2147481231, 0}), FastWeek, WalkWeek, false},
      {"DayOfTwo/this century", pairs, FastDays, WalkDays, false},
      {"DayOfTwo/int32 extremes", extremes, FastDays, WalkDays, false},
      {"IncDay/a month", Calls(2000, 2099, 28, 31), Cal::AddDays, Walk<Shift::DaysForward>, false},
      {"IncDay/2147483647 days", Calls(2000, 2099, kMax, kMax), Cal::AddDays, Walk<Shift::DaysForward>, true},
      {"DecDay/a month", Calls(2000, 2099, 28, 31), Cal::SubtractDays, Walk<Shift::DaysBack>, false},
      {"DecDay/2147483647 days", Calls(2000, 2099, kMax, kMax), Cal::SubtractDays, Walk<Shift::DaysBack>, true},
      {"IncMonth/a year", Calls(2000, 2099, 1, 12), Cal::AddMonths, Walk<Shift::MonthsForward>, false},
      {"IncMonth/month 99, 2147483647", outsideMonths, Cal::AddMonths, Walk<Shift::MonthsForward>, false},
      {"DecMonth/a year", Calls(2000, 2099, 1, 12), Cal::SubtractMonths, Walk<Shift::MonthsBack>, false},
      {"DecMonth/2147483647 months", Calls(2000, 2099, kMax, kMax), Cal::SubtractMonths, Walk<Shift::MonthsBack>,
       true},
  };
}

// Prints the usual table, then the walk's time over the closed form's for every case.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      // A fixed iteration count adds a suffix to the name: "steps/IncDay/2147483647
      // days/iterations:2" is cut back to "steps/IncDay/2147483647 days", then split at the first
      // slash into the kind and the case. Without the suffix, find gives npos and the name stays
      // whole.
      name = name.substr(0, name.find("/iterations:"));
      const auto slash = name.find('/');
      // The adjusted time is per iteration in the run's own unit, and the slow walks use
      // milliseconds: 500 ms / 1e3 * 1e9 gives 5e8 ns.
      const double nanoseconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      times_[name.substr(slash + 1)][name.substr(0, slash)] = nanoseconds;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %14s %16s %12s\n", "case", "closed form ns", "step-by-step ns", "ratio");
    for (const auto& [name, byKind] : times_) {
      // The ratio is the walk over the closed form, so 50 ns against 2 ns prints 25x.
      const double fast = byKind.at("closed"), walk = byKind.at("steps");
      std::printf("%-36s %14.2f %16.1f %12.0fx\n", name.c_str(), fast, walk, walk / fast);
    }
  }

 private:
  // Case name, then "closed" or "steps", to nanoseconds per call; the map's order makes the final
  // table sorted by name.
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // The lambdas keep references to the elements, so the vector must outlive the runs and must not
  // grow after registration.
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("closed/" + c.name).c_str(),
                                 [&c](benchmark::State& state) { Run(state, c.calls, c.fast); });
    auto* walk = benchmark::RegisterBenchmark(("steps/" + c.name).c_str(),
                                              [&c](benchmark::State& state) { Run(state, c.calls, c.walk); });
    // Two fixed iterations keep the library from repeating a slow walk until its usual minimum
    // time is reached.
    if (c.slowWalk) walk->Iterations(2)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
