// SPDX-License-Identifier: MIT
// How many SaveLog calls write their record when 8 writers append to one file at once: with
// SaveLogWait = 0 a writer that finds the file held fails at once, with 1000 it waits for it up to
// a second. Prints the share of calls that wrote, per setting; asserts nothing. Built for Linux
// and for Windows (run under wine by tools/bench).
//   tevrak_contention_bench [CALLS_PER_WRITER]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/log_access.h"
#include "output/log_line.h"
#include "scratch_folder.h"

namespace {

constexpr int kWriters = 8;

// The calls of all writers, started together; how many wrote.
int WrittenBy(const tevrak::LogAccess& access, const std::string& path, int calls) {
  std::atomic<int> ready = 0;
  std::atomic<int> written = 0;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      const std::string line = "writer " + std::to_string(writer) + " " + std::string(60, 'x');
      ++ready;
      while (ready < kWriters) std::this_thread::yield();
      for (int call = 0; call < calls; ++call) {
        try {
          tevrak::AppendLogLine(path, line, access);
          ++written;
        } catch (...) {
          // A call that failed, as SaveLog's -1.
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::filesystem::path folder = tevrak::test::MakeTemporaryFolder("contention");
  for (const char* wait : {"0", "1000"}) {
    const tevrak::LogAccess access =
        tevrak::ParseLogAccess(std::string("SaveLogAccess = Full\nSaveLogWait = ") + wait, folder.string());
    const std::string path = (folder / (std::string("shared-") + wait + ".log")).string();
    const auto started = std::chrono::steady_clock::now();
    const int written = WrittenBy(access, path, calls);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("SaveLogWait = %-4s %d writers on one file, %d calls: %.1f%% wrote their record (%.2f s)\n", wait,
                kWriters, kWriters * calls, 100.0 * written / (kWriters * calls), took.count());
  }
  std::filesystem::remove_all(folder);
}
