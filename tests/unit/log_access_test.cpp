// SPDX-License-Identifier: MIT
// SaveLogAccess: how tevrak.conf is read, and which names each setting lets AppendLogLine write.
#include "output/log_access.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "output/log_line.h"
#include "output_test_support.h"

namespace tevrak::test {
namespace {

namespace fs = std::filesystem;
using Mode = LogAccess::Mode;

// The text in UTF-16LE, as some editors save it.
std::string Utf16(std::string_view text) {
  // The byte order mark, FF FE, comes first and marks the text as little-endian.
  std::string wide;
  wide += "\xFF\xFE";
  // Each char becomes its low byte followed by a zero high byte, which is right only for ASCII
  // text. The braces matter: std::string{c, '\0'} is a string of two chars, while parentheses
  // would make it c copies of the zero byte.
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}

// The seed is fixed, so every run parses the same bytes and a failure can be repeated.
std::string RandomBytes(std::size_t count) {
  std::mt19937 random(18);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The folders every test here starts from. Two names are chosen to catch a careless comparison or
// parser: logs-too begins with the name of logs without being inside it, and app/#logs holds the
// comment sign inside a word.
class SaveLogAccess : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    fs::create_directories(PathOf("logs/daily"));
    fs::create_directories(PathOf("other"));
    fs::create_directories(PathOf("logs-too"));
    fs::create_directories(PathOf("app/#logs"));
  }
  // The path with links and dot segments resolved, which is the form the parsed folders are
  // expected in. The name must exist, since canonical throws otherwise.
  std::string Real(const std::string& name) const { return fs::canonical(PathOf(name)).string(); }
};

TEST_F(SaveLogAccess, TheSettingIsReadInFirebirdsSyntax) {
  using std::chrono::milliseconds;
  struct Case {
    std::string conf;
    Mode mode;
    std::size_t folders;
    // Rows that leave this out expect zero. That includes rows refused after a valid SaveLogWait
    // line, so a refused file must not keep the wait it had already read, just as it must keep no
    // folders.
    milliseconds wait = milliseconds(0);
  };
  // The folder count covers only entries that lead to something: "logs ; other;;missing" gives 2,
  // as the empty entry and the folder that does not exist are dropped. Restrict with no folder at
  // all stays Restrict with a count of 0 and does not become Full or None. The row ending in a
  // zero byte passes its length, 21, because a plain literal would stop before that byte.
  const Case cases[] = {
      {"SaveLogAccess = Full\n", Mode::Full, 0},
      {"savelogaccess=none", Mode::None, 0},
      {"SaveLogAccess = None # nothing at all\r\n", Mode::None, 0},
      {"SaveLogAccess = restrict logs ; other;;missing\n", Mode::Restrict, 2},
      {"SaveLogAccess = Restrict\n", Mode::Restrict, 0},
      {"\n  \t\r\n# a comment\n\tSaveLogAccess\t=\tRestrict logs\t# after it\r\n\n", Mode::Restrict, 1},
      {"\xEF\xBB\xBFSaveLogAccess = Restrict logs\r\n", Mode::Restrict, 1},  // as Notepad saves it
      // A # inside a word is the word's: the folder is app/#logs, not app.
      {"SaveLogAccess = Restrict app/#logs\n", Mode::Restrict, 1},
      {"SaveLogAccess = Full\nSaveLogWait = 1000\n", Mode::Full, 0, milliseconds(1000)},
      {"SaveLogWait=0010 # ms\nSaveLogAccess = Restrict logs\n", Mode::Restrict, 1, milliseconds(10)},
      {"SaveLogAccess = Full\nSaveLogWait = 10000\n", Mode::Full, 0, milliseconds(10000)},
      // Anything else fails closed, the whole file None: a setting meant to restrict never opens
      // everything by mistake. A file without the setting is one caught half written, or one that
      // says nothing.
      {"", Mode::None, 0},
      {"\n\r\n  \n", Mode::None, 0},
      {"# SaveLogAccess = Restrict logs\n", Mode::None, 0},
      {"SaveLogWait = 1000\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogAccess = None\n", Mode::None, 0},
      {"SaveLogAccess = Restrict logs\nSaveLogAccess = Full\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait = 10\nSaveLogWait = 10\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait = 10001\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait = -1\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait = 1000ms\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait = 1.5\n", Mode::None, 0},
      {"SaveLogAccess = Full\nSaveLogWait =\n", Mode::None, 0},
      {"SaveLogAccess = Full#no comment\n", Mode::None, 0},
      {"SaveLogAccess = Fully\n", Mode::None, 0},
      {"SaveLogAccess = Full logs\n", Mode::None, 0},
      {"SaveLogAccess = None please\n", Mode::None, 0},
      {"SaveLogAccess\n", Mode::None, 0},
      {"SaveLogAccess Restrict logs\n", Mode::None, 0},
      {"SaveLogAccess = Restrict logs\nnonsense\n", Mode::None, 0},
      {"Other = 1\nSaveLogAccess = Restrict logs\n", Mode::None, 0},
      {"SaveLogAccess = Full\nExternalFileAccess = Full\n", Mode::None, 0},
      {"SaveLogAccess = Fu\rll\n", Mode::None, 0},
      {std::string("SaveLogAccess = Full\0", 21), Mode::None, 0},
      {"\xEF\xBB\xBF\xEF\xBB\xBFSaveLogAccess = Full\n", Mode::None, 0},
      {Utf16("SaveLogAccess = Restrict logs\r\n"), Mode::None, 0},
      {RandomBytes(10 << 20), Mode::None, 0},
  };
  for (const Case& c : cases) {
    const LogAccess access = ParseLogAccess(c.conf, folder_.string());
    // Only the first 80 bytes are shown on a failure, as one row is 10 MiB of random bytes.
    EXPECT_EQ(access.mode, c.mode) << c.conf.substr(0, 80);
    EXPECT_EQ(access.folders.size(), c.folders) << c.conf.substr(0, 80);
    EXPECT_EQ(access.wait, c.wait) << c.conf.substr(0, 80);
  }
  // The base folder given is logs, so the result can be other only if an absolute folder is taken
  // as it stands.
  const LogAccess absolute = ParseLogAccess("SaveLogAccess = Restrict " + PathOf("other"), PathOf("logs"));
  ASSERT_EQ(absolute.folders.size(), 1u);
  EXPECT_EQ(absolute.folders[0].path, Real("other"));
  // The table's count of 1 cannot tell app/#logs from app, since both folders exist, so the path
  // itself is compared here.
  const LogAccess hash = ParseLogAccess("SaveLogAccess = Restrict app/#logs", folder_.string());
  ASSERT_EQ(hash.folders.size(), 1u);
  EXPECT_EQ(hash.folders[0].path, Real("app/#logs"));
}

TEST_F(SaveLogAccess, AMissingFileIsFullAndTheFileBesideIsRead) {
  // This must run before the first WriteConf, while the folder still has no tevrak.conf.
  EXPECT_EQ(ReadLogAccess(PathOf("other")).mode, Mode::Full);
  // The relative folder starts from the one that holds the file: ../logs seen from other is the
  // logs beside it.
  WriteConf(PathOf("other/tevrak.conf"), "SaveLogAccess = Restrict ../logs\n");
  const LogAccess access = ReadLogAccess(PathOf("other"));
  EXPECT_EQ(access.mode, Mode::Restrict);
  ASSERT_EQ(access.folders.size(), 1u);
  EXPECT_EQ(access.folders[0].path, Real("logs"));
  WriteConf(PathOf("other/tevrak.conf"), "# SaveLogAccess = Full\n");
  EXPECT_EQ(ReadLogAccess(PathOf("other")).mode, Mode::None) << "a file that says nothing allows nothing";
}

TEST_F(SaveLogAccess, RestrictTakesOnlyNamesInsideItsFolders) {
  const LogAccess access = ParseLogAccess("SaveLogAccess = Restrict logs", folder_.string());
  const std::string sep(1, fs::path::preferred_separator);
  struct Case {
    std::string name;
    int result;
  };
  // The names are judged by where they lead, not by how they begin: logs/daily/../c.log ends up in
  // logs and is taken, while logs/../other/d.log starts with logs and is refused.
  const Case cases[] = {
      {PathOf("logs/a.log"), 0},
      {PathOf("logs/daily/b.log"), 0},
      {PathOf("logs/daily/../c.log"), 0},
      {PathOf("logs/../other/d.log"), -1},
      {PathOf("other/e.log"), -1},
      {PathOf("logs-too/f.log"), -1},  // a folder whose name starts with the allowed one's
      {PathOf("logs/missing/g.log"), -1},
      {PathOf("logs"), -1},
      {PathOf("logs/daily"), -1},
      {"", -1},  // the standard output is no file in a folder
  };
  for (const Case& c : cases) EXPECT_EQ(AppendUnder(access, c.name, "x"), c.result) << c.name;
  EXPECT_EQ(ReadBytes(PathOf("logs/a.log")), "x\r\n");
  EXPECT_EQ(ReadBytes(PathOf("logs/c.log")), "x\r\n");
  // A result of -1 alone would not show whether a refused call had already created an empty file,
  // so the disk is checked too.
  EXPECT_FALSE(fs::exists(PathOf("other/d.log")));
  EXPECT_FALSE(fs::exists(PathOf("other/e.log")));
  EXPECT_FALSE(fs::exists(PathOf("logs-too/f.log")));

  const LogAccess none = ParseLogAccess("SaveLogAccess = None", folder_.string());
  // The same name was accepted under Restrict above, so the refusal comes from None alone. The
  // file must still hold just its first record.
  EXPECT_EQ(AppendUnder(none, PathOf("logs/a.log"), "refused"), -1);
  EXPECT_EQ(AppendUnder(none, PathOf("other/h.log"), "refused"), -1);
  EXPECT_EQ(ReadBytes(PathOf("logs/a.log")), "x\r\n");
  EXPECT_FALSE(fs::exists(PathOf("other/h.log")));
}

// The root of a drive, or of the whole tree, is a folder like any other (Windows once kept the
// \\?\ of its final path, and C:\ allowed nothing).
TEST_F(SaveLogAccess, RestrictOfARootAllowsTheFilesBelowIt) {
  // This is / on Linux and the drive with its backslash on Windows. Either one already ends in a
  // separator, so a prefix test that added another would look for // and match nothing below the
  // root.
  const std::string root = folder_.root_path().string();
  const LogAccess access = ParseLogAccess("SaveLogAccess = Restrict " + root, folder_.string());
  // The count is asserted, not just expected, because the next line reads the first folder.
  ASSERT_EQ(access.folders.size(), 1u) << root;
  EXPECT_EQ(platform::ComparablePath(access.folders[0].path), platform::ComparablePath(root));
  EXPECT_EQ(AppendUnder(access, PathOf("logs/a.log"), "x"), 0) << root;
  EXPECT_EQ(ReadBytes(PathOf("logs/a.log")), "x\r\n");
}

}  // namespace
}  // namespace tevrak::test
