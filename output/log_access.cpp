// SPDX-License-Identifier: MIT
#include "output/log_access.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/directory_entry.h"
#include "platform/log_file.h"

namespace tevrak {
namespace {

namespace fs = std::filesystem;

LogAccess AllowingNothing() {
  LogAccess access;
  access.mode = LogAccess::Mode::None;
  return access;
}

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

// A comment starts at a `#` at the start of the line or after white space; a `#` inside a word,
// such as a folder named #logs, is the word's.
std::string_view WithoutComment(std::string_view line) {
  for (std::size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') return line.substr(0, at);
  }
  return line;
}

// Text holds no control bytes but the tab: a NUL (UTF-16's every other byte), a CR inside a line.
bool IsText(std::string_view line) {
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return c != '\t' && static_cast<unsigned char>(c) < 0x20; });
}

// A folder of the list as its real path and identity, or nothing when it is not an existing
// folder.
void AddFolder(LogAccess& access, std::string_view folder, const std::string& confFolder) {
  const fs::path path = fs::path(confFolder) / fs::path(std::string(folder));
  std::error_code error;
  if (!fs::is_directory(path, error)) return;
  try {
    const auto identity = platform::IdentityOf(path.string());
    if (identity) access.folders.push_back({platform::RealLogPath(path.string().c_str()), *identity});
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

// SaveLogWait's milliseconds: decimal digits, at most kLongestLogWait.
std::optional<std::chrono::milliseconds> ParseWait(std::string_view value) {
  if (value.empty() || value.size() > 5 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::chrono::milliseconds wait(std::stoi(std::string(value)));
  if (wait > kLongestLogWait) return std::nullopt;
  return wait;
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

// The folder in `parent` whose name is `name` in any case (a server's own may be udf).
std::optional<fs::path> FolderNamed(const fs::path& parent, std::string_view name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
    if (SameWord(entry.path().filename().string(), name) && entry.is_directory(error)) return entry.path();
  }
  return std::nullopt;
}

// The other module folder of a server's layout beside `moduleFolder`: <root>/UDF and
// <root>/plugins/udr, the names in any case.
std::optional<fs::path> SiblingModuleFolder(const fs::path& moduleFolder) {
  const fs::path parent = moduleFolder.parent_path();
  if (SameWord(moduleFolder.filename().string(), "UDF")) {
    const auto plugins = FolderNamed(parent, "plugins");
    return plugins ? FolderNamed(*plugins, "udr") : std::nullopt;
  }
  if (SameWord(moduleFolder.filename().string(), "udr") && SameWord(parent.filename().string(), "plugins"))
    return FolderNamed(parent.parent_path(), "UDF");
  return std::nullopt;
}

// A module folder and what is in it, by identity: the folder, every file directly in it now (where
// the folder may be listed), and the tevrak.conf beside the module where its links lead, as a file
// when it exists and as a name in its folder whether it exists or not.
void ProtectFolder(LogAccess& access, const fs::path& folder) {
  const auto identity = platform::IdentityOf(folder.string());
  if (!identity) throw std::runtime_error("a module folder without an identity");
  access.protectedFolders.push_back(*identity);
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    if (const auto file = platform::IdentityOf(entry.path().string())) access.protectedFiles.push_back(*file);
  }
  const fs::path conf = LinkedPath(folder / "tevrak.conf");
  if (const auto file = platform::IdentityOf(conf.string())) access.protectedFiles.push_back(*file);
  if (const auto confFolder = platform::IdentityOf(conf.parent_path().string()))
    access.protectedEntries.push_back({*confFolder, platform::ComparablePath(conf.filename().string())});
}

void Protect(LogAccess& access, const std::string& moduleFolder) {
  ProtectFolder(access, moduleFolder);
  if (const auto sibling = SiblingModuleFolder(moduleFolder)) ProtectFolder(access, *sibling);
}

// The file's bytes, read twice: a file that another program is writing meanwhile (a rewrite in
// place empties it first) reads differently, or other than its size, and is not read whole.
std::optional<std::string> WholeText(const fs::path& conf) {
  std::string texts[2];
  for (std::string& text : texts) {
    std::ifstream in(conf, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
  }
  std::error_code error;
  const std::uintmax_t size = fs::file_size(conf, error);
  if (error || texts[0] != texts[1] || size != texts[0].size()) return std::nullopt;
  return texts[0];
}

LogAccess ReadSetting(const std::string& moduleFolder) {
  const LogAccess none = AllowingNothing();
  const fs::path conf = fs::path(moduleFolder) / "tevrak.conf";
  if (!platform::HasDirectoryEntry(conf.string())) return {};
  std::error_code error;
  if (!fs::is_regular_file(conf, error) || fs::file_size(conf, error) > kLargestConf || error) return none;
  const fs::path real = platform::RealLogPath(conf.string().c_str());
  for (const fs::path& path : {fs::path(moduleFolder), real, real.parent_path()}) {
    if (platform::OthersMayChange(path.string())) return none;
  }
  const auto text = WholeText(conf);
  if (!text) return none;
  return ParseLogAccess(*text, real.parent_path().string());
}

// Set by dynamic initialisation, so a static initialiser in another source file must not rely on
// it through LoadedLogAccess.
const LogAccess kLoadedAccess = ReadLogAccess(platform::OwnModuleFolder());

}  // namespace

LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder) {
  const LogAccess none = AllowingNothing();
  if (confText.substr(0, 3) == "\xEF\xBB\xBF") confText.remove_prefix(3);
  std::optional<LogAccess> access;
  std::optional<std::chrono::milliseconds> wait;
  while (!confText.empty()) {
    const std::size_t lineEnd = std::min(confText.find('\n'), confText.size());
    const std::string_view line = Trimmed(WithoutComment(confText.substr(0, lineEnd)));
    confText.remove_prefix(std::min(lineEnd + 1, confText.size()));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (!IsText(line) || equals == std::string_view::npos) return none;
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (SameWord(name, "SaveLogAccess") && !access) {
      access = ParseValue(value, confFolder);
      if (!access) return none;
    } else if (SameWord(name, "SaveLogWait") && !wait) {
      wait = ParseWait(value);
      if (!wait) return none;
    } else {
      return none;  // another setting, or one given twice
    }
  }
  if (!access) return none;
  access->wait = wait.value_or(std::chrono::milliseconds(0));
  return *access;
}

LogAccess ReadLogAccess(const std::string& moduleFolder) noexcept {
  try {
    if (moduleFolder.empty()) return {};
    LogAccess access = AllowingNothing();
    try {
      access = ReadSetting(moduleFolder);
    } catch (...) {
      // A file that cannot be read as a setting allows nothing.
    }
    Protect(access, moduleFolder);
    return access;
  } catch (...) {
    return AllowingNothing();
  }
}

const LogAccess& LoadedLogAccess() noexcept { return kLoadedAccess; }

bool IsInsideFolder(const std::string& path, const std::string& folder, bool orIs) {
  const char separator = platform::PathSeparator();
  const auto withSeparator = [separator](std::string text) {
    text = platform::ComparablePath(std::move(text));
    if (text.empty() || text.back() != separator) text += separator;
    return text;
  };
  if (folder.empty() || path.empty()) return false;
  const std::string inside = withSeparator(folder);
  const std::string whole = withSeparator(path);
  return whole.size() >= inside.size() + (orIs ? 0 : 1) && whole.compare(0, inside.size(), inside) == 0;
}

}  // namespace tevrak
