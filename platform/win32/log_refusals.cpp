// SPDX-License-Identifier: MIT
#include "platform/win32/log_refusals.h"

#include <winioctl.h>
#include <winternl.h>

#include <cwctype>
#include <system_error>
#include <vector>

#include "platform/refusal_rules.h"

namespace tevrak::platform {
namespace {

// Decides whether a log target may be opened and written to, first from the text of its name and
// then from what the opened handle turns out to be. A name goes through NameAsOpened, and the
// result feeds NameRefusal, IsStreamName and IsNetworkName; once a handle is open, FactsOf gathers
// its properties and HandleRefusal judges them. Both refusals are driven by tables whose rows pair
// a reason with a test that returns true to refuse. The helpers work on views into the caller's
// string, so that string must outlive them.
bool SameNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

bool StartsNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

// A doubled backslash gives an empty part, but a backslash at the very end adds none:
// `\\srv\share\` splits into "", "", "srv" and "share".
std::vector<std::wstring_view> Components(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find(L'\\'), path.size());
    parts.push_back(path.substr(0, end));
    // The last part has no backslash after it, so end + 1 would pass the end of the view, which
    // remove_prefix does not allow.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return parts;
}

// What follows \\.\, \\?\ or \??\: the system's own names of devices, disks and volumes.
bool InDeviceNamespace(std::wstring_view path, std::wstring_view& rest) {
  // `rest` is set on a match and otherwise keeps what the caller put there.
  for (std::wstring_view prefix : {L"\\\\.\\", L"\\\\?\\", L"\\??\\"}) {
    if (path.substr(0, prefix.size()) == prefix) {
      rest = path.substr(prefix.size());
      return true;
    }
  }
  return false;
}

// A path on a drive below its root (C:\dir), or with `root`, the drive's root C:\ too.
bool IsDrivePath(std::wstring_view rest, bool root = false) {
  return rest.size() >= (root ? 3u : 4u) && std::iswalpha(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
}

// The number must follow the stem directly and not start with 0: COM1 and com12 pass, while COM,
// COM0, COM01 and COM1x do not.
bool IsNumbered(std::wstring_view name, std::wstring_view stem) {
  if (name.size() <= stem.size() || !StartsNoCase(name, stem) || name[stem.size()] == L'0') return false;
  for (wchar_t c : name.substr(stem.size())) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// The devices of the same classes as on Linux: the null device, consoles, serial lines and
// printers (AUX and PRN are the system's names of COM1 and LPT1).
bool IsKeptDeviceName(std::wstring_view name) {
  for (std::wstring_view kept : {L"NUL", L"CON", L"CONOUT$", L"AUX", L"PRN"}) {
    if (SameNoCase(name, kept)) return true;
  }
  return IsNumbered(name, L"COM") || IsNumbered(name, L"LPT");
}

bool IsUncRest(std::wstring_view rest) {
  if (!StartsNoCase(rest, L"UNC\\")) return false;
  // The 4 skips `UNC\`. Server, share and something below them are needed: `UNC\srv\share\a.log`
  // gives three parts and passes, `UNC\srv\share` gives two and fails.
  const auto parts = Components(rest.substr(4));
  return parts.size() >= 3 && !parts[0].empty() && !parts[1].empty() && !parts.back().empty();
}

// 5 is the length of `pipe\`, so the bare prefix without a pipe's name is not a pipe.
bool IsPipeRest(std::wstring_view rest) { return StartsNoCase(rest, L"pipe\\") && rest.size() > 5; }

bool IsPlainUnc(std::wstring_view path) {
  std::wstring_view rest;
  // `\\.\` and `\\?\` also start with two backslashes, so they have to be ruled out before the
  // name counts as \\server\share.
  return path.substr(0, 2) == L"\\\\" && !InDeviceNamespace(path, rest);
}

bool HasDotComponent(const OpenedName& name) {
  if (!name.literal) return false;
  // A literal name starts with one of two prefixes of four characters, which NameAsOpened has
  // checked; substr would throw on a shorter path.
  for (std::wstring_view part : Components(std::wstring_view(name.path).substr(4))) {
    if (part == L"." || part == L"..") return true;
  }
  return false;
}

bool IsRefusedDeviceName(const OpenedName& name) {
  std::wstring_view rest;
  if (!InDeviceNamespace(name.path, rest)) return false;
  // `\\.\PhysicalDrive0` and `\\.\C:` match none of the four and are refused. So is `\\?\C:\`,
  // because IsDrivePath is called here without `root`; `\\?\C:\logs\a.log` passes.
  return !IsDrivePath(rest) && !IsUncRest(rest) && !IsPipeRest(rest) && !IsKeptDeviceName(rest);
}

constexpr RefusalRule<OpenedName> kNameRules[] = {
    {"a name handed on as written holds a . or .. component, which the system does not take away", HasDotComponent},
    {"a device-namespace name that is not a file's path, a pipe, NUL, a console, COMn or LPTn: a disk, a "
     "volume or another device",
     IsRefusedDeviceName},
};

// The counterpart of IsKeptDeviceName for an opened handle: a class of device kept in one must be
// kept in the other, or its name passes and its handle is refused.
bool IsKeptDeviceType(DWORD type) {
  switch (type) {
    case FILE_DEVICE_NULL:
    case FILE_DEVICE_CONSOLE:
    case FILE_DEVICE_SCREEN:
    case FILE_DEVICE_SERIAL_PORT:
    case FILE_DEVICE_MODEM:
    case FILE_DEVICE_PARALLEL_PORT:
    case FILE_DEVICE_PRINTER:
      return true;
    default:
      return false;
  }
}

constexpr RefusalRule<HandleFacts> kHandleRules[] = {
    {"a disk or a volume itself, not a file of its file system, where a record lands at its start",
     [](const HandleFacts& f) { return f.fileType == FILE_TYPE_DISK && !f.fileOfFileSystem; }},
    {"a folder", [](const HandleFacts& f) { return f.fileType == FILE_TYPE_DISK && f.folder; }},
    {"a device that is never a log: only NUL, a console, a serial line and a printer are",
     [](const HandleFacts& f) {
       // A console passes without its device type. For other character devices an unknown type
       // refuses, so a failed query does not let a device through.
       return f.fileType == FILE_TYPE_CHAR && !f.console && !(f.deviceTypeKnown && IsKeptDeviceType(f.deviceType));
     }},
    {"neither a file, a pipe nor a device",
     [](const HandleFacts& f) {
       return f.fileType != FILE_TYPE_DISK && f.fileType != FILE_TYPE_CHAR && f.fileType != FILE_TYPE_PIPE;
     }},
    {"a link, junction or other reparse point in the file's place, which may lead elsewhere",
     [](const HandleFacts& f) { return f.reparsePoint; }},
};

// A drive letter is on this machine when the system maps it to a disk's volume, a CD or a floppy,
// or substitutes a folder of such a drive for it; anything else (a redirector, a share) counts as
// the network.
bool IsLocalDrive(wchar_t letter, int depth = 0) {
  const wchar_t drive[] = {letter, L':', L'\0'};
  wchar_t target[1024];
  // A substituted drive can lead to another one, even in a circle. Depths 0 to 4 are followed;
  // past that the drive counts as not local.
  if (depth > 4 || QueryDosDeviceW(drive, target, 1024) == 0) return false;
  // The buffer may hold several strings, each ended by a null; the view stops at the first, which
  // is the mapping in force.
  const std::wstring_view mapped(target);
  for (std::wstring_view local : {L"\\Device\\Harddisk", L"\\Device\\CdRom", L"\\Device\\Floppy"}) {
    if (StartsNoCase(mapped, local)) return true;
  }
  std::wstring_view rest;
  return InDeviceNamespace(mapped, rest) && rest.size() >= 2 && std::iswalpha(rest[0]) && rest[1] == L':' &&
         IsLocalDrive(rest[0], depth + 1);
}

// The device type of a handle is told only by ntdll, which every process has loaded; the module
// keeps to the system DLLs it imports already.
using QueryVolumeInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
QueryVolumeInformationFile QueryVolumeInformation() {
  // Looked up once, on the first call. The result is null if the function is not found, which
  // FactsOf checks before calling it.
  static const auto query = reinterpret_cast<QueryVolumeInformationFile>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
  return query;
}

}  // namespace

std::wstring DosForm(std::wstring_view path) {
  std::wstring_view rest;
  if (!InDeviceNamespace(path, rest)) return std::wstring(path);
  if (StartsNoCase(rest, L"UNC\\")) return L"\\\\" + std::wstring(rest.substr(4));
  // Here the root counts too, so `\\?\C:\` becomes C:\. Other device names, such as `\\.\COM1`,
  // come back unchanged.
  if (IsDrivePath(rest, true)) return std::wstring(rest);
  return std::wstring(path);
}

OpenedName NameAsOpened(std::wstring_view name) {
  if (name.substr(0, 4) == L"\\\\?\\" || name.substr(0, 4) == L"\\??\\") return {std::wstring(name), true};
  // GetFullPathNameW needs a terminating null, which a string_view does not promise.
  const std::wstring text(name);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "GetFullPathNameW");
    // On success the length leaves out the null and is below the buffer's size; otherwise it is
    // the size needed with the null. A result of 300 characters first returns 301, the buffer
    // grows to 302, and the second call returns 300.
    if (length < full.size()) {
      full.resize(length);
      return {full, false};
    }
    full.resize(length + 1);
  }
}

