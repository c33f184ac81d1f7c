// SPDX-License-Identifier: MIT
#include "output/log_refusals.h"

#include <algorithm>
#include <string>

#include "output/log_access.h"
#include "output/log_line.h"
#include "platform/refusal_rules.h"

namespace tevrak {
namespace {

using platform::FileIdentity;
using platform::RefusalRule;
using platform::TargetKind;

bool IsRestrict(const LogAccess& access) { return access.mode == LogAccess::Mode::Restrict; }

bool Holds(const std::vector<FileIdentity>& identities, const FileIdentity& identity) {
  return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

struct Text {
  std::string_view name;
  const LogAccess& access;
};

constexpr RefusalRule<Text> kTextRules[] = {
    {"a name of 260 bytes or more does not fit its field",
     [](const Text& t) { return t.name.size() >= kLogNameField; }},
    {"a name that holds a NUL byte: the system would open the part before it, another file than was named",
     [](const Text& t) { return t.name.find('\0') != std::string_view::npos; }},
    {"SaveLogAccess = None allows no file", [](const Text& t) { return t.access.mode == LogAccess::Mode::None; }},
    {"SaveLogAccess = Restrict allows no standard output: it is in none of its folders",
     [](const Text& t) { return IsRestrict(t.access) && t.name.empty(); }},
};

struct Name {
  const platform::LogName& name;
  const LogAccess& access;
};

bool TextInsideAllowedFolder(const Name& n) {
  return std::any_of(n.access.folders.begin(), n.access.folders.end(),
                     [&](const LogAccess::Folder& folder) { return IsInsideFolder(n.name.absolute, folder.path); });
}

constexpr RefusalRule<Name> kNameRules[] = {
    // Opening a pipe connects to its server, and opening a device may act: such a name is in no folder.
    {"SaveLogAccess = Restrict allows no pipe or device name, refused before it is opened",
     [](const Name& n) { return IsRestrict(n.access) && n.name.stream; }},
    // Judged by its text, so that a refused name never makes the server connect to that machine.
    {"SaveLogAccess = Restrict allows a name on another machine only by its text inside its folders, before it is "
     "opened",
     [](const Name& n) { return IsRestrict(n.access) && n.name.remote && !TextInsideAllowedFolder(n); }},
};

struct Folder {
  const platform::LogFolder& folder;
  const LogAccess& access;
};

// Allowed by identity (one of the folders itself, however it was reached) or by the path the
// system tells for the open folder (a folder inside one).
bool OutsideAllowedFolders(const Folder& f) {
  if (!IsRestrict(f.access)) return false;
  const auto& folders = f.access.folders;
  if (std::any_of(folders.begin(), folders.end(),
                  [&](const LogAccess::Folder& allowed) { return allowed.identity == f.folder.identity; }))
    return false;
  const std::string path = platform::FinalPathOf(f.folder);
  return std::none_of(folders.begin(), folders.end(),
                      [&](const LogAccess::Folder& allowed) { return IsInsideFolder(path, allowed.path, true); });
}

bool IsProtectedEntry(const Folder& f) {
  return std::any_of(
      f.access.protectedEntries.begin(), f.access.protectedEntries.end(), [&](const LogAccess::Entry& entry) {
        return entry.folder == f.folder.identity && entry.name == platform::ComparablePath(f.folder.entry);
      });
}

constexpr RefusalRule<Folder> kFolderRules[] = {
    {"a folder the system tells no identity of cannot be compared with the modules' folders",
     [](const Folder& f) { return f.folder.identity == FileIdentity{}; }},
    {"a file directly in a module's own folder, reached by any name, link or mount: SaveLog never changes the "
     "modules or their setting",
     [](const Folder& f) { return Holds(f.access.protectedFolders, f.folder.identity); }},
    {"the name of the tevrak.conf a module reads, where its link leads: SaveLog never writes the setting",
     IsProtectedEntry},
    {"SaveLogAccess = Restrict allows only files inside its folders", OutsideAllowedFolders},
};

struct Target {
  const platform::TargetFacts& facts;
  bool borrowed;
  const LogAccess& access;
};

// What a log may be: a file, a pipe, a local socket (a journal), a device that takes lines.
// Never a folder; never a disk or partition, whose writes land at its start whatever the append
// mode; never a connection to another machine (for a server of one process per connection,
// descriptor 1 is the client's own).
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

constexpr RefusalRule<Target> kTargetRules[] = {
    {"never a log: a folder, a disk or partition, a connection to another machine",
     [](const Target& t) { return !IsLogKind(t.facts.kind); }},
    {"a file of 2^31 + 128 bytes or more is at its size limit",
     [](const Target& t) {
       return !t.borrowed && t.facts.kind == TargetKind::RegularFile && t.facts.size >= kLogFileSizeLimit;
     }},
    {"a file of a module's folder or the tevrak.conf a module reads, reached by another name (a hard link, a mount): "
     "SaveLog never changes the modules or their setting",
     [](const Target& t) {
       return t.facts.identity != FileIdentity{} && Holds(t.access.protectedFiles, t.facts.identity);
     }},
    // A link that an account made inside an allowed folder to a file elsewhere is that file, with
    // no link to resolve: as mail delivery agents do, a file of several names is refused.
    {"SaveLogAccess = Restrict allows no file with more than one name (a hard link may lead out of its folders)",
     [](const Target& t) {
       return IsRestrict(t.access) && t.facts.kind == TargetKind::RegularFile && t.facts.links > 1;
     }},
};

}  // namespace

const char* RefusalOfText(std::string_view fileName, const LogAccess& access) noexcept {
  return platform::FirstRefusal(kTextRules, Text{fileName, access});
}

const char* RefusalOfName(const platform::LogName& name, const LogAccess& access) noexcept {
  return platform::FirstRefusal(kNameRules, Name{name, access});
}

const char* RefusalOfFolder(const platform::LogFolder& folder, const LogAccess& access) {
  return platform::FirstRefusal(kFolderRules, Folder{folder, access});
}

const char* RefusalOfTarget(const platform::TargetFacts& facts, bool borrowed, const LogAccess& access) noexcept {
  return platform::FirstRefusal(kTargetRules, Target{facts, borrowed, access});
}

}  // namespace tevrak
