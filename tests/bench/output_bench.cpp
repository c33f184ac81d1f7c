// SPDX-License-Identifier: MIT
// What one SaveLog record and one SendData text cost in process: AppendLogLine beside a plain
// open-append-close through the system calls alone and through the standard library, and
// SendTextToClass to a receiver thread. Prints AppendLogLine's time as a ratio of the plain one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/log_line.h"
#include "output/send_text.h"
#include "platform/message_receive.h"
#include "receiver.h"
#include "scratch_folder.h"

namespace {

const std::string kLine = "2024-01-31 12:00:00 order 42 shipped to the customer";

// A log in a folder of its own, which the benchmark removes with the log.
std::filesystem::path FreshLogPath() { return tevrak::test::MakeTemporaryFolder("bench") / "bench.log"; }

void AppendLogLineEachCall(benchmark::State& state) {
  const std::string path = FreshLogPath().string();
  for (auto _ : state) tevrak::AppendLogLine(path, kLine);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(AppendLogLineEachCall);

// The floor: open for appending, one write of the record, close, and nothing else.
void PosixAppendEachCall(benchmark::State& state) {
  const std::string path = FreshLogPath().string();
  const std::string record = kLine + "\r\n";
  for (auto _ : state) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(write(descriptor, record.data(), record.size()));
    close(descriptor);
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(PosixAppendEachCall);

// The standard library's own open, append and close for each line.
void OfstreamAppendEachCall(benchmark::State& state) {
  const std::string path = FreshLogPath().string();
  for (auto _ : state) std::ofstream(path, std::ios::binary | std::ios::app) << kLine << "\r\n";
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(OfstreamAppendEachCall);

void SendTextToReceiverThread(benchmark::State& state) {
  const std::string className = "tevrak-bench-" + std::to_string(std::random_device()());
  tevrak::test::InProcessReceiver receiver(className, [](const tevrak::platform::CopyDataMessage&) {
    return tevrak::platform::Reply{1, true};
  });
  for (auto _ : state)
    benchmark::DoNotOptimize(tevrak::SendTextToClass(className, kLine.c_str(), tevrak::kReceiverWaitBound));
}
BENCHMARK(SendTextToReceiverThread);

}  // namespace

// The console's table, then AppendLogLine's time per call over the plain append's.
struct RatioReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.nanoseconds.find("AppendLogLineEachCall");
  const auto plain = reporter.nanoseconds.find("PosixAppendEachCall");
  if (ours != reporter.nanoseconds.end() && plain != reporter.nanoseconds.end() && plain->second > 0) {
    std::cout << "AppendLogLine / plain open-write-close: " << std::fixed << std::setprecision(2)
              << ours->second / plain->second << "\n";
  }
  benchmark::Shutdown();
}
