// SPDX-License-Identifier: MIT
#include "output/log_line.h"

#include <cstring>
#include <stdexcept>

#include "output/log_access.h"
#include "output/log_refusals.h"
#include "platform/log_file.h"

namespace tevrak {
namespace {

void RefuseIf(const char* reason) {
  if (reason != nullptr) throw std::invalid_argument(reason);
}

// A target opened or borrowed, judged before a byte is written; refused, it is released.
platform::LogFile Judged(platform::LogFile file, const LogAccess& access) {
  if (const char* refusal = RefusalOfTarget(file.facts, file.borrowed, access)) {
    try {
      platform::CloseLogFile(file);
    } catch (...) {
      // The refusal is what is reported; the file is released all the same.
    }
    RefuseIf(refusal);
  }
  return file;
}

struct HeldFolder {
  platform::LogFolder folder;
  ~HeldFolder() { platform::CloseLogFolder(folder); }
};

// Each step is judged before the next opens anything: the name's text, the name as the system
// will open it, the folder it leads to (held open, so that what was judged is what the file is
// opened in), the file found there, and the opened file.
platform::LogFile OpenForAppend(const std::string& fileName, const LogAccess& access) {
  RefuseIf(RefusalOfText(fileName, access));
  if (fileName.empty()) return Judged(platform::OpenStandardOutput(), access);
  const platform::LogName name = platform::NameToOpen(fileName);
  RefuseIf(RefusalOfName(name, access));
  if (name.stream) return Judged(platform::OpenLogStream(name), access);
  const HeldFolder held{platform::OpenLogFolder(name)};
  RefuseIf(RefusalOfFolder(held.folder, access));
  if (held.folder.found) RefuseIf(RefusalOfTarget(*held.folder.found, false, access));
  return Judged(platform::OpenLogFile(held.folder, access.wait), access);
}

}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& line) {
  AppendLogLine(fileName, line, LoadedLogAccess());
}

void AppendLogLine(const std::string& fileName, const std::string& line, const LogAccess& access) {
  // The record goes out in one piece, so that a reader never sees half a record. It starts a line
  // of its own: after a record that a writer killed part-way left without its break, it begins
  // with CR LF. A short one is made on the stack.
  char shortRecord[1024];
  std::string longRecord;
  const std::size_t size = line.size() + 4;
  char* record = shortRecord;
  if (size > sizeof shortRecord) {
    longRecord.resize(size);
    record = longRecord.data();
  }
  std::memcpy(record, "\r\n", 2);
  std::memcpy(record + 2, line.data(), line.size());
  std::memcpy(record + 2 + line.size(), "\r\n", 2);

  platform::LogFile file = OpenForAppend(fileName, access);
  const std::size_t skipped = file.startsMidLine ? 0 : 2;
  try {
    // A regular file takes a record without waiting for room.
    const platform::Deadline deadline = file.facts.kind == platform::TargetKind::RegularFile
                                            ? platform::Deadline::max()
                                            : std::chrono::steady_clock::now() + kLogPipeWaitBound;
    platform::WriteRecord(file, record + skipped, size - skipped, deadline);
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
