// SPDX-License-Identifier: MIT
// A fresh folder under the system's temporary folder for tests that write real files, removed
// with everything in it afterwards, whole-file reads and writes in bytes, a tevrak.conf as an
// administrator leaves it, and AppendLogLine as SaveLog folds it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/log_access.h"
#include "output/log_line.h"
#include "scratch_folder.h"

namespace tevrak::test {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTemporaryFolder("output"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// What SaveLog makes of AppendLogLine under the setting `access`: 0, or -1 for any failure.
inline int AppendUnder(const LogAccess& access, const std::string& name, const std::string& line) {
  try {
    AppendLogLine(name, line, access);
    return 0;
  } catch (...) {
    return -1;
  }
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder, or a file, that only its owner may change, whatever the umask the tests run under.
inline void KeepToOwner(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  const fs::perms others = fs::perms::group_read | fs::perms::others_read |
                           (fs::is_directory(path) ? fs::perms::group_exec | fs::perms::others_exec : fs::perms::none);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | others |
                            (fs::is_directory(path) ? fs::perms::owner_exec : fs::perms::none));
}

// A tevrak.conf as an administrator leaves it: the file and its folder writable by their owner
// alone (a settings file that others may change is no setting at all).
inline void WriteConf(const std::string& path, const std::string& text) {
  WriteBytes(path, text);
  KeepToOwner(path);
  KeepToOwner(std::filesystem::path(path).parent_path());
}

// The packages' layout: the setting in `settings`/tevrak.conf and a link to it beside the module
// in `module`, both folders there already.
inline void WriteLinkedConf(const std::string& settings, const std::string& module, const std::string& text) {
  WriteConf(settings + "/tevrak.conf", text);
  std::filesystem::create_symlink(std::filesystem::relative(settings, module) / "tevrak.conf", module + "/tevrak.conf");
  KeepToOwner(module);
}

}  // namespace tevrak::test
