// SPDX-License-Identifier: MIT
// A log file opened by name through the platform layer alone, as AppendLogLine opens one but
// without the shared rules: the name as the system opens it, its folder held while the file is
// opened in it.
#pragma once

#include <chrono>
#include <string>

#include "platform/log_file.h"

namespace tevrak::test {

inline platform::LogFile OpenLogFileNamed(const std::string& name,
                                          std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
  const platform::LogName opened = platform::NameToOpen(name);
  if (opened.stream) return platform::OpenLogStream(opened);
  platform::LogFolder folder = platform::OpenLogFolder(opened);
  try {
    platform::LogFile file = platform::OpenLogFile(folder, wait);
    platform::CloseLogFolder(folder);
    return file;
  } catch (...) {
    platform::CloseLogFolder(folder);
    throw;
  }
}

}  // namespace tevrak::test
