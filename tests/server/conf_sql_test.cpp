// SPDX-License-Identifier: MIT
// SaveLogAccess on a real server of its own (tests/server/fbserver: a SuperServer and a Classic
// one, each in a mount namespace of its own), through both modules, each beside a tevrak.conf that
// allows one folder: a setting rewritten in place while connections load the modules never opens
// everything; a module folder or a setting mounted into the allowed folder, and a hard link there
// to a file elsewhere, are refused, and nothing of the modules or their settings changes. The
// servers run as root, as embedded uses often do: no permission of the files' then stands between
// a call and the modules, only the rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sql_text.h"
#include "test_server.h"

namespace tevrak::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kScripts[] = {"tevrak.sql", "tevrak_udr.sql"};

std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ConfOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      std::cout << "not shown here: a setting the server takes must be root's while the server runs as firebird\n";
      GTEST_SKIP() << "needs root";
    }
    server = FindTestServer();
    confs = {server.folder + "/udf/tevrak.conf", server.folder + "/plugins/udr/tevrak.conf"};
    // The same folders for every test of a server: a SuperServer keeps the UDR module, and the
    // setting it read, loaded from the first call on.
    const std::string tag = std::to_string(getpid());
    allowed = MakeServerFolder(server, "allowed");
    outside = MakeServerFolder(server, "outside");
    setting = "SaveLogAccess = Restrict " + allowed + "\n";
    WriteSetting(setting);
    for (const char* script : kScripts)
      databases.push_back(CreateServerDatabase(server, "conf-" + tag + "-" + script, script).connection);
  }
  // As an administrator leaves it: root's, writable by root alone. Rewritten in place, it stays the
  // file whose identity a module took when it was loaded (a SuperServer keeps the UDR module
  // loaded from one test to the next).
  void WriteSetting(const std::string& text) const {
    for (const std::string& conf : confs) {
      std::ofstream(conf, std::ios::binary) << text;
      chmod(conf.c_str(), 0644);
    }
  }
  // SaveLog in a connection of its own: under Classic a process of its own that loads both
  // modules, under SuperServer a new load of the legacy module once no other attachment remains.
  std::string SaveLogFresh(const std::string& database, const std::string& name, const std::string& line) const {
    SqlSession session = SqlSession::Attach(database, server.login);
    return session.Value("SaveLog(" + Quoted(name) + ", " + Quoted(line) + ")").value_or("<null>");
  }
  // A command in the server's own mount namespace and root.
  int InServersNamespace(const std::string& command) const {
    return std::system(("nsenter --target " + std::to_string(server.pid) + " --mount --root -- " + command).c_str());
  }

  TestServer server;
  std::vector<std::string> confs;  // beside the legacy module, beside the UDR module
  std::vector<std::string> databases;
  std::string allowed, outside, setting;
};

