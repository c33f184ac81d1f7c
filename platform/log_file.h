// The file operations that appending one log line needs. Every operation that can fail throws
// std::system_error; none of them waits for another writer. The caller closes what it opened on
// every path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrak::platform {

// An open log target: a file opened by this call, or the process's standard output, which is
// borrowed and never closed. `handle` holds the system's handle or descriptor.
struct LogFile {
  std::intptr_t handle = -1;
  bool borrowed = false;
};

// Whether `name` is an existing file system entry that is not a folder. Never throws.
bool IsExistingFile(const char* name) noexcept;

// Opens an existing file for reading and writing without emptying it, and excludes every other
// writer that keeps the same rule (another thread of this process included) while it is open.
// Throws at once when another writer holds it.
LogFile OpenExistingFile(const char* name);

// Creates the file, empty, with the same exclusion. A file of that name that appeared in the
// meantime is opened as it is and never emptied.
LogFile CreateNewFile(const char* name);

// The process's standard output, for an empty name; throws when the process has none usable.
LogFile OpenStandardOutput();

// The size in bytes of an opened file (0 for targets that have no size).
std::uint64_t FileSize(const LogFile& file);

// Places the write position after the file's last byte (no effect on a stream).
void SeekToEnd(const LogFile& file);

// Hands all `count` bytes to the system, in as many writes as it takes; a failed write throws
// and leaves the bytes already written in place. Never raises a signal in the process.
void WriteAll(const LogFile& file, const char* bytes, std::size_t count);

// Releases the file whatever happens (a borrowed one is left open), then throws if the close
// reported a failure. `file` is spent afterwards.
void CloseLogFile(LogFile& file);

}  // namespace tevrak::platform
