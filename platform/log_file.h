// SPDX-License-Identifier: MIT
// The file operations that appending one log line needs. Every operation that can fail throws
// std::system_error; none of them waits for another writer. The caller closes what it opened on
// every path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tevrak::platform {

using Deadline = std::chrono::steady_clock::time_point;

// What an opened target is, as far as a log is concerned. The kinds after `CharacterDevice`
// are never a log: a disk or partition, a connection to another machine, a file of the kernel's
// process or system trees (Linux /proc, /sys and their kin).
enum class TargetKind {
  RegularFile,
  Pipe,             // a pipe or FIFO
  LocalSocket,      // a Unix socket, as a system journal gives a service for its standard output
  CharacterDevice,  // the null device, a terminal or console
  Folder,
  BlockDevice,
  NetworkSocket,
  KernelFile,
  Unknown,
};

// An open log target: a file opened by this call, or the process's standard output, which is
// borrowed and never closed. `handle` holds the system's handle or descriptor. `sizeAtLock` is
// a regular file's size once the exclusion was taken (0 for other kinds). `startsMidLine` is
// set for a regular file this call opened and locked when it is not empty and its last two
// bytes, read under the exclusion, are not CR LF: the next record then starts a line of its own.
struct LogFile {
  std::intptr_t handle = -1;
  bool borrowed = false;
  TargetKind kind = TargetKind::Unknown;
  std::uint64_t sizeAtLock = 0;
  bool startsMidLine = false;
};

// Opens the file `name` for appending, creating it empty when it does not exist and never
// emptying one that does (also one that another writer makes meanwhile), and excludes every
// other writer that keeps the same rule (another thread of this process included) while it is
// open. Throws at once when another writer holds it, and for names that reach a file through
// one of the system's descriptor links (Linux /proc/<pid>/fd, /dev/fd) or the device namespace
// (Windows \\.\ and \\?\ names of disks and volumes). When `noLinks` is set, a name whose
// resolution meets a symbolic link at all is refused.
LogFile OpenLogFile(const char* name, bool noLinks = false);

// The process's standard output, for an empty name; throws when the process has none usable.
LogFile OpenStandardOutput();

// Hands all `count` bytes to the system as one record. A pipe takes it once it has room for all
// of it, so that a reader sees whole records only; waits for room end at `deadline`. A failed
// write throws and leaves the bytes already written in place. Never raises a signal in the
// process (a closed pipe, a file-size limit).
void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline);

// Cuts a regular file that this call opened back to `sizeAtLock`, undoing a failed record; no
// effect on other targets. Never throws.
void CutBack(const LogFile& file) noexcept;

// Releases the file whatever happens (a borrowed one is left open), then throws if the close
// reported a failure. `file` is spent afterwards.
void CloseLogFile(LogFile& file);

// The real, absolute path that `name` reaches, every symbolic link resolved: the file's own
// when it exists, else its folder's and the last component. Throws when neither exists.
std::string RealLogPath(const char* name);

// A path in the form in which two paths of the same file compare equal byte for byte (Windows:
// lower case, backslashes), and the separator of that form.
std::string ComparablePath(std::string path);
char PathSeparator() noexcept;

// The folder that holds this library's own file (the loaded module, or the program it is linked
// into), as a real path; empty when it cannot be told. Never throws.
std::string OwnModuleFolder() noexcept;

}  // namespace tevrak::platform