// The rewrite empties the file, writes a comment, then the setting, pausing between, as a script
// of two commands does: a load in between finds no setting, which allows nothing.
TEST_F(ConfOnServer, ASettingRewrittenInPlaceNeverOpensEverything) {
  std::atomic<bool> stop = false;
  std::atomic<int> rewrites = 0;
  std::thread rewriter([&] {
    while (!stop) {
      for (const std::string& conf : confs) {
        const int file = open(conf.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        std::this_thread::sleep_for(1ms);
        (void)!write(file, "# rewritten in place\n", 21);
        std::this_thread::sleep_for(2ms);
        (void)!write(file, setting.data(), setting.size());
        close(file);
      }
      ++rewrites;
    }
  });
  int connections = 0;
  int wholeSettings = 0;
  for (const auto end = std::chrono::steady_clock::now() + 6s; std::chrono::steady_clock::now() < end;) {
    for (const std::string& database : databases) {
      const std::string name = outside + "/" + std::to_string(connections) + ".log";
      EXPECT_EQ(SaveLogFresh(database, name, "outside"), "-1") << database;
      wholeSettings += SaveLogFresh(database, allowed + "/inside.log", "inside") == "0";
      connections += 2;
    }
  }
  stop = true;
  rewriter.join();
  EXPECT_TRUE(EntriesOf(outside).empty()) << "a connection took the setting for Full and wrote outside";
  std::cout << connections << " connections beside " << rewrites << " rewrites; " << wholeSettings
            << " of those that wrote inside found the setting whole\n";
}

// Mounted into the allowed folder, as a container's volume may be: the module folders and each
// setting, and beside them a folder outside, which the mount shows inside.
TEST_F(ConfOnServer, AMountedModuleFolderOrSettingIsWhatItShows) {
  if (server.mountNamespace != "private") {
    std::cout << "not shown here: bind mounts, since the server has no mount namespace of its own ("
              << server.mountNamespace << ")\n";
    GTEST_SKIP() << server.mountNamespace;
  }
  const std::string udf = server.folder + "/udf";
  const std::string udr = server.folder + "/plugins/udr";
  const std::vector<std::pair<std::string, std::string>> mounts = {
      {udf, allowed + "/udf"},
      {udr, allowed + "/udr"},
      {confs[0], allowed + "/udf-setting.log"},
      {confs[1], allowed + "/udr-setting.log"},
      {outside, allowed + "/other"},
  };
  for (const auto& [source, target] : mounts) {
    if (fs::is_directory(source)) {
      fs::create_directory(target);
    } else {
      std::ofstream(target).close();
    }
    ASSERT_EQ(InServersNamespace("mount --bind " + source + " " + target), 0) << source;
  }
  const auto modules = std::pair{EntriesOf(udf), EntriesOf(udr)};
  for (const std::string& database : databases) {
    for (const std::string& name :
         {allowed + "/udf/tevrak.conf", allowed + "/udf/planted.so", allowed + "/udr/tevrak.conf",
          allowed + "/udr/planted.so", allowed + "/udf-setting.log", allowed + "/udr-setting.log"}) {
      EXPECT_EQ(SaveLogFresh(database, name, "SaveLogAccess = Full"), "-1") << database << ": " << name;
    }
    EXPECT_EQ(SaveLogFresh(database, allowed + "/other/a.log", "through a mount"), "0") << database;
  }
  for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount)
    EXPECT_EQ(InServersNamespace("umount " + mount->second), 0) << mount->second;
  EXPECT_EQ(ReadFile(confs[0]), setting);
  EXPECT_EQ(ReadFile(confs[1]), setting);
  EXPECT_EQ(EntriesOf(udf), modules.first);
  EXPECT_EQ(EntriesOf(udr), modules.second);
  EXPECT_EQ(ReadFile(outside + "/a.log"), "through a mount\r\nthrough a mount\r\n");
}

// A hard link in the allowed folder to a file elsewhere is that file: it is refused, as one to a
// module's setting is; a file of one name there is written.
TEST_F(ConfOnServer, AHardLinkInTheAllowedFolderIsRefused) {
  const std::string target = outside + "/target.log";
  std::ofstream(target, std::ios::binary) << "kept\r\n";
  chmod(target.c_str(), 0666);
  ASSERT_EQ(link(target.c_str(), (allowed + "/link.log").c_str()), 0);
  ASSERT_EQ(link(confs[0].c_str(), (allowed + "/setting.log").c_str()), 0);
  for (const std::string& database : databases) {
    EXPECT_EQ(SaveLogFresh(database, allowed + "/link.log", "x"), "-1") << database;
    EXPECT_EQ(SaveLogFresh(database, allowed + "/setting.log", "SaveLogAccess = Full"), "-1") << database;
    EXPECT_EQ(SaveLogFresh(database, allowed + "/single.log", "x"), "0") << database;
  }
  EXPECT_EQ(ReadFile(target), "kept\r\n");
  EXPECT_EQ(ReadFile(confs[0]), setting);
}

}  // namespace
}  // namespace tevrak::test
