#include "output/log_line.h"

#include <stdexcept>

#include "output/log_access.h"
#include "platform/log_file.h"

namespace tevrak {
namespace {

using platform::TargetKind;

// What a log may be: a file, a pipe, a local socket (a journal), the null device or a terminal.
// Never a disk or partition, whose writes land at its start whatever the append mode; never a
// connection to another machine (for a server of one process per connection, descriptor 1 is
// the client's own); never a file of the kernel's process and system trees.
bool IsLogTarget(TargetKind kind) {
  switch (kind) {
    case TargetKind::RegularFile:
    case TargetKind::Pipe:
    case TargetKind::LocalSocket:
    case TargetKind::CharacterDevice:
      return true;
    default:
      return false;
  }
}

// Under Restrict the name is resolved first and its real path opened, with no link allowed on
// the way: a link made after the check cannot lead the open elsewhere.
platform::LogFile OpenAllowed(const std::string& fileName, const LogAccess& access) {
  switch (access.mode) {
    case LogAccess::Mode::Full:
      return fileName.empty() ? platform::OpenStandardOutput() : platform::OpenLogFile(fileName.c_str());
    case LogAccess::Mode::Restrict:
      if (!fileName.empty()) {
        const std::string real = platform::RealLogPath(fileName.c_str());
        for (const std::string& folder : access.folders) {
          if (IsInsideFolder(real, folder)) return platform::OpenLogFile(real.c_str(), true);
        }
      }
      [[fallthrough]];
    case LogAccess::Mode::None:
      break;
  }
  throw std::invalid_argument("outside the folders SaveLogAccess allows");
}

platform::LogFile OpenForAppend(const std::string& fileName, const LogAccess& access) {
  platform::LogFile file = OpenAllowed(fileName, access);
  try {
    if (!IsLogTarget(file.kind)) throw std::invalid_argument("not a log target");
    if (!file.borrowed && file.sizeAtLock >= kLogFileSizeLimit) throw std::length_error("log file at its size limit");
  } catch (...) {
    platform::CloseLogFile(file);
    throw;
  }
  return file;
}

}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& line) {
  AppendLogLine(fileName, line, LoadedLogAccess());
}

void AppendLogLine(const std::string& fileName, const std::string& line, const LogAccess& access) {
  if (fileName.size() >= kLogNameField) throw std::length_error("log file name longer than its field");
  // The line and its break go out in one piece, so that a reader never sees half a record.
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");

  platform::LogFile file = OpenForAppend(fileName, access);
  try {
    platform::WriteRecord(file, record.data(), record.size(), std::chrono::steady_clock::now() + kLogPipeWaitBound);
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
