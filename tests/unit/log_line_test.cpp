// SPDX-License-Identifier: MIT
// AppendLogLine on real files: the exact bytes of each record, every failure leaving the file
// as it was, and many threads writing one file at once.
#include "output/log_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "open_log_file.h"
#include "output/log_access.h"
#include "output_test_support.h"
#include "platform/log_file.h"

namespace tevrak::test {
namespace {

// What SaveLog makes of AppendLogLine.
int Append(const std::string& name, const std::string& line) {
  try {
    AppendLogLine(name, line);
    return 0;
  } catch (...) {
    return -1;
  }
}

using LogLine = ScratchFolder;

TEST_F(LogLine, RecordsAreTheLineAndCrLfAppended) {
  struct Step {
    std::string line;
    std::string fileAfter;
  };
  const Step steps[] = {
      {"xyz", "xyz\r\n"},
      {"de", "xyz\r\nde\r\n"},
      {"", "xyz\r\nde\r\n\r\n"},
      {"a\nb", "xyz\r\nde\r\n\r\na\nb\r\n"},
      {"\r\n\x01\x7f\x80\xff", "xyz\r\nde\r\n\r\na\nb\r\n\r\n\x01\x7f\x80\xff\r\n"},
  };
  const std::string path = PathOf("new.log");
  for (const Step& step : steps) {
    ASSERT_EQ(Append(path, step.line), 0) << step.line;
    EXPECT_EQ(ReadBytes(path), step.fileAfter) << step.line;
  }
}

// A record always starts a line: after a record that a writer killed part-way left without its
// break (or any other end but a line feed) it begins with CR LF, so that it is never glued to the
// cut one; a file whose last line ends in a bare LF has ended its line. The bytes already there
// stay as they are.
TEST_F(LogLine, AnExistingFileKeepsItsBytesAndTheRecordStartsALine) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"", "next\r\n"},
      {"whole\r\n", "whole\r\nnext\r\n"},
      {"a killed writer's cut rec", "a killed writer's cut rec\r\nnext\r\n"},
      {std::string("no break at the end\0\xff", 21), std::string("no break at the end\0\xff\r\nnext\r\n", 29)},
      {"unix line\n", "unix line\nnext\r\n"},
      {"cut after its CR\r", "cut after its CR\r\r\nnext\r\n"},
      {"x", "x\r\nnext\r\n"},
      {"\n", "\nnext\r\n"},
      {"\r", "\r\r\nnext\r\n"},
  };
  const std::string path = PathOf("old.log");
  for (const Case& c : cases) {
    WriteBytes(path, c.before);
    ASSERT_EQ(Append(path, "next"), 0) << c.before;
    EXPECT_EQ(ReadBytes(path), c.after) << c.before;
  }
}

// Creating never empties: a file that appears between the existence test and the open is opened
// as it stands.
TEST_F(LogLine, CreatingAFileThatAppearedMeanwhileKeepsItsContent) {
  const std::string path = PathOf("raced.log");
  WriteBytes(path, "first writer\r\n");
  platform::LogFile file = OpenLogFileNamed(path);
  platform::WriteRecord(file, "second\r\n", 8, std::chrono::steady_clock::now());
  platform::CloseLogFile(file);
  EXPECT_EQ(ReadBytes(path), "first writer\r\nsecond\r\n");
}

TEST_F(LogLine, NamesUpTo259BytesAreTakenLongerOnesFailUntouched) {
  const std::string prefix = PathOf("");
  ASSERT_LT(prefix.size(), kLogNameField - 200) << "the temporary folder's path is too long for this test";
  const std::string longest = prefix + std::string(kLogNameField - 1 - prefix.size(), 'n');
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(Append(longest, "x"), 0);
  EXPECT_EQ(ReadBytes(longest), "x\r\n");

  const std::string tooLong = longest + "n";
  EXPECT_EQ(Append(tooLong, "x"), -1);
  EXPECT_FALSE(std::filesystem::exists(tooLong));
}

