// SPDX-License-Identifier: MIT
// Appending one line to a log file on the server's machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevrak {

struct LogAccess;

// A name is held in a field of this many bytes with its terminating NUL; longer names fail.
inline constexpr std::size_t kLogNameField = 260;
// An existing file takes records only while it is smaller than this.
inline constexpr std::uint64_t kLogFileSizeLimit = 2147483776;  // 2^31 + 128
// How long a call waits for a pipe's reader to make room for the record, as for a receiver.
inline constexpr std::chrono::milliseconds kLogPipeWaitBound{10000};

// Appends `line` and CR LF, as one record, at the end of the file `fileName`, creating it when
// it does not exist; an empty name writes to the process's standard output. The record starts a
// line: after a file whose last byte is no line feed it begins with CR LF. Throws on any failure:
// a file held by another writer (once SaveLogWait has passed), a folder, a missing path, a refusal
// (output/log_refusals.h and the platform's own rules), a failed write or close. A failed record
// leaves a regular file as it was (a file the call created stays, empty), and a pipe gets it
// whole or not at all unless its reader stops part-way through a record longer than the pipe can
// hold. The file is closed before it returns or throws. SaveLogAccess, as the module read it when
// it was loaded, decides which names it may write.
void AppendLogLine(const std::string& fileName, const std::string& line);

// The same under the setting `access`.
void AppendLogLine(const std::string& fileName, const std::string& line, const LogAccess& access);

// AppendLogLine with every failure of any kind folded into the result: 0 when the record was
// written and the file closed, -1 otherwise. Nothing is thrown.
std::int32_t SaveLogLine(std::string_view fileName, std::string_view line) noexcept;

}  // namespace tevrak
