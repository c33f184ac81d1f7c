// SPDX-License-Identifier: MIT
#include "output/log_refusals.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "output/log_access.h"
#include "output/log_line.h"

namespace tevrak {
namespace {

using platform::TargetKind;

bool TooLong(std::string_view name) { return name.size() >= kLogNameField; }

bool HoldsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

struct TextRule {
  const char* reason;
  bool (*refuses)(std::string_view name, const LogAccess& access);
};

constexpr TextRule kTextRules[] = {
    {"a name of 260 bytes or more does not fit its field",
     [](std::string_view name, const LogAccess&) { return TooLong(name); }},
    {"a name that holds a NUL byte: the system would open the part before it, another file than was named",
     [](std::string_view name, const LogAccess&) { return HoldsNul(name); }},
    {"SaveLogAccess = None allows no file",
     [](std::string_view, const LogAccess& access) { return access.mode == LogAccess::Mode::None; }},
};

struct PathRule {
  const char* reason;
  bool (*refuses)(const std::string& path, const LogAccess& access);
};

bool OutsideRestrictedFolders(const std::string& path, const LogAccess& access) {
  if (access.mode != LogAccess::Mode::Restrict) return false;
  return path.empty() || std::none_of(access.folders.begin(), access.folders.end(),
                                      [&](const std::string& folder) { return IsInsideFolder(path, folder); });
}

constexpr PathRule kPathRules[] = {
    {"SaveLogAccess = Restrict allows only files inside its folders (the standard output is in none)",
     OutsideRestrictedFolders},
    {"a file directly in a module's own folder, or the tevrak.conf a module reads: SaveLog never changes the modules "
     "or their setting",
     IsProtected},
};

// What a log may be: a file, a pipe, a local socket (a journal), a device that takes lines.
// Never a disk or partition, whose writes land at its start whatever the append mode; never a
// connection to another machine (for a server of one process per connection, descriptor 1 is
// the client's own); never a file of the kernel's process and system trees.
bool IsLogKind(TargetKind kind) {
  switch (kind) {
    case TargetKind::RegularFile:
    case TargetKind::Pipe:
    case TargetKind::LocalSocket:
    case TargetKind::CharacterDevice:
      return true;
    default:
      return false;
  }
}

struct TargetRule {
  const char* reason;
  bool (*refuses)(const platform::LogFile& file);
};

constexpr TargetRule kTargetRules[] = {
    {"never a log: a folder, a disk or partition, a connection to another machine, a file of the kernel's trees",
     [](const platform::LogFile& file) { return !IsLogKind(file.kind); }},
    {"a file of 2^31 + 128 bytes or more is at its size limit",
     [](const platform::LogFile& file) { return !file.borrowed && file.sizeAtLock >= kLogFileSizeLimit; }},
};

std::string ParentOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(platform::PathSeparator());
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// Whether `name` holds the last component of `path` as a component of its own.
bool NamesComponentOf(std::string_view name, std::string_view path, char separator) {
  const std::string_view component = path.substr(path.find_last_of(separator) + 1);
  if (component.empty()) return false;
  for (std::size_t at = name.find(component); at != std::string_view::npos; at = name.find(component, at + 1)) {
    const std::size_t end = at + component.size();
    if ((at == 0 || name[at - 1] == separator) && (end == name.size() || name[end] == separator)) return true;
  }
  return false;
}

// A name can lead into a protected folder or to a protected file (through a link to one of the
// folders above, such as /lib to /usr/lib) when its text names that folder's or file's last
// component, or when it is relative: the cheap test that spares nearly every call under Full the
// resolution of its real path. Only a link of a local account's making, to the folder itself or
// the file, leads there unnamed.
bool MayLeadIntoProtected(const std::string& fileName, const LogAccess& access) {
  const char separator = platform::PathSeparator();
  if (access.protectedFolders.empty() && access.protectedFiles.empty()) return false;
  const std::string name = platform::ComparablePath(fileName);
  const auto named = [&](const std::string& path) { return NamesComponentOf(name, path, separator); };
  if (std::any_of(access.protectedFolders.begin(), access.protectedFolders.end(), named) ||
      std::any_of(access.protectedFiles.begin(), access.protectedFiles.end(), named))
    return true;
  return name.front() != separator && !std::filesystem::path(fileName).is_absolute();
}

}  // namespace

const char* RefusalOfText(std::string_view fileName, const LogAccess& access) noexcept {
  for (const TextRule& rule : kTextRules) {
    if (rule.refuses(fileName, access)) return rule.reason;
  }
  return nullptr;
}

const char* RefusalOfPath(const std::string& path, const LogAccess& access) {
  for (const PathRule& rule : kPathRules) {
    if (rule.refuses(path, access)) return rule.reason;
  }
  return nullptr;
}

const char* RefusalOfTarget(const platform::LogFile& file) noexcept {
  for (const TargetRule& rule : kTargetRules) {
    if (rule.refuses(file)) return rule.reason;
  }
  return nullptr;
}

std::string JudgedPath(const std::string& fileName, const LogAccess& access) {
  if (fileName.empty()) return {};
  if (access.mode == LogAccess::Mode::Restrict) return platform::RealLogPath(fileName.c_str());
  if (!MayLeadIntoProtected(fileName, access)) return {};
  return platform::RealLogPath(fileName.c_str());
}

bool IsProtected(const std::string& path, const LogAccess& access) {
  if (path.empty() || (access.protectedFolders.empty() && access.protectedFiles.empty())) return false;
  const std::string comparable = platform::ComparablePath(path);
  const std::string parent = ParentOf(comparable);
  const auto has = [](const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  return has(access.protectedFolders, parent) || has(access.protectedFiles, comparable);
}

}  // namespace tevrak
