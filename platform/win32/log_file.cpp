// SPDX-License-Identifier: MIT
// The log file operations on Windows. The exclusion between writers is the sharing mode: every
// writer opens with FILE_SHARE_READ only, so while one holds the file others may read it, and a
// second writer (another thread's SaveLog or another process) fails at its open, at once. What
// is refused, by name and by handle, is decided in log_refusals.cpp.
#include "platform/log_file.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include "platform/win32/log_refusals.h"

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowError(DWORD error, const char* what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}
[[noreturn]] void ThrowLastError(const char* what) { ThrowError(GetLastError(), what); }

void RefuseIf(const char* reason) {
  if (reason != nullptr) ThrowError(ERROR_ACCESS_DENIED, reason);
}

HANDLE HandleOf(const LogFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// Names come in the code page that the file functions of this process use.
UINT FileCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::wstring ToWide(const char* text) {
  const int length = MultiByteToWideChar(FileCodePage(), 0, text, -1, nullptr, 0);
  if (length == 0) ThrowLastError("MultiByteToWideChar");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(FileCodePage(), 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

std::string ToNarrow(const std::wstring& wide) {
  const int length = WideCharToMultiByte(FileCodePage(), 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length == 0) ThrowLastError("WideCharToMultiByte");
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(FileCodePage(), 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

TargetKind KindOf(DWORD fileType) {
  switch (fileType) {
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

struct Event {
  Event() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle == nullptr) ThrowLastError("CreateEventW");
  }
  ~Event() { CloseHandle(handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE handle;
};

DWORD MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

// One write at `offset` (ignored by streams). Without a deadline it waits until the system is
// done; with one, a write still pending at the deadline is cancelled and the call fails. The
// OVERLAPPED outlives the write: GetOverlappedResult waits until the cancelled write is over.
DWORD WriteAt(HANDLE handle, const char* bytes, DWORD count, std::uint64_t offset, const Deadline* deadline) {
  Event done;
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  overlapped.hEvent = done.handle;
  const bool pending = !WriteFile(handle, bytes, count, nullptr, &overlapped);
  if (pending && GetLastError() != ERROR_IO_PENDING) ThrowLastError("WriteFile");
  if (pending && deadline != nullptr && WaitForSingleObject(done.handle, MillisecondsUntil(*deadline)) == WAIT_TIMEOUT)
    CancelIoEx(handle, &overlapped);
  DWORD written = 0;
  if (!GetOverlappedResult(handle, &overlapped, &written, TRUE)) ThrowLastError("WriteFile");
  return written;
}

// The borrowed standard output may be a synchronous handle, whose write returns only once it is
// done: from the deadline on, a timer of the thread pool cancels this thread's write every
// 100 ms until the write has returned (a cancel that comes before the write starts finds none).
struct SynchronousWriteBound {
  explicit SynchronousWriteBound(Deadline deadline) {
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      ThrowLastError("DuplicateHandle");
    timer = CreateThreadpoolTimer(Cancel, thread, nullptr);
    if (timer == nullptr) {
      CloseHandle(thread);
      ThrowLastError("CreateThreadpoolTimer");
    }
    ULARGE_INTEGER due{};
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(MillisecondsUntil(deadline)) * 10000);
    FILETIME dueTime{due.LowPart, due.HighPart};
    SetThreadpoolTimer(timer, &dueTime, 100, 0);
  }
  ~SynchronousWriteBound() {
    SetThreadpoolTimer(timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(timer, TRUE);
    CloseThreadpoolTimer(timer);
    CloseHandle(thread);
  }
  SynchronousWriteBound(const SynchronousWriteBound&) = delete;
  SynchronousWriteBound& operator=(const SynchronousWriteBound&) = delete;

  static void CALLBACK Cancel(PTP_CALLBACK_INSTANCE, PVOID thread, PTP_TIMER) { CancelSynchronousIo(thread); }

  HANDLE thread = nullptr;
  PTP_TIMER timer = nullptr;
};

std::uint64_t SizeOf(HANDLE handle) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) ThrowLastError("GetFileSizeEx");
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Whether the last bytes of a file of `size` bytes are other than CR LF.
bool EndsMidLine(HANDLE handle, std::uint64_t size) {
  if (size == 0) return false;
  if (size == 1) return true;
  Event done;
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(size - 2);
  overlapped.OffsetHigh = static_cast<DWORD>((size - 2) >> 32);
  overlapped.hEvent = done.handle;
  char last[2] = {};
  DWORD read = 0;
  if (!ReadFile(handle, last, 2, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
    ThrowLastError("ReadFile");
  if (!GetOverlappedResult(handle, &overlapped, &read, TRUE)) ThrowLastError("ReadFile");
  return read != 2 || last[0] != '\r' || last[1] != '\n';
}

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

// A file is opened for reading too, to see how it ends; one that this account may only write
// is taken as it is, without that look.
// Pipes and devices exist or not; they are opened as they are, for writing only.
HANDLE OpenTarget(const OpenedName& name, bool& readable) {
  const std::wstring& path = name.path;
  readable = false;
  if (IsStreamName(name)) return OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING);
  HANDLE handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  readable = handle != INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    handle = OpenHandle(path, GENERIC_WRITE, OPEN_ALWAYS);
  return handle;
}

LogFile Checked(HANDLE handle, const OpenedName& name, bool readable, bool noLinks) {
  LogFile file{reinterpret_cast<std::intptr_t>(handle), false, TargetKind::Unknown};
  try {
    const HandleFacts facts = FactsOf(handle, noLinks ? &name.path : nullptr);
    RefuseIf(HandleRefusal(facts));
    file.kind = KindOf(facts.fileType);
    if (file.kind == TargetKind::RegularFile) {
      file.sizeAtLock = SizeOf(handle);
      file.startsMidLine = readable && EndsMidLine(handle, file.sizeAtLock);
    }
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
  return file;
}

std::wstring FinalPathOfName(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("open");
  try {
    std::wstring final = FinalPathOfHandle(handle);
    CloseHandle(handle);
    return final;
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
}

}  // namespace

// The name is judged as the system will open it, and what is judged is what is opened; the
// handle is judged again before the caller may write to it. OPEN_ALWAYS never empties, so a
// file that another writer made meanwhile is opened as it stands.
LogFile OpenLogFile(const char* name, bool noLinks) {
  const OpenedName opened = NameAsOpened(ToWide(name));
  RefuseIf(NameRefusal(opened));
  bool readable = false;
  HANDLE handle = OpenTarget(opened, readable);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("open");
  return Checked(handle, opened, readable, noLinks);
}

LogFile OpenStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) ThrowError(ERROR_INVALID_HANDLE, "standard output");
  const TargetKind kind = KindOf(GetFileType(output));
  if (kind == TargetKind::Unknown) ThrowError(ERROR_INVALID_HANDLE, "standard output type");
  return {reinterpret_cast<std::intptr_t>(output), true, kind};
}

// The record goes after the file's last byte; streams and devices have no position, and a
// write to one of them waits for room only until the deadline.
void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline) {
  const bool regular = file.kind == TargetKind::RegularFile;
  std::uint64_t offset = regular ? SizeOf(HandleOf(file)) : 0;
  std::optional<SynchronousWriteBound> bound;
  if (file.borrowed && !regular) bound.emplace(deadline);
  while (count > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    const DWORD written = WriteAt(HandleOf(file), bytes, chunk, offset, regular ? nullptr : &deadline);
    if (written == 0) ThrowError(ERROR_WRITE_FAULT, "WriteFile");
    bytes += written;
    count -= written;
    offset += written;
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

// The rules judge the name before anything is opened. A name on another machine is taken by its
// text alone: resolving it would connect to that machine, and present the server's account to
// it, before the caller's folders were even compared. An existing local file or folder resolves
// through its own handle, a new file through its folder's.
std::string RealLogPath(const char* name) {
  const OpenedName opened = NameAsOpened(ToWide(name));
  RefuseIf(NameRefusal(opened));
  if (IsNetworkName(opened)) return ToNarrow(DosForm(opened.path));
  try {
    return ToNarrow(FinalPathOfName(opened.path));
  } catch (const std::system_error&) {
    // Not there yet: its folder tells.
  }
  const std::size_t last = opened.path.find_last_of(L'\\');
  if (last == std::wstring::npos || last + 1 == opened.path.size()) ThrowError(ERROR_INVALID_NAME, "RealLogPath");
  const std::wstring folder = FinalPathOfName(opened.path.substr(0, last + 1));
  const std::wstring file = opened.path.substr(last + 1);
  return ToNarrow(folder.back() == L'\\' ? folder + file : folder + L"\\" + file);
}

std::string AbsoluteLogPath(const char* name) { return ToNarrow(DosForm(NameAsOpened(ToWide(name)).path)); }

std::string ComparablePath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

char PathSeparator() noexcept { return '\\'; }

std::string OwnModuleFolder() noexcept {
  try {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModuleFolder), &module))
      return {};
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return {};
    const std::wstring real = FinalPathOfName(path);
    return ToNarrow(real.substr(0, real.find_last_of(L'\\')));
  } catch (...) {
    return {};
  }
}

}  // namespace tevrak::platform
