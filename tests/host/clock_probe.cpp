// SPDX-License-Identifier: MIT
// Calls the module's clock exports under the clock and zone this process was started with
// (faketime, TZ), each between two readings of the clock it reads:
//   tevrak_clock_probe MODULE STEP...    STEP is date, time, tick or sleep=MILLISECONDS
// Each call prints "NAME RESULT BEFORE_MS AFTER_MS" (CLOCK_REALTIME for date and time,
// CLOCK_BOOTTIME for tick).
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "clock_window.h"

namespace {

using Reading = std::int32_t (*)();

struct Step {
  const char* name;
  const char* entry;
  clockid_t clock;
};

constexpr Step kSteps[] = {
    {"date", "NowDate", CLOCK_REALTIME}, {"time", "NowTime", CLOCK_REALTIME}, {"tick", "GetTick", CLOCK_BOOTTIME}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODULE STEP...\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    if (step.rfind("sleep=", 0) == 0) {
      const long milliseconds = std::stol(step.substr(6));
      const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
      nanosleep(&pause, nullptr);
      continue;
    }
    const Step* known = nullptr;
    for (const Step& s : kSteps) known = step == s.name ? &s : known;
    if (!known) {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
    const auto read = reinterpret_cast<Reading>(dlsym(module, known->entry));
    if (!read) {
      std::fprintf(stderr, "no export %s\n", known->entry);
      return 1;
    }
    const std::int64_t before = tevrak::test::Milliseconds(known->clock);
    const std::int32_t result = read();
    const std::int64_t after = tevrak::test::Milliseconds(known->clock);
    std::printf("%s %d %lld %lld\n", known->name, result, static_cast<long long>(before),
                static_cast<long long>(after));
  }
  return 0;
}
