// SPDX-License-Identifier: MIT
// Which Windows targets SaveLog refuses, in one place: the rules on the name, judged on the name
// as the system will open it before anything is opened, and the rules on the opened handle,
// judged before a byte is written. Each rule is a line of a table with its reason; a new rule
// gets its row in tests/windows/log_refusals_test.cpp and a sentence of docs/security.md. The
// rules shared by both platforms are in output/log_refusals.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevrak::platform {

// The name that CreateFileW is handed for `name`. A name that starts with \\?\ or \??\ reaches
// the system as written; every other one is first made absolute as GetFullPathNameW makes it
// (`.` and `..` taken away, `/` made `\`, trailing dots and spaces cut, a reserved device name
// such as COM1 or NUL in any folder made \\.\COM1). Throws when the system cannot make it.
struct OpenedName {
  std::wstring path;
  bool literal = false;  // handed on as written
};
OpenedName NameAsOpened(std::wstring_view name);

// The reason the rules refuse a name as opened, or nullptr when it may be opened.
const char* NameRefusal(const OpenedName& name) noexcept;

// A pipe (of this machine or another) or one of the devices the rules keep: a name that exists
// or not, and that is never created.
bool IsStreamName(const OpenedName& name);

// A name on another machine (a share, a remote pipe, a drive mapped to a share): under Restrict
// such a name is judged by its text alone, so that a refused one never reaches the network.
bool IsNetworkName(const OpenedName& name);

// What an opened handle is, as the system describes it.
struct HandleFacts {
  DWORD fileType = FILE_TYPE_UNKNOWN;  // GetFileType
  bool fileOfFileSystem = false;       // a file system gives it a name below a root (not a disk or volume)
  bool folder = false;
  bool reparsePoint = false;  // a link, junction or other reparse point itself, opened as such
  bool console = false;
  bool deviceTypeKnown = false;
  DWORD deviceType = 0;      // FILE_DEVICE_*, for a character device
  std::uint64_t volume = 0;  // the volume serial number and file index of a file of a file system
  std::uint64_t index = 0;
  std::uint64_t links = 0;
};
HandleFacts FactsOf(HANDLE handle);

// The reason the rules refuse an opened handle, or nullptr when it may take a record.
const char* HandleRefusal(const HandleFacts& facts) noexcept;

// A path in the form that final paths and the setting's folders take, C:\dir\file or
// \\server\share\file, without the \\?\ or \\.\ before a drive or UNC.
std::wstring DosForm(std::wstring_view path);

// The path a handle reaches, links and junctions resolved, as the system gives it (\\?\C:\dir\file,
// \\?\UNC\server\share\file). Throws when the system cannot tell.
std::wstring FinalPathOfHandle(HANDLE handle);

}  // namespace tevrak::platform
