// SPDX-License-Identifier: MIT
// The file operations that appending one log line needs. A name is taken as the system will open
// it; the folder it leads to is opened and held while it is judged, so that it cannot be renamed,
// replaced or remounted under the call; then the file is opened or created in that folder, never
// through a link. Every operation that can fail throws std::system_error; none of them waits for
// another writer unless it is given a wait. The caller closes what it opened on every path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tevrak::platform {

using Deadline = std::chrono::steady_clock::time_point;

// What a target is, as far as a log is concerned. The kinds after `CharacterDevice` are never a
// log: a folder, a disk or partition, a connection to another machine.
enum class TargetKind {
  RegularFile,
  Pipe,             // a pipe or FIFO
  LocalSocket,      // a Unix socket, as a system journal gives a service for its standard output
  CharacterDevice,  // the null device, a terminal or console
  Folder,
  BlockDevice,
  NetworkSocket,
  Unknown,
};

// Which file or folder a name reaches, whatever spelling, link or mount led there: Linux's device
// and inode numbers, Windows' volume serial number and file index. Zero where the system tells
// none (a pipe on Windows).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a target is: found in its folder before it is opened, or told by its handle once it is open
// and locked (`size` is then the size under the exclusion).
struct TargetFacts {
  TargetKind kind = TargetKind::Unknown;
  FileIdentity identity;
  std::uint64_t links = 0;  // names of a regular file
  std::uint64_t size = 0;   // of a regular file
};

// A name as the system will open it, told by its text alone. Windows: `path` is made absolute as
// GetFullPathNameW makes it, `absolute` is its form C:\dir\file or \\server\share\file, which the
// setting's folders take; a pipe or a device (\\.\pipe\x, NUL, COM1) is a `stream`, opened as it
// is and never created; a name on another machine (a share, a drive mapped to one) is `remote`.
// Linux: the name as given, in none of these classes.
struct LogName {
  std::string path;
  std::string absolute;
  bool stream = false;
  bool remote = false;
};

// Throws for a name that the platform's rules refuse by its text (platform/<platform>/log_refusals).
LogName NameToOpen(const std::string& name);

// The folder a name leads to, opened and held, and the name of the file in it. A symbolic link in
// the file's place is followed by taking the folder its target leads to instead, so that the file
// is then opened in the held folder by a name that is no link. `found` describes the file when it
// exists and the system tells that before an open (Linux). Windows: `path` is the folder's final
// path, under which the file is opened.
struct LogFolder {
  std::intptr_t handle = -1;
  FileIdentity identity;
  std::string entry;
  std::optional<TargetFacts> found;
  std::string path;
};

// Throws for a name whose folder cannot be opened, a loop of links, and what the platform's rules
// refuse before an open (descriptor links, the kernel's trees, a device that acts when opened).
LogFolder OpenLogFolder(const LogName& name);

// The folder's path as the system tells it from the open folder, checked to lead to it, for
// comparison with the setting's folders. Throws when it cannot be told.
std::string FinalPathOf(const LogFolder& folder);

void CloseLogFolder(LogFolder& folder) noexcept;

// An open log target: a file opened by this call, or the process's standard output, which is
// borrowed and never closed. `handle` holds the system's handle or descriptor. `startsMidLine` is
// set for a regular file this call opened and locked when it is not empty and its last byte, read
// under the exclusion, is no line feed: the next record then starts a line of its own.
struct LogFile {
  std::intptr_t handle = -1;
  bool borrowed = false;
  TargetFacts facts;
  bool startsMidLine = false;
};

// Opens the file `folder.entry` in the held folder for appending, creating it empty when it does
// not exist and never emptying one that does (also one that another writer makes meanwhile), never
// through a link, and excludes every other writer that keeps the same rule (another thread of
// this process included) while it is open. A file that another writer holds fails at once, or once
// `wait` has passed without it coming free.
LogFile OpenLogFile(const LogFolder& folder, std::chrono::milliseconds wait);

// Opens a stream name (a pipe or a device), which is never created.
LogFile OpenLogStream(const LogName& name);

// The process's standard output, for an empty name; throws when the process has none usable.
LogFile OpenStandardOutput();

// Hands all `count` bytes to the system as one record. A pipe takes it once it has room for all
// of it, so that a reader sees whole records only; waits for room end at `deadline`. A failed
// write throws and leaves the bytes already written in place. Never raises a signal in the
// process (a closed pipe, a file-size limit).
void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline);

// Cuts a regular file that this call opened back to its size under the exclusion, undoing a
// failed record; no effect on other targets. Never throws.
void CutBack(const LogFile& file) noexcept;

// Gives up the exclusion and releases the file whatever happens (a borrowed one is left open),
// then throws if the close reported a failure. `file` is spent afterwards.
void CloseLogFile(LogFile& file);

// The real, absolute path that `name` reaches, every symbolic link resolved: the file's own
// when it exists, else its folder's and the last component. Throws when neither exists.
std::string RealLogPath(const char* name);

// The identity of the file or folder `path` leads to, links followed; nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path) noexcept;

// A path in the form in which two paths of the same file compare equal byte for byte (Windows:
// lower case, backslashes), and the separator of that form.
std::string ComparablePath(std::string path);
char PathSeparator() noexcept;

// The folder that holds this library's own file (the loaded module, or the program it is linked
// into), as a real path; empty when it cannot be told. Never throws.
std::string OwnModuleFolder() noexcept;

}  // namespace tevrak::platform
