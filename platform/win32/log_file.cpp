// The log file operations on Windows. The exclusion between writers is the sharing mode: every
// writer opens with FILE_SHARE_READ only, so while one holds the file others may read it, and a
// second writer (another thread's SaveLog or another process) fails at its open, at once.
#include "platform/log_file.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowError(DWORD error, const char* what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}
[[noreturn]] void ThrowLastError(const char* what) { ThrowError(GetLastError(), what); }

HANDLE HandleOf(const LogFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Names in the device namespace (\\.\, \\?\, \??\) reach disks and volumes themselves
// (\\.\PhysicalDrive0, \\.\C:), which GetFileType reports as disk files all the same, and where
// a write lands at the start of the disk. What stays is what such a name also offers a log: a
// path of a file on a drive or a share (\\?\C:\logs\a.log, \\?\UNC\server\share\a.log), a pipe,
// the null device and the console.
bool IsDeviceNamespaceName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  if (!StartsWithNoCase(name, "\\\\.\\") && !StartsWithNoCase(name, "\\\\?\\") && !StartsWithNoCase(name, "\\??\\"))
    return false;
  const std::string rest = name.substr(4);
  const bool drivePath =
      rest.size() > 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' && rest[2] == '\\';
  if (drivePath || StartsWithNoCase(rest, "unc\\") || StartsWithNoCase(rest, "pipe\\")) return false;
  for (const char* device : {"nul", "con", "conout$"}) {
    if (rest.size() == std::char_traits<char>::length(device) && StartsWithNoCase(rest, device)) return false;
  }
  return true;
}

TargetKind KindOf(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return TargetKind::RegularFile;
    case FILE_TYPE_CHAR:
      return TargetKind::CharacterDevice;
    case FILE_TYPE_PIPE:
      return TargetKind::Pipe;
    default:
      return TargetKind::Unknown;
  }
}

LogFile Opened(HANDLE handle, const char* what) {
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(what);
  LogFile file{reinterpret_cast<std::intptr_t>(handle), false, KindOf(handle)};
  if (file.kind != TargetKind::RegularFile) return file;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    ThrowError(error, "GetFileSizeEx");
  }
  file.sizeAtLock = static_cast<std::uint64_t>(size.QuadPart);
  return file;
}

bool IsExistingFile(const char* name) noexcept {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path a handle reaches, links and junctions resolved, without the \\?\ that
// GetFinalPathNameByHandleA puts before it.
std::string FinalPathOf(const char* name) {
  HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("open");
  std::string path(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) ThrowError(error, "GetFinalPathNameByHandleA");
  path.resize(length);
  if (StartsWithNoCase(path, "\\\\?\\unc\\")) return "\\\\" + path.substr(8);
  if (StartsWithNoCase(path, "\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

// Without the folder test, OPEN_ALWAYS would take a folder's name for a file; it never empties,
// so a file that another writer made since the existence test is opened as it stands.
LogFile OpenLogFile(const char* name, bool) {
  if (IsDeviceNamespaceName(name)) ThrowError(ERROR_ACCESS_DENIED, "device namespace");
  if (IsExistingFile(name)) {
    return Opened(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  "open");
  }
  return Opened(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                "create");
}

LogFile OpenStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) ThrowError(ERROR_INVALID_HANDLE, "standard output");
  const TargetKind kind = KindOf(output);
  if (kind == TargetKind::Unknown) ThrowError(ERROR_INVALID_HANDLE, "standard output type");
  return {reinterpret_cast<std::intptr_t>(output), true, kind};
}

// The record goes after the file's last byte; streams and devices have no position.
void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline) {
  if (file.kind == TargetKind::RegularFile) {
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(HandleOf(file), LARGE_INTEGER{}, &end, FILE_END)) ThrowLastError("SetFilePointerEx");
  }
  while (count > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(HandleOf(file), bytes, chunk, &written, nullptr)) ThrowLastError("WriteFile");
    if (written == 0) ThrowError(ERROR_WRITE_FAULT, "WriteFile");
    bytes += written;
    count -= written;
  }
}

// The sharing mode still excludes every other writer, so nothing but this record can be cut.
void CutBack(const LogFile& file) noexcept {
  if (file.borrowed || file.kind != TargetKind::RegularFile) return;
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(file.sizeAtLock);
  if (SetFilePointerEx(HandleOf(file), size, nullptr, FILE_BEGIN)) SetEndOfFile(HandleOf(file));
}

// CloseHandle releases the handle even when it reports a failure, so it is never retried.
void CloseLogFile(LogFile& file) {
  HANDLE handle = HandleOf(file);
  const bool borrowed = file.borrowed;
  file = {};
  if (borrowed) return;
  if (!CloseHandle(handle)) ThrowLastError("CloseHandle");
}

// An existing file or folder resolves through its own handle, a new file through its folder's.
std::string RealLogPath(const char* name) {
  try {
    return FinalPathOf(name);
  } catch (const std::system_error&) {
    // Not there yet: its folder tells.
  }
  char full[MAX_PATH * 2];
  char* last = nullptr;
  const DWORD length = GetFullPathNameA(name, sizeof full, full, &last);
  if (length == 0 || length >= sizeof full || last == nullptr) ThrowLastError("GetFullPathNameA");
  const std::string file(last);
  const std::string folder(full, static_cast<std::size_t>(last - full));
  const std::string real = FinalPathOf(folder.c_str());
  return real.back() == '\\' ? real + file : real + "\\" + file;
}

std::string ComparablePath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

char PathSeparator() noexcept { return '\\'; }

std::string OwnModuleFolder() noexcept {
  try {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModuleFolder), &module))
      return {};
    char path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    const std::string real = FinalPathOf(path);
    return real.substr(0, real.find_last_of('\\'));
  } catch (...) {
    return {};
  }
}

}  // namespace tevrak::platform