TEST_F(LogLine, AFolderOrAMissingPathFailsAndNothingIsMade) {
  const std::string folder = PathOf("folder");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(Append(folder, "x"), -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  const std::string missing = PathOf("missing/file.log");
  EXPECT_EQ(Append(missing, "x"), -1);
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

TEST_F(LogLine, AFileHeldByAnotherWriterFailsAtOnceAndStaysUnchanged) {
  const std::string path = PathOf("held.log");
  WriteBytes(path, "held\r\n");
  platform::LogFile holder = OpenLogFileNamed(path);
  EXPECT_EQ(Append(path, "refused"), -1);
  EXPECT_THROW(OpenLogFileNamed(path), std::system_error);
  platform::CloseLogFile(holder);
  EXPECT_EQ(ReadBytes(path), "held\r\n");
  EXPECT_EQ(Append(path, "after"), 0);
  EXPECT_EQ(ReadBytes(path), "held\r\nafter\r\n");
}

// Without SaveLogWait a second writer fails at once, as it always did; with it, the call waits up
// to that long for the file to come free, and writes then, or fails when it does not.
TEST_F(LogLine, ASecondWriterWaitsOnlyAsLongAsSaveLogWaitSays) {
  using namespace std::chrono_literals;
  const std::string path = PathOf("busy.log");
  const auto waitOf = [](const char* milliseconds) {
    return ParseLogAccess(std::string("SaveLogAccess = Full\nSaveLogWait = ") + milliseconds, "");
  };
  const auto timed = [&](const LogAccess& access, const std::string& line) {
    const auto started = std::chrono::steady_clock::now();
    const int result = AppendUnder(access, path, line);
    return std::pair{result, std::chrono::steady_clock::now() - started};
  };
  platform::LogFile holder = OpenLogFileNamed(path);
  const auto [atOnce, atOnceTook] = timed(waitOf("0"), "refused at once");
  EXPECT_EQ(atOnce, -1);
  EXPECT_LT(atOnceTook, 100ms);
  const auto [bounded, boundedTook] = timed(waitOf("200"), "refused after 200 ms");
  EXPECT_EQ(bounded, -1);
  EXPECT_GE(boundedTook, 200ms);
  EXPECT_LT(boundedTook, 2s);

  auto waiting = std::async(std::launch::async, [&] { return timed(waitOf("5000"), "waited"); });
  std::this_thread::sleep_for(300ms);
  platform::CloseLogFile(holder);
  const auto [waited, waitedTook] = waiting.get();
  EXPECT_EQ(waited, 0);
  EXPECT_GE(waitedTook, 250ms);
  EXPECT_LT(waitedTook, 5s);
  EXPECT_EQ(ReadBytes(path), "waited\r\n");
}

// Sparse files, so that the limit costs no disk space.
TEST_F(LogLine, SizeLimitRefusesFilesOf2To31Plus128BytesAndLarger) {
  const std::string path = PathOf("large.log");
  WriteBytes(path, "");
  std::filesystem::resize_file(path, kLogFileSizeLimit);
  EXPECT_EQ(Append(path, "x"), -1);
  EXPECT_EQ(std::filesystem::file_size(path), kLogFileSizeLimit);

  std::filesystem::resize_file(path, kLogFileSizeLimit - 1);
  ASSERT_EQ(Append(path, "xyz"), 0);
  EXPECT_EQ(std::filesystem::file_size(path), kLogFileSizeLimit + 6);
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(kLogFileSizeLimit - 2));
  std::string tail(8, '?');
  in.read(tail.data(), 8);
  EXPECT_EQ(tail, std::string("\0\r\nxyz\r\n", 8));
}

TEST_F(LogLine, AFailedWriteIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no device that is always full here";
  EXPECT_EQ(Append("/dev/full", "x"), -1);
}

// Every call either wrote its whole record (and returned 0) or nothing (and returned -1), and
// records never mix, however the threads meet on the file, its creation included.
TEST_F(LogLine, ManyThreadsOnOneFileWriteWholeRecordsExactlyWhenTheySucceed) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kCalls = 300;
  const std::string path = PathOf("shared.log");
  std::vector<std::vector<int>> results(kThreads, std::vector<int>(kCalls));
  auto record = [](std::size_t thread, std::size_t call) {
    return "thread " + std::to_string(thread) + " call " + std::to_string(call) + " " +
           std::string(100 + 37 * call % 4000, static_cast<char>('a' + thread));
  };
  std::atomic<std::size_t> ready = 0;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (std::size_t c = 0; c < kCalls; ++c) results[t][c] = Append(path, record(t, c));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::multiset<std::string> expected;
  int refused = 0;
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t c = 0; c < kCalls; ++c) {
      ASSERT_TRUE(results[t][c] == 0 || results[t][c] == -1);
      if (results[t][c] == 0) expected.insert(record(t, c));
      refused += results[t][c] == -1;
    }
  }
  std::multiset<std::string> found;
  const std::string content = ReadBytes(path);
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a record without its line break at byte " << start;
    found.insert(content.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(expected.empty());
  std::cout << expected.size() << " records written, " << refused << " calls refused\n";
}

}  // namespace
}  // namespace tevrak::test
