// SPDX-License-Identifier: MIT
// Which Windows targets SaveLog refuses, in one place: the rules on the name, judged on the name
// as the system will open it before anything is opened, and the rules on the opened handle,
// judged before a byte is written. Each rule is a line of a table with its reason.
#pragma once

#include <windows.h>

#include <cstddef>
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

// `name` made absolute as GetFullPathNameW makes it when the name is opened, without opening
// anything, in the form C:\dir\file or \\server\share\file.
std::string AbsoluteLogPath(const char* name);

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
  bool console = false;
  bool deviceTypeKnown = false;
  DWORD deviceType = 0;             // FILE_DEVICE_*, for a character device
  bool reachesAnotherPath = false;  // its final path is not `expectedPath`
};
HandleFacts FactsOf(HANDLE handle, const std::wstring* expectedPath = nullptr);

// The reason the rules refuse an opened handle, or nullptr when it may take a record.
const char* HandleRefusal(const HandleFacts& facts) noexcept;

// A path in the form that final paths and the setting's folders take, C:\dir\file or
// \\server\share\file, without the \\?\ or \\.\ before a drive or UNC.
std::wstring DosForm(std::wstring_view path);

// The path a handle reaches, links and junctions resolved, in the form C:\dir\file or
// \\server\share\file. Throws when the system cannot tell.
std::wstring FinalPathOfHandle(HANDLE handle);

}  // namespace tevrak::platform
