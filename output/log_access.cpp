// SPDX-License-Identifier: MIT
#include "output/log_access.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/directory_entry.h"
#include "platform/log_file.h"

namespace tevrak {
namespace {

namespace fs = std::filesystem;

// A settings file is a few lines; anything larger is no settings file.
constexpr std::uintmax_t kLargestConf = 1 << 20;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The sizes are compared first because std::equal reads as many characters of `b` as `a` has. The
// casts keep bytes above 0x7F from reaching std::tolower as negative values, which is undefined.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Text holds no control bytes but the tab: a NUL (UTF-16's every other byte), a CR inside a line.
bool IsText(std::string_view line) {
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return c != '\t' && static_cast<unsigned char>(c) < 0x20; });
}

// A folder of the list as its real path, or nothing when it is not an existing folder.
void AddFolder(LogAccess& access, std::string_view folder, const std::string& confFolder) {
  // An absolute `folder` replaces `confFolder` in this join; only a relative one is appended to
  // it.
  const fs::path path = fs::path(confFolder) / fs::path(std::string(folder));
  std::error_code error;
  if (!fs::is_directory(path, error)) return;
  try {
    access.folders.push_back(platform::RealLogPath(path.string().c_str()));
  } catch (...) {
    // A folder that cannot be resolved allows nothing.
  }
}

// The setting's value, or nothing when it is none of the three forms.
std::optional<LogAccess> ParseValue(std::string_view value, const std::string& confFolder) {
  // The min turns npos into the full length, so a value without a blank is all word and `rest` is
  // empty.
  const std::size_t wordEnd = std::min(value.find_first_of(" \t"), value.size());
  const std::string_view word = value.substr(0, wordEnd);
  const std::string_view rest = Trimmed(value.substr(wordEnd));
  LogAccess access;
  // Text after Full or None skips both returns and ends at nullopt below, which the caller turns
  // into None.
  if (SameWord(word, "Full") && rest.empty()) return access;
  access.mode = LogAccess::Mode::None;
  if (SameWord(word, "None") && rest.empty()) return access;
  if (!SameWord(word, "Restrict")) return std::nullopt;
  access.mode = LogAccess::Mode::Restrict;
  // Empty pieces are skipped: "/a;;/b" adds /a and /b. A Restrict left with no folder at all is
  // still returned as Restrict, and with an empty list no file is inside.
  for (std::string_view list = rest; !list.empty();) {
    const std::size_t semicolon = std::min(list.find(';'), list.size());
    const std::string_view folder = Trimmed(list.substr(0, semicolon));
    if (!folder.empty()) AddFolder(access, folder, confFolder);
    list.remove_prefix(std::min(semicolon + 1, list.size()));
  }
  return access;
}

// Where `path` leads, its links followed also when the last of them dangles.
std::string LinkedPath(fs::path path) {
  // The bound ends a loop of links that lead to each other.
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    // A relative target counts from the folder that holds the link, not from the working
    // directory.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  try {
    return platform::RealLogPath(path.string().c_str());
  } catch (...) {
    return path.lexically_normal().string();
  }
}

// The module folders of a server's layout beside `moduleFolder`: <root>/UDF and <root>/plugins/udr.
std::optional<fs::path> SiblingModuleFolder(const fs::path& moduleFolder) {
  // Works both ways: /srv/UDF gives /srv/plugins/udr, and /srv/plugins/udr gives /srv/UDF.
  const fs::path parent = moduleFolder.parent_path();
  if (SameWord(moduleFolder.filename().string(), "UDF")) return parent / "plugins" / "udr";
  if (SameWord(moduleFolder.filename().string(), "udr") && SameWord(parent.filename().string(), "plugins"))
    return parent.parent_path() / "UDF";
  return std::nullopt;
}

