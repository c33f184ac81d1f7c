// SPDX-License-Identifier: MIT
// Every rule by which SaveLog refuses a call on Linux, the shared ones and Linux's own, one row
// each with the smallest fixture that shows it: the call fails with that rule's reason and the
// target is as it was. A new rule in output/log_refusals.cpp or platform/posix/log_refusals.cpp
// gets its row here. A standard output that is a network connection, refused by the rule of
// kinds that are never a log, has its test at the module (tests/host/output_module_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "output/log_access.h"
#include "output/log_line.h"
#include "output_test_support.h"
#include "platform/posix/log_refusals.h"

namespace tevrak::test {
namespace {

namespace fs = std::filesystem;

// What one row sets up: the name and the setting to call with, and what must hold afterwards.
// `skipped` says why this machine cannot show the row (no root, no loop device).
struct Fixture {
  std::string name = {};
  LogAccess access = {};
  std::function<void()> unchanged = [] {};
  std::string skipped = {};
  std::function<void()> cleanUp = [] {};
};

class Refusal : public ScratchFolder {
 public:
  using ScratchFolder::PathOf;
  // A file with known bytes, and the check that it still holds them.
  std::function<void()> Kept(const std::string& path, const std::string& bytes = "kept\r\n") {
    WriteBytes(path, bytes);
    return [path, bytes] { EXPECT_EQ(ReadBytes(path), bytes) << path; };
  }
  std::function<void()> NotMade(const std::string& path) {
    return [path] { EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path; };
  }
  // A module's folder with its tevrak.conf, as a server's UDF folder holds them.
  LogAccess ModuleBeside(const std::string& conf) {
    fs::create_directories(PathOf("UDF"));
    WriteBytes(PathOf("UDF/tevrak.so"), "ELF");
    WriteConf(PathOf("UDF/tevrak.conf"), conf);
    return ReadLogAccess(fs::canonical(PathOf("UDF")).string());
  }
};

// What the call threw, or nothing when it wrote the record.
std::optional<std::string> RefusalOf(const Fixture& fixture) {
  try {
    AppendLogLine(fixture.name, "SaveLogAccess = Full", fixture.access);
    return std::nullopt;
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool IsRoot() { return geteuid() == 0; }

// Kernels before 5.6 and qemu-user lack openat2: there a name into the kernel's trees is refused
// before the open, by the descriptor links' rule, which covers every name into them.
bool HasOpenat2() {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC;
  const long opened = syscall(__NR_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (opened >= 0) close(static_cast<int>(opened));
  return opened >= 0 || errno != ENOSYS;
}

struct Row {
  const char* rule;  // the words of its reason that the refusal names
  const char* reason;
  std::function<Fixture(Refusal&)> make;
};

TEST_F(Refusal, EachRuleRefusesItsFixtureAndLeavesTheTargetAsItWas) {
  const Row rows[] = {
      {"a name of 260 bytes or more", "does not fit its field",
       [](Refusal& t) {
         const std::string name = t.PathOf(std::string(kLogNameField, 'n')).substr(0, kLogNameField);
         return Fixture{name, {}, t.NotMade(name)};
       }},
      {"a name that holds a NUL byte", "holds a NUL byte",
       [](Refusal& t) {
         const std::string target = t.PathOf("target.fdb.keep");
         return Fixture{target + std::string("\0.log", 5), {}, t.Kept(target)};
       }},
      {"SaveLogAccess = None", "None allows no file",
       [](Refusal& t) {
         return Fixture{t.PathOf("a.log"), ParseLogAccess("SaveLogAccess = None", ""), t.NotMade(t.PathOf("a.log"))};
       }},
      {"Restrict, a file outside its folders", "Restrict allows only files inside its folders",
       [](Refusal& t) {
         fs::create_directories(t.PathOf("logs"));
         return Fixture{t.PathOf("outside.log"), ParseLogAccess("SaveLogAccess = Restrict logs", t.PathOf("")),
                        t.NotMade(t.PathOf("outside.log"))};
       }},
      {"Restrict, the standard output", "Restrict allows only files inside its folders",
       [](Refusal& t) {
         fs::create_directories(t.PathOf("logs"));
         return Fixture{"", ParseLogAccess("SaveLogAccess = Restrict logs", t.PathOf(""))};
       }},
      // Restrict naming the module's own folder lets nobody rewrite the setting: the module reads
      // the file again at its next load.
      {"the setting, under Restrict of the module's folder", "module's own folder",
       [](Refusal& t) {
         LogAccess access = t.ModuleBeside("SaveLogAccess = Restrict .\n");
         return Fixture{t.PathOf("UDF/tevrak.conf"), access,
                        t.Kept(t.PathOf("UDF/tevrak.conf"), "SaveLogAccess = Restrict .\n")};
       }},
      {"a module file, under Full", "module's own folder",
       [](Refusal& t) {
         LogAccess access = t.ModuleBeside("SaveLogAccess = Full\n");
         return Fixture{t.PathOf("UDF/../UDF/tevrak.so"), access, t.Kept(t.PathOf("UDF/tevrak.so"), "ELF")};
       }},
      // As /lib leads to /usr/lib on a merged /usr.
      {"a module file through a link to a folder above the module's, under Full", "module's own folder",
       [](Refusal& t) {
         LogAccess access = t.ModuleBeside("SaveLogAccess = Full\n");
         fs::create_directory_symlink(".", t.PathOf("lib"));
         return Fixture{t.PathOf("lib/UDF/tevrak.so"), access, t.Kept(t.PathOf("UDF/tevrak.so"), "ELF")};
       }},
      {"a new file in the module's folder", "module's own folder",
       [](Refusal& t) {
         LogAccess access = t.ModuleBeside("SaveLogAccess = Full\n");
         return Fixture{t.PathOf("UDF/new.so"), access, t.NotMade(t.PathOf("UDF/new.so"))};
       }},
      // The package's layout: the file beside the module is a link to /etc/tevrak/tevrak.conf.
      {"the file a module's tevrak.conf leads to, through a link in an allowed folder", "module's own folder",
       [](Refusal& t) {
         fs::create_directories(t.PathOf("etc"));
         fs::create_directories(t.PathOf("UDF"));
         fs::create_directories(t.PathOf("logs"));
         WriteConf(t.PathOf("etc/tevrak.conf"), "SaveLogAccess = Restrict ../logs;.\n");
         fs::create_symlink("../etc/tevrak.conf", t.PathOf("UDF/tevrak.conf"));
         KeepToOwner(t.PathOf("UDF"));
         fs::create_symlink("../etc/tevrak.conf", t.PathOf("logs/setting.log"));
         LogAccess access = ReadLogAccess(fs::canonical(t.PathOf("UDF")).string());
         EXPECT_EQ(access.mode, LogAccess::Mode::Restrict);
         return Fixture{t.PathOf("logs/setting.log"), access,
                        t.Kept(t.PathOf("etc/tevrak.conf"), "SaveLogAccess = Restrict ../logs;.\n")};
       }},
      {"the sibling module folder plugins/udr", "module's own folder",
       [](Refusal& t) {
         fs::create_directories(t.PathOf("plugins/udr"));
         LogAccess access = t.ModuleBeside("SaveLogAccess = Full\n");
         return Fixture{t.PathOf("plugins/udr/tevrak.conf"), access, t.NotMade(t.PathOf("plugins/udr/tevrak.conf"))};
       }},
      {"a disk: a loop device over a file of the test's own", "never a log",
       [](Refusal& t) {
         const std::string backing = t.PathOf("disk.img");
         const auto unchanged = t.Kept(backing, std::string(1 << 16, '\0'));
         FILE* output = IsRoot() ? popen(("losetup --find --show " + backing + " 2>/dev/null").c_str(), "r") : nullptr;
         char device[64] = {};
         const bool attached = output != nullptr && std::fgets(device, sizeof device, output) != nullptr;
         if (output != nullptr) pclose(output);
         if (!attached) return Fixture{"", {}, [] {}, "no loop device can be attached here"};
         const std::string name(device, std::strcspn(device, "\n"));
         return Fixture{name, {}, unchanged, "", [name] { std::system(("losetup --detach " + name).c_str()); }};
       }},
      {"a file at the size limit", "size limit",
       [](Refusal& t) {
         const std::string path = t.PathOf("large.log");
         WriteBytes(path, "");
         fs::resize_file(path, kLogFileSizeLimit);
         return Fixture{path, {}, [path] { EXPECT_EQ(fs::file_size(path), kLogFileSizeLimit); }};
       }},
      {"a name through a descriptor link", "descriptor link",
       [](Refusal& t) {
         const std::string path = t.PathOf("held.log");
         auto unchanged = t.Kept(path);
         const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
         return Fixture{"/proc/self/fd/" + std::to_string(held), {}, unchanged, "", [held] { close(held); }};
       }},
      // What a Firebird 3 server has as descriptor 1 once it closed its standard output: its
      // lock file, open for reading and writing.
      {"a standard output that is a file open for reading too", "descriptor 1",
       [](Refusal& t) {
         const std::string lock = t.PathOf("fb_init");
         auto unchanged = t.Kept(lock);
         std::fflush(stdout);
         const int saved = dup(STDOUT_FILENO);
         const int file = open(lock.c_str(), O_RDWR | O_CLOEXEC);
         dup2(file, STDOUT_FILENO);
         close(file);
         return Fixture{"", {}, unchanged, "", [saved] {
                          dup2(saved, STDOUT_FILENO);
                          close(saved);
                        }};
       }},
      {"a file of the kernel's process tree", HasOpenat2() ? "kernel's process or system trees" : "descriptor link",
       [](Refusal&) {
         const std::string comm = ReadBytes("/proc/self/comm");
         return Fixture{"/proc/self/comm", {}, [comm] { EXPECT_EQ(ReadBytes("/proc/self/comm"), comm); }};
       }},
      {"/dev/zero", "character device that is no log",
       [](Refusal&) {
         return Fixture{"/dev/zero", {}};
       }},
      {"/dev/urandom", "character device that is no log",
       [](Refusal&) {
         return Fixture{"/dev/urandom", {}};
       }},
      {"/dev/full, which refuses every write besides", "character device that is no log",
       [](Refusal&) {
         return Fixture{"/dev/full", {}};
       }},
      // Judged by the device's numbers: a copy of /dev/zero under another name is refused too.
      {"a mknod copy of /dev/zero", "character device that is no log",
       [](Refusal& t) {
         const std::string copy = t.PathOf("zero-copy.log");
         if (!IsRoot() || mknod(copy.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
           return Fixture{"", {}, [] {}, "mknod needs root"};
         return Fixture{copy};
       }},
      // An open of /dev/watchdog arms it, so the device is refused by its numbers before any open:
      // a copy of its numbers fails with that reason also where no watchdog driver would open.
      {"a mknod copy of /dev/watchdog", "refused before it is opened",
       [](Refusal& t) {
         const std::string copy = t.PathOf("watchdog.log");
         if (!IsRoot() || mknod(copy.c_str(), S_IFCHR | 0600, makedev(10, 130)) != 0)
           return Fixture{"", {}, [] {}, "mknod needs root"};
         return Fixture{copy};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    ScratchFolder::TearDown();  // each row in a folder of its own
    ScratchFolder::SetUp();
    const Fixture fixture = row.make(*this);
    if (!fixture.skipped.empty()) {
      std::cout << "row not shown here: " << row.rule << ": " << fixture.skipped << "\n";
      continue;
    }
    const auto refusal = RefusalOf(fixture);
    fixture.cleanUp();
    ASSERT_TRUE(refusal.has_value()) << "the record was written";
    EXPECT_NE(refusal->find(row.reason), std::string::npos) << *refusal;
    fixture.unchanged();
  }
}

// The targets beside the rules that stay valid logs: the null device, a terminal (a pseudo
// terminal of the test's own, read back at its master), a file beside the module folder but not
// in it, a folder below it.
TEST_F(Refusal, WhatIsALogStaysOne) {
  EXPECT_EQ(AppendUnder({}, "/dev/null", "x"), 0);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  EXPECT_EQ(AppendUnder({}, terminal, "to the terminal"), 0) << terminal;
  char got[64] = {};
  EXPECT_GT(read(master, got, sizeof got - 1), 0);
  EXPECT_NE(std::string(got).find("to the terminal"), std::string::npos) << got;
  close(master);

  LogAccess access = ModuleBeside("SaveLogAccess = Full\n");
  fs::create_directories(PathOf("UDF/logs"));
  EXPECT_EQ(AppendUnder(access, PathOf("UDF/logs/a.log"), "below"), 0);
  EXPECT_EQ(AppendUnder(access, PathOf("UDF.log"), "beside"), 0);
  EXPECT_EQ(ReadBytes(PathOf("UDF/logs/a.log")), "below\r\n");

  // The device numbers that pass without a terminal: null, the kernel log, printers.
  EXPECT_TRUE(platform::posix::IsLogDeviceNumber(1, 3));
  EXPECT_TRUE(platform::posix::IsLogDeviceNumber(1, 11));
  EXPECT_TRUE(platform::posix::IsLogDeviceNumber(6, 0));
  EXPECT_TRUE(platform::posix::IsLogDeviceNumber(180, 0));
  for (auto [major, minor] : {std::pair{1u, 1u}, {1u, 5u}, {1u, 8u}, {1u, 9u}, {10u, 130u}, {29u, 0u}, {7u, 0u}})
    EXPECT_FALSE(platform::posix::IsLogDeviceNumber(major, minor)) << major << ":" << minor;

  // Terminals pass before the open by their numbers; the descriptor is asked afterwards.
  for (auto [major, minor] : {std::pair{4u, 1u}, {4u, 64u}, {5u, 0u}, {5u, 1u}, {136u, 3u}, {188u, 0u}})
    EXPECT_TRUE(platform::posix::IsTerminalDeviceNumber(major, minor)) << major << ":" << minor;
  for (auto [major, minor] : {std::pair{1u, 5u}, {10u, 130u}, {7u, 0u}, {29u, 0u}})
    EXPECT_FALSE(platform::posix::IsTerminalDeviceNumber(major, minor)) << major << ":" << minor;
}

}  // namespace
}  // namespace tevrak::test
