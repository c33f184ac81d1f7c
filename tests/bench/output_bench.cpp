// What one SaveLog record and one SendData text cost in process: AppendLogLine beside a plain
// open-append-close through the standard library, and SendTextToClass to a receiver thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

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

// The floor: the standard library's own open, append and close for each line.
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

BENCHMARK_MAIN();
