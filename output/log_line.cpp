#include "output/log_line.h"

#include <stdexcept>

#include "platform/log_file.h"

namespace tevrak {
namespace {

platform::LogFile OpenForAppend(const std::string& fileName) {
  if (fileName.empty()) return platform::OpenStandardOutput();
  if (!platform::IsExistingFile(fileName.c_str())) return platform::CreateNewFile(fileName.c_str());

  platform::LogFile file = platform::OpenExistingFile(fileName.c_str());
  try {
    if (platform::FileSize(file) >= kLogFileSizeLimit) throw std::length_error("log file at its size limit");
    platform::SeekToEnd(file);
  } catch (...) {
    platform::CloseLogFile(file);
    throw;
  }
  return file;
}

}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& line) {
  if (fileName.size() >= kLogNameField) throw std::length_error("log file name longer than its field");
  // The line and its break go out in one piece, so that a reader never sees half a record.
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");

  platform::LogFile file = OpenForAppend(fileName);
  try {
    platform::WriteAll(file, record.data(), record.size());
  } catch (...) {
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