const char* NameRefusal(const OpenedName& name) noexcept { return FirstRefusal(kNameRules, name); }

bool IsStreamName(const OpenedName& name) {
  std::wstring_view rest;
  if (InDeviceNamespace(name.path, rest)) return IsPipeRest(rest) || IsKeptDeviceName(rest);
  // `\\srv\pipe\name` splits into "", "", "srv", "pipe" and "name", so the share is at index 3 and
  // a pipe's name needs a fifth part.
  const auto parts = Components(std::wstring_view(name.path));
  return IsPlainUnc(name.path) && parts.size() > 4 && SameNoCase(parts[3], L"pipe");
}

bool IsNetworkName(const OpenedName& name) {
  // Brought to one form first, so that `\\?\UNC\srv\share\a` and `\\srv\share\a` get the same
  // answer.
  const std::wstring path = DosForm(name.path);
  if (IsPlainUnc(path)) return true;
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\') return !IsLocalDrive(path[0]);
  return false;
}

std::wstring FinalPathOfHandle(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0)
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "GetFinalPathNameByHandleW");
    // The same growing buffer as in NameAsOpened: a length not below the buffer's size is the size
    // needed.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

// A query that fails does not throw but leaves its facts at their defaults. The handle rules
// refuse on those: a disk handle that cannot be described has fileOfFileSystem false.
HandleFacts FactsOf(HANDLE handle) {
  HandleFacts facts;
  facts.fileType = GetFileType(handle);
  if (facts.fileType == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    // The structure is followed by room for 32768 UTF-16 units, since the name is written behind
    // its header.
    std::vector<char> name(sizeof(FILE_NAME_INFO) + 64 * 1024);
    auto* named = reinterpret_cast<FILE_NAME_INFO*>(name.data());
    const bool described = GetFileInformationByHandle(handle, &information);
    const bool hasName = GetFileInformationByHandleEx(handle, FileNameInfo, named, static_cast<DWORD>(name.size()));
    facts.folder = described && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.reparsePoint = described && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // FileNameLength counts bytes. A root is a lone backslash of 2 bytes and does not pass; `\a`
    // has 4 and does.
    facts.fileOfFileSystem = described && hasName && named->FileNameLength > sizeof(wchar_t);
    if (described) {
      facts.volume = information.dwVolumeSerialNumber;
      // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
      facts.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
      facts.links = information.nNumberOfLinks;
    }
  }
  if (facts.fileType == FILE_TYPE_CHAR) {
    DWORD mode = 0;
    facts.console = GetConsoleMode(handle, &mode);
    IO_STATUS_BLOCK status{};
    FILE_FS_DEVICE_INFORMATION device{};
    const auto query = QueryVolumeInformation();
    // 0 is STATUS_SUCCESS. `device` starts zeroed, so after a failure deviceType is 0 and has
    // meaning only together with deviceTypeKnown.
    facts.deviceTypeKnown =
        query != nullptr && query(handle, &status, &device, sizeof device, FileFsDeviceInformation) == 0;
    facts.deviceType = device.DeviceType;
  }
  return facts;
}

const char* HandleRefusal(const HandleFacts& facts) noexcept { return FirstRefusal(kHandleRules, facts); }

}  // namespace tevrak::platform