void Protect(LogAccess& access, const std::string& moduleFolder) {
  std::vector<std::string> folders{moduleFolder};
  std::error_code error;
  const auto sibling = SiblingModuleFolder(moduleFolder);
  if (sibling && fs::is_directory(*sibling, error)) folders.push_back(LinkedPath(*sibling));
  for (const std::string& folder : folders) {
    access.protectedFolders.push_back(platform::ComparablePath(folder));
    // The path is protected whether or not a tevrak.conf exists there yet, so SaveLog cannot
    // create one either.
    access.protectedFiles.push_back(platform::ComparablePath(LinkedPath(fs::path(folder) / "tevrak.conf")));
  }
}

LogAccess ReadSetting(const std::string& moduleFolder) {
  const LogAccess none{LogAccess::Mode::None, {}, {}, {}};
  const fs::path conf = fs::path(moduleFolder) / "tevrak.conf";
  // Only a name known to be absent gives Full; when that cannot be told, the checks below decide.
  if (!platform::HasDirectoryEntry(conf.string())) return {};
  std::error_code error;
  // Both calls follow links, so a dangling one is no regular file. A failed file_size returns the
  // largest uintmax_t, which is over the limit too.
  if (!fs::is_regular_file(conf, error) || fs::file_size(conf, error) > kLargestConf || error) return none;
  std::ifstream in(conf, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A failed open sets failbit without eofbit and so ends here as None.
  if (!in.good() && !in.eof()) return none;
  // With tevrak.conf a link to /etc/db/tevrak.conf, the folder "logs" means /etc/db/logs.
  const std::string real = platform::RealLogPath(conf.string().c_str());
  return ParseLogAccess(text, fs::path(real).parent_path().string());
}

// Set by dynamic initialisation, so a static initialiser in another source file must not rely on
// it through LoadedLogAccess.
const LogAccess kLoadedAccess = ReadLogAccess(platform::OwnModuleFolder());

}  // namespace

LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder) {
  const LogAccess none{LogAccess::Mode::None, {}, {}, {}};
  // Left in place, the mark would become part of the first line's name and turn the setting into
  // None.
  if (confText.substr(0, 3) == "\xEF\xBB\xBF") confText.remove_prefix(3);
  LogAccess access;
  while (!confText.empty()) {
    const std::size_t lineEnd = std::min(confText.find('\n'), confText.size());
    std::string_view line = confText.substr(0, lineEnd);
    confText.remove_prefix(std::min(lineEnd + 1, confText.size()));
    // The comment goes before IsText looks at the line, so control bytes inside comments do no
    // harm, but a folder name cannot contain '#'.
    line = Trimmed(line.substr(0, std::min(line.find('#'), line.size())));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (!IsText(line) || equals == std::string_view::npos ||
        !SameWord(Trimmed(line.substr(0, equals)), "SaveLogAccess"))
      return none;
    const auto value = ParseValue(Trimmed(line.substr(equals + 1)), confFolder);
    if (!value) return none;
    // A later line replaces the earlier one whole; folder lists are not merged.
    access = *value;
  }
  return access;
}

LogAccess ReadLogAccess(const std::string& moduleFolder) noexcept {
  try {
    if (moduleFolder.empty()) return {};
    // Starting from None means that an exception in ReadSetting leaves None standing, and Protect
    // still runs.
    LogAccess access{LogAccess::Mode::None, {}, {}, {}};
    try {
      access = ReadSetting(moduleFolder);
    } catch (...) {
      // A file that cannot be read as a setting allows nothing.
    }
    // Must follow ReadSetting, whose assignment would overwrite the protected lists.
    Protect(access, moduleFolder);
    return access;
  } catch (...) {
    return {LogAccess::Mode::None, {}, {}, {}};
  }
}

const LogAccess& LoadedLogAccess() noexcept { return kLoadedAccess; }

bool IsInsideFolder(const std::string& realPath, const std::string& folder) {
  const std::string path = platform::ComparablePath(realPath);
  std::string inside = platform::ComparablePath(folder);
  const char separator = platform::PathSeparator();
  if (inside.empty()) return false;
  // With the separator added, /var/log holds /var/log/a but not /var/logs/a. A root that already
  // ends in one gets no second.
  if (inside.back() != separator) inside += separator;
  return path.size() > inside.size() && path.compare(0, inside.size(), inside) == 0;
}

}  // namespace tevrak
