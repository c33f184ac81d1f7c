// SPDX-License-Identifier: MIT
// The log file operations on Windows. A name's folder is opened and held with
// FILE_FLAG_BACKUP_SEMANTICS and without FILE_SHARE_DELETE, so that it cannot be renamed while the
// file is opened under the folder's final path, with FILE_FLAG_OPEN_REPARSE_POINT so that no link
// put in the file's place is followed. Every open of a name carries SECURITY_SQOS_PRESENT and
// SECURITY_IDENTIFICATION: a pipe's server may learn who connected but never act as the server's
// account. The exclusion between writers is the sharing mode: every writer opens with
// FILE_SHARE_READ only, so while one holds the file others may read it, and a second writer
// (another thread's SaveLog or another process) fails at its open, at once unless it is given a
// wait. What is refused, by name and by handle, is decided in log_refusals.cpp.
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

// A path that the code page cannot spell exactly is refused: its narrow form would name another
// file.
std::string ToNarrow(const std::wstring& wide) {
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(FileCodePage(), 0, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (length == 0) ThrowLastError("WideCharToMultiByte");
  if (lossy) ThrowError(ERROR_NO_UNICODE_TRANSLATION, "a path this code page cannot spell");
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(FileCodePage(), 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

// Every open of a name: a pipe's server gets the server's identity to look at, never to act with.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

HANDLE OpenName(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags | kNoImpersonation, nullptr);
}

TargetKind KindOf(DWORD fileType, bool folder = false) {
  switch (fileType) {
    case FILE_TYPE_DISK:
      return folder ? TargetKind::Folder : TargetKind::RegularFile;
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

// Whether a file of `size` bytes ends anything but a line: its last byte is no line feed (CR LF
// and a bare LF both end a line).
bool EndsMidLine(HANDLE handle, std::uint64_t size) {
  if (size == 0) return false;
  Event done;
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(size - 1);
  overlapped.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
  overlapped.hEvent = done.handle;
  char last = '\n';
  DWORD read = 0;
  if (!ReadFile(handle, &last, 1, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
    ThrowLastError("ReadFile");
  if (!GetOverlappedResult(handle, &overlapped, &read, TRUE)) ThrowLastError("ReadFile");
  return read == 1 && last != '\n';
}

constexpr DWORD kFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED;

// A file is opened for reading too, to see how it ends; one that this account may only write
// is taken as it is, without that look. A link in the file's place is opened as itself.
HANDLE OpenFile(const std::wstring& path, bool& readable) {
  constexpr DWORD kFlags = kFileFlags | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = OpenName(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, kFlags);
  readable = handle != INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    handle = OpenName(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, kFlags);
  return handle;
}

// The open, tried again while another writer holds the file, up to `wait`: short pauses growing
// to 8 ms, since a sharing violation comes with no wait of its own.
HANDLE OpenFileWaiting(const std::wstring& path, bool& readable, std::chrono::milliseconds wait) {
  std::optional<Deadline> deadline;
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 8)) {
    HANDLE handle = OpenFile(path, readable);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || wait.count() == 0) ThrowError(error, "open");
    const auto now = std::chrono::steady_clock::now();
    if (!deadline) deadline = now + wait;
    if (now >= *deadline) ThrowError(error, "open");
    Sleep(std::min(pause, MillisecondsUntil(*deadline)));
  }
}

TargetFacts TargetFactsOf(const HandleFacts& facts) {
  TargetFacts target;
  target.kind = KindOf(facts.fileType, facts.folder);
  target.identity = {facts.volume, facts.index};
  target.links = facts.links;
  return target;
}

LogFile Checked(HANDLE handle, bool readable) {
  LogFile file;
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  try {
    const HandleFacts facts = FactsOf(handle);
    RefuseIf(HandleRefusal(facts));
    file.facts = TargetFactsOf(facts);
    if (file.facts.kind == TargetKind::RegularFile) {
      file.facts.size = SizeOf(handle);
      file.startsMidLine = readable && EndsMidLine(handle, file.facts.size);
    }
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
  return file;
}

// The path a name leads to, links and junctions followed, as the system gives it.
std::wstring FinalPathOfName(const std::wstring& path) {
  HANDLE handle = OpenName(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS);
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

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(DosForm(a).c_str(), -1, DosForm(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring Joined(const std::wstring& folder, const std::wstring& entry) {
  return !folder.empty() && folder.back() == L'\\' ? folder + entry : folder + L"\\" + entry;
}

// The folder is held without FILE_SHARE_DELETE: nobody renames or removes it, nor a folder above
// it (which that would move), while it is held. An access that takes part in sharing is needed for
// that: traversing it, or where that is not granted, listing it.
HANDLE OpenHeldFolder(const std::wstring& path) {
  constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE folder =
      OpenName(path, FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kSharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (folder == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    folder =
        OpenName(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kSharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (folder == INVALID_HANDLE_VALUE) ThrowLastError("open");
  return folder;
}

// As many links as one name may pass through.
constexpr int kMostLinks = 32;

FileIdentity IdentityOfInformation(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

LogName NameToOpen(const std::string& name) {
  const OpenedName opened = NameAsOpened(ToWide(name.c_str()));
  RefuseIf(NameRefusal(opened));
  LogName result;
  result.path = ToNarrow(opened.path);
  result.absolute = ToNarrow(DosForm(opened.path));
  result.stream = IsStreamName(opened);
  result.remote = IsNetworkName(opened);
  return result;
}

// Each round opens the folder of `path` and looks at the file in it under the folder's final path.
// A link or junction in the file's place is resolved to where it leads, and that is judged the
// same way; a reparse point that leads nowhere else is opened as itself, and refused.
LogFolder OpenLogFolder(const LogName& name) {
  std::wstring path = ToWide(name.path.c_str());
  for (int links = 0;; ++links) {
    const std::size_t last = path.find_last_of(L'\\');
    if (last == std::wstring::npos) ThrowError(ERROR_INVALID_NAME, "open");
    const std::wstring entry = path.substr(last + 1);
    if (entry.empty() || entry == L"." || entry == L"..") ThrowError(ERROR_INVALID_NAME, "open");
    HANDLE folder = OpenHeldFolder(path.substr(0, last + 1));
    try {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(folder, &information)) ThrowLastError("GetFileInformationByHandle");
      if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ThrowError(ERROR_DIRECTORY, "open");
      const std::wstring final = FinalPathOfHandle(folder);
      const std::wstring file = Joined(final, entry);
      const DWORD attributes = GetFileAttributesW(file.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        std::wstring target = FinalPathOfName(file);
        if (!SamePath(target, file)) {
          if (links == kMostLinks) ThrowError(ERROR_CANT_RESOLVE_FILENAME, "open");
          CloseHandle(folder);
          path = std::move(target);
          continue;
        }
      }
      LogFolder result;
      result.handle = reinterpret_cast<std::intptr_t>(folder);
      result.identity = IdentityOfInformation(information);
      result.entry = ToNarrow(entry);
      result.path = ToNarrow(final);
      return result;
    } catch (...) {
      CloseHandle(folder);
      throw;
    }
  }
}

std::string FinalPathOf(const LogFolder& folder) { return ToNarrow(DosForm(ToWide(folder.path.c_str()))); }

void CloseLogFolder(LogFolder& folder) noexcept {
  if (folder.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(folder.handle));
  folder.handle = -1;
}

// OPEN_ALWAYS never empties, so a file that another writer made meanwhile is opened as it stands.
LogFile OpenLogFile(const LogFolder& folder, std::chrono::milliseconds wait) {
  const std::wstring path = Joined(ToWide(folder.path.c_str()), ToWide(folder.entry.c_str()));
  bool readable = false;
  HANDLE handle = OpenFileWaiting(path, readable, wait);
  return Checked(handle, readable);
}

// Pipes and devices exist or not; they are opened as they are, for writing only.
LogFile OpenLogStream(const LogName& name) {
  HANDLE handle = OpenName(ToWide(name.path.c_str()), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, kFileFlags);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("open");
  return Checked(handle, false);
}

LogFile OpenStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) ThrowError(ERROR_INVALID_HANDLE, "standard output");
  LogFile file;
  file.handle = reinterpret_cast<std::intptr_t>(output);
  file.borrowed = true;
  file.facts.kind = KindOf(GetFileType(output));
  if (file.facts.kind == TargetKind::Unknown) ThrowError(ERROR_INVALID_HANDLE, "standard output type");
  return file;
}

// The record goes after the file's last byte; streams and devices have no position, and a
// write to one of them waits for room only until the deadline.
void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline) {
  const bool regular = file.facts.kind == TargetKind::RegularFile;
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
  if (file.borrowed || file.facts.kind != TargetKind::RegularFile) return;
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(file.facts.size);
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

// A name on another machine is taken by its text alone: resolving it would connect to that
// machine, and present the server's account to it. An existing local file or folder resolves
// through its own handle, a new file through its folder's.
std::string RealLogPath(const char* name) {
  const OpenedName opened = NameAsOpened(ToWide(name));
  RefuseIf(NameRefusal(opened));
  if (IsNetworkName(opened)) return ToNarrow(DosForm(opened.path));
  try {
    return ToNarrow(DosForm(FinalPathOfName(opened.path)));
  } catch (const std::system_error&) {
    // Not there yet: its folder tells.
  }
  const std::size_t last = opened.path.find_last_of(L'\\');
  if (last == std::wstring::npos || last + 1 == opened.path.size()) ThrowError(ERROR_INVALID_NAME, "RealLogPath");
  const std::wstring folder = DosForm(FinalPathOfName(opened.path.substr(0, last + 1)));
  return ToNarrow(Joined(folder, opened.path.substr(last + 1)));
}

std::optional<FileIdentity> IdentityOf(const std::string& path) noexcept {
  try {
    HANDLE handle =
        OpenName(ToWide(path.c_str()), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool described = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    const FileIdentity identity = IdentityOfInformation(information);
    if (!described || identity == FileIdentity{}) return std::nullopt;
    return identity;
  } catch (...) {
    return std::nullopt;
  }
}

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
    const std::wstring real = DosForm(FinalPathOfName(path));
    return ToNarrow(real.substr(0, real.find_last_of(L'\\')));
  } catch (...) {
    return {};
  }
}

}  // namespace tevrak::platform
