#include "output/log_access.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/log_file.h"

namespace tevrak {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A folder of the list as its real path, or nothing when it is not an existing folder.
void AddFolder(LogAccess& access, std::string_view folder, const std::string& confFolder) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(confFolder) / fs::path(std::string(folder));
  std::error_code error;
  if (!fs::is_directory(path, error)) return;
  try {
    access.folders.push_back(platform::RealLogPath(path.string().c_str()));
  } catch (...) {
    // A folder that cannot be resolved allows nothing.
  }
}

LogAccess ParseValue(std::string_view value, const std::string& confFolder) {
  const std::size_t wordEnd = std::min(value.find_first_of(" \t"), value.size());
  const std::string_view word = value.substr(0, wordEnd);
  const std::string_view rest = Trimmed(value.substr(wordEnd));
  LogAccess access;
  if (SameWord(word, "Full") && rest.empty()) return access;
  access.mode = LogAccess::Mode::None;
  if (!SameWord(word, "Restrict")) return access;
  access.mode = LogAccess::Mode::Restrict;
  for (std::string_view list = rest; !list.empty();) {
    const std::size_t semicolon = std::min(list.find(';'), list.size());
    const std::string_view folder = Trimmed(list.substr(0, semicolon));
    if (!folder.empty()) AddFolder(access, folder, confFolder);
    list.remove_prefix(std::min(semicolon + 1, list.size()));
  }
  return access;
}

const LogAccess kLoadedAccess = ReadLogAccess(platform::OwnModuleFolder());

}  // namespace

LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder) {
  LogAccess access;
  while (!confText.empty()) {
    const std::size_t lineEnd = std::min(confText.find('\n'), confText.size());
    std::string_view line = confText.substr(0, lineEnd);
    confText.remove_prefix(std::min(lineEnd + 1, confText.size()));
    line = line.substr(0, std::min(line.find('#'), line.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !SameWord(Trimmed(line.substr(0, equals)), "SaveLogAccess")) continue;
    access = ParseValue(Trimmed(line.substr(equals + 1)), confFolder);
  }
  return access;
}

LogAccess ReadLogAccess(const std::string& folder) noexcept {
  try {
    if (folder.empty()) return {};
    const std::filesystem::path conf = std::filesystem::path(folder) / "tevrak.conf";
    std::error_code error;
    if (!std::filesystem::exists(conf, error) && !error) return {};
    std::ifstream in(conf, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return {LogAccess::Mode::None, {}};
    return ParseLogAccess(text, folder);
  } catch (...) {
    return {LogAccess::Mode::None, {}};
  }
}

const LogAccess& LoadedLogAccess() noexcept { return kLoadedAccess; }

bool IsInsideFolder(const std::string& realPath, const std::string& folder) {
  const std::string path = platform::ComparablePath(realPath);
  std::string inside = platform::ComparablePath(folder);
  const char separator = platform::PathSeparator();
  if (inside.empty()) return false;
  if (inside.back() != separator) inside += separator;
  return path.size() > inside.size() && path.compare(0, inside.size(), inside) == 0;
}

}  // namespace tevrak
