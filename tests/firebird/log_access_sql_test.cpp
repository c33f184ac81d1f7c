// SPDX-License-Identifier: MIT
// SaveLogAccess through SQL in embedded Firebird, for the legacy and the UDR module: a root of
// their own whose modules are copies beside a tevrak.conf with "SaveLogAccess = Restrict
// allowed;." (see CMakeLists.txt). Each module read it when the engine loaded it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "embedded_database.h"

namespace tevrak::test {
namespace {

class RestrictedSaveLog : public ::testing::TestWithParam<const char*> {};

TEST_P(RestrictedSaveLog, WritesOnlyInsideTheAllowedFolder) {
  EmbeddedDatabase database = CreateEmbeddedDatabase(GetParam());
  const std::string tag = std::string(GetParam()) + "-" + std::to_string(getpid());
  const std::string inside = std::string(TEVRAK_ALLOWED_DIR) + "/" + tag + ".log";
  const std::string outside = (database.folder / (tag + ".log")).string();
  const auto saveLog = [&](const std::string& name) {
    return database.session.Value("SaveLog(" + Quoted(name) + ", 'line')").value_or("<null>");
  };
  EXPECT_EQ(saveLog(inside), "0");
  EXPECT_EQ(saveLog(outside), "-1");
  EXPECT_EQ(saveLog(std::string(TEVRAK_ALLOWED_DIR) + "/../" + tag + ".log"), "-1");
  EXPECT_EQ(ReadFile(inside), "line\r\n");
  EXPECT_FALSE(std::filesystem::exists(outside));
  std::filesystem::remove(inside);
}

// The setting allows the modules' own folder too ("."), yet neither the setting, which the module
// reads again at its next load, nor a module file, nor a new file there is written.
TEST_P(RestrictedSaveLog, NeverWritesTheModulesFolderOrItsSetting) {
  EmbeddedDatabase database = CreateEmbeddedDatabase(GetParam());
  const std::string modules = std::string(TEVRAK_ALLOWED_DIR) + "/..";
  const std::string conf = ReadFile(modules + "/tevrak.conf");
  const std::string module = ReadFile(modules + "/tevrak.so");
  const auto saveLog = [&](const std::string& name, const std::string& line) {
    return database.session.Value("SaveLog(" + Quoted(name) + ", " + Quoted(line) + ")").value_or("<null>");
  };
  EXPECT_EQ(saveLog(modules + "/tevrak.conf", "SaveLogAccess = Full"), "-1");
  EXPECT_EQ(saveLog(modules + "/tevrak.so", "x"), "-1");
  EXPECT_EQ(saveLog(modules + "/new-" + std::to_string(getpid()) + ".log", "x"), "-1");
  EXPECT_EQ(ReadFile(modules + "/tevrak.conf"), conf);
  EXPECT_EQ(ReadFile(modules + "/tevrak.so"), module);
  EXPECT_FALSE(std::filesystem::exists(modules + "/new-" + std::to_string(getpid()) + ".log"));
}

INSTANTIATE_TEST_SUITE_P(BothModules, RestrictedSaveLog, ::testing::Values("tevrak.sql", "tevrak_udr.sql"),
                         [](const auto& info) { return std::string(info.param[7] == 'u' ? "Udr" : "Legacy"); });

}  // namespace
}  // namespace tevrak::test
