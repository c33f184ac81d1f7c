// The log file operations on Windows. The exclusion between writers is the sharing mode: every
// writer opens with FILE_SHARE_READ only, so while one holds the file others may read it, and a
// second writer (another thread's SaveLog or another process) fails at its open, at once.
#include "platform/log_file.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

HANDLE HandleOf(const LogFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

LogFile Opened(HANDLE handle, const char* what) {
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(what);
  return {reinterpret_cast<std::intptr_t>(handle), false};
}

bool IsDiskFile(const LogFile& file) { return GetFileType(HandleOf(file)) == FILE_TYPE_DISK; }

// The write position after the file's last byte; streams and devices have none.
void PlaceAtEnd(const LogFile& file) {
  if (!IsDiskFile(file)) return;
  LONG high = 0;
  if (SetFilePointer(HandleOf(file), 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    ThrowLastError("SetFilePointer");
}

}  // namespace

bool IsExistingFile(const char* name) noexcept {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

LogFile OpenExistingFile(const char* name) {
  return Opened(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                "open");
}

// OPEN_ALWAYS never empties: a file that another writer made since the existence test is opened
// as it stands, and the record goes after its last byte.
LogFile CreateNewFile(const char* name) {
  LogFile file =
      Opened(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
             "create");
  try {
    PlaceAtEnd(file);
  } catch (...) {
    CloseHandle(HandleOf(file));
    throw;
  }
  return file;
}

LogFile OpenStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE)
    throw std::system_error(static_cast<int>(ERROR_INVALID_HANDLE), std::system_category(), "standard output");
  if (GetFileType(output) == FILE_TYPE_UNKNOWN)
    throw std::system_error(static_cast<int>(ERROR_INVALID_HANDLE), std::system_category(), "standard output type");
  return {reinterpret_cast<std::intptr_t>(output), true};
}

std::uint64_t FileSize(const LogFile& file) {
  if (!IsDiskFile(file)) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(HandleOf(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) ThrowLastError("GetFileSize");
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void SeekToEnd(const LogFile& file) { PlaceAtEnd(file); }

void WriteAll(const LogFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(HandleOf(file), bytes, chunk, &written, nullptr)) ThrowLastError("WriteFile");
    if (written == 0) throw std::system_error(static_cast<int>(ERROR_WRITE_FAULT), std::system_category(), "WriteFile");
    bytes += written;
    count -= written;
  }
}

// CloseHandle releases the handle even when it reports a failure, so it is never retried.
void CloseLogFile(LogFile& file) {
  HANDLE handle = HandleOf(file);
  const bool borrowed = file.borrowed;
  file = {};
  if (borrowed) return;
  if (!CloseHandle(handle)) ThrowLastError("CloseHandle");
}

}  // namespace tevrak::platform
