// SPDX-License-Identifier: MIT
#include "output/log_line.h"

#include <stdexcept>

#include "output/log_access.h"
#include "output/log_refusals.h"
#include "platform/log_file.h"

namespace tevrak {
namespace {

[[noreturn]] void Refuse(const char* reason) { throw std::invalid_argument(reason); }

// Under Restrict the name's real path is opened, with no link allowed on the way: a link made
// after the check cannot lead the open elsewhere.
platform::LogFile OpenForAppend(const std::string& fileName, const LogAccess& access) {
  if (const char* refusal = RefusalOfText(fileName, access)) Refuse(refusal);
  const std::string path = JudgedPath(fileName, access);
  if (const char* refusal = RefusalOfPath(path, access)) Refuse(refusal);
  platform::LogFile file = fileName.empty()                           ? platform::OpenStandardOutput()
                           : access.mode == LogAccess::Mode::Restrict ? platform::OpenLogFile(path.c_str(), true)
                                                                      : platform::OpenLogFile(fileName.c_str());
  if (const char* refusal = RefusalOfTarget(file)) {
    platform::CloseLogFile(file);
    Refuse(refusal);
  }
  return file;
}

}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& line) {
  AppendLogLine(fileName, line, LoadedLogAccess());
}

void AppendLogLine(const std::string& fileName, const std::string& line, const LogAccess& access) {
  // The record goes out in one piece, so that a reader never sees half a record. It starts a line
  // of its own: after a record that a writer killed part-way left without its break, it begins
  // with CR LF.
  std::string record;
  record.reserve(line.size() + 4);
  record.append("\r\n").append(line).append("\r\n");

  platform::LogFile file = OpenForAppend(fileName, access);
  const std::size_t skipped = file.startsMidLine ? 0 : 2;
  try {
    platform::WriteRecord(file, record.data() + skipped, record.size() - skipped,
                          std::chrono::steady_clock::now() + kLogPipeWaitBound);
  } catch (...) {
    platform::CutBack(file);
    try {
      platform::CloseLogFile(file);
    } catch (...) {
      // The write's failure is the one reported; the file is released all the same.
    }
    throw;
  }
  platform::CloseLogFile(file);
}

std::int32_t SaveLogLine(std::string_view fileName, std::string_view line) noexcept {
  try {
    AppendLogLine(std::string(fileName), std::string(line));
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace tevrak
