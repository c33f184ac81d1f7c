// SPDX-License-Identifier: MIT
// Every rule by which SaveLog refuses a call on Linux, the shared ones (output/log_refusals.cpp)
// and Linux's own (platform/posix/log_refusals.cpp): one table per rule, each row the smallest
// fixture that shows it, with the case just beside the rule's edge that is still written. A
// refused row fails with that rule's reason and leaves its target as it was. A standard output
// that is a network connection, refused by the rule of kinds that are never a log, has its test
// at the module (tests/host/output_module_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "output/log_access.h"
#include "output/log_line.h"
#include "output_test_support.h"
#include "platform/posix/log_refusals.h"

namespace tevrak::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLine = "SaveLogAccess = Full";
constexpr const char* kWritten = nullptr;  // a row whose record is written

// What one row sets up: the name and the setting to call with, and what must hold afterwards
// (for a refused row: the target as it was; for a written one: the record in place). `skipped`
// says why this machine cannot show the row (no root, no loop device).
struct Fixture {
  std::string name = {};
  LogAccess access = {};
  std::function<void()> after = [] {};
  std::string skipped = {};
  std::function<void()> cleanUp = [] {};
};

struct Row {
  const char* what;
  const char* reason;  // words of the refusal's reason, or kWritten
  std::function<Fixture()> make;
};

bool IsRoot() { return geteuid() == 0; }

// Kernels before 5.6 and qemu-user lack openat2: there every link met in the kernel's trees is
// taken for a descriptor link, before the open.
bool HasOpenat2() {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC;
  const long opened = syscall(__NR_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (opened >= 0) close(static_cast<int>(opened));
  return opened >= 0 || errno != ENOSYS;
}

const char* const kKernelTreeReason = HasOpenat2() ? "kernel's process or system trees" : "descriptor link";

class Refusal : public ScratchFolder {
 protected:
  // A file with known bytes, and the check that it still holds them.
  std::function<void()> Kept(const std::string& path, const std::string& bytes = "kept\r\n") {
    WriteBytes(path, bytes);
    return [path, bytes] { EXPECT_EQ(ReadBytes(path), bytes) << path; };
  }
  static std::function<void()> NotMade(const std::string& path) {
    return [path] { EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path; };
  }
  // The record at the end of `path`, once written.
  static std::function<void()> Took(const std::string& path, const std::string& before = "") {
    return [path, before] { EXPECT_EQ(ReadBytes(path), before + kLine + "\r\n") << path; };
  }
  static Fixture Skipped(const std::string& why) {
    return Fixture{"", {}, [] {}, why};
  }

  // A module's folder with its tevrak.conf, as a server's UDF folder holds them, and the setting
  // the module reads from there.
  LogAccess ModuleBeside(const std::string& conf = "SaveLogAccess = Full\n") {
    fs::create_directories(PathOf("UDF"));
    WriteBytes(PathOf("UDF/tevrak.so"), "ELF");
    WriteConf(PathOf("UDF/tevrak.conf"), conf);
    return ReadLogAccess(fs::canonical(PathOf("UDF")).string());
  }
  LogAccess Restricted(const std::string& folders) {
    return ParseLogAccess("SaveLogAccess = Restrict " + folders, folder_.string());
  }

  // Each row in a scratch folder of its own.
  void Expect(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      ScratchFolder::TearDown();
      ScratchFolder::SetUp();
      const Fixture fixture = row.make();
      if (!fixture.skipped.empty()) {
        std::cout << "row not shown here: " << row.what << ": " << fixture.skipped << "\n";
        continue;
      }
      std::optional<std::string> refusal;
      try {
        AppendLogLine(fixture.name, kLine, fixture.access);
      } catch (const std::exception& e) {
        refusal = e.what();
      }
      fixture.cleanUp();
      if (row.reason == kWritten) {
        EXPECT_FALSE(refusal) << "refused: " << *refusal;
      } else {
        ASSERT_TRUE(refusal) << "the record was written";
        EXPECT_NE(refusal->find(row.reason), std::string::npos) << *refusal;
      }
      fixture.after();
    }
  }

  // Descriptor 1 on `path` opened with `flags` for the call, as a server's may be.
  Fixture WithStandardOutput(const std::string& path, int flags, std::function<void()> after) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), flags | O_CLOEXEC);
    if (file < 0) return Skipped(path + " does not open here");
    dup2(file, STDOUT_FILENO);
    close(file);
    return Fixture{"", {}, std::move(after), "", [saved] {
                     dup2(saved, STDOUT_FILENO);
                     close(saved);
                   }};
  }

  // A device node of these numbers in the scratch folder, which only root may make.
  Fixture DeviceCopy(unsigned major, unsigned minor) {
    const std::string copy = PathOf("device.log");
    if (!IsRoot() || mknod(copy.c_str(), S_IFCHR | 0600, makedev(major, minor)) != 0)
      return Skipped("mknod needs root");
    return Fixture{copy};
  }
};

TEST_F(Refusal, ANameMustFitItsField) {
  const auto named = [this](std::size_t length) {
    const std::string name = PathOf(std::string(kLogNameField, 'n')).substr(0, length);
    return Fixture{name, {}, length < kLogNameField ? Took(name) : NotMade(name)};
  };
  Expect({
      {"a name of 259 bytes", kWritten, [&] { return named(kLogNameField - 1); }},
      {"a name of 260 bytes", "does not fit its field", [&] { return named(kLogNameField); }},
  });
}

TEST_F(Refusal, ANameHoldsNoNul) {
  Expect({
      {"the name before the NUL, given alone", kWritten,
       [&] {
         return Fixture{PathOf("target.fdb.keep"), {}, Took(PathOf("target.fdb.keep"))};
       }},
      {"a name that holds a NUL byte", "holds a NUL byte",
       [&] {
         const std::string target = PathOf("target.fdb.keep");
         return Fixture{target + std::string("\0.log", 5), {}, Kept(target)};
       }},
  });
}

TEST_F(Refusal, NoneAllowsNoFile) {
  Expect({
      {"Full", kWritten,
       [&] {
         return Fixture{PathOf("a.log"), ParseLogAccess("SaveLogAccess = Full", ""), Took(PathOf("a.log"))};
       }},
      {"None", "None allows no file",
       [&] {
         return Fixture{PathOf("a.log"), ParseLogAccess("SaveLogAccess = None", ""), NotMade(PathOf("a.log"))};
       }},
  });
}

TEST_F(Refusal, RestrictAllowsNoStandardOutput) {
  Expect({
      {"Restrict, the standard output", "allows no standard output",
       [&] {
         fs::create_directories(PathOf("logs"));
         return Fixture{"", Restricted("logs")};
       }},
  });
}

// Judged by where the name leads: a link inside the folders that leads out is refused (also one
// whose target does not exist yet), a link from elsewhere to a file inside is taken.
TEST_F(Refusal, RestrictAllowsOnlyFilesInsideItsFolders) {
  const auto layout = [this] {
    fs::create_directories(PathOf("logs/daily"));
    fs::create_directories(PathOf("logs-too"));
    fs::create_directories(PathOf("outside"));
    return Restricted("logs");
  };
  Expect({
      {"a file inside", kWritten,
       [&] {
         return Fixture{PathOf("logs/a.log"), layout(), Took(PathOf("logs/a.log"))};
       }},
      {"a file in a folder below", kWritten,
       [&] {
         return Fixture{PathOf("logs/daily/a.log"), layout(), Took(PathOf("logs/daily/a.log"))};
       }},
      {"a file outside", "allows only files inside its folders",
       [&] {
         return Fixture{PathOf("outside/a.log"), layout(), NotMade(PathOf("outside/a.log"))};
       }},
      {"a folder whose name starts with the allowed one's", "allows only files inside its folders",
       [&] {
         return Fixture{PathOf("logs-too/a.log"), layout(), NotMade(PathOf("logs-too/a.log"))};
       }},
      {"out through ..", "allows only files inside its folders",
       [&] {
         return Fixture{PathOf("logs/../outside/a.log"), layout(), NotMade(PathOf("outside/a.log"))};
       }},
      {"a link inside to a file outside", "allows only files inside its folders",
       [&] {
         LogAccess access = layout();
         fs::create_symlink("../outside/secret", PathOf("logs/escape"));
         return Fixture{PathOf("logs/escape"), access, Kept(PathOf("outside/secret"), "secret\r\n")};
       }},
      {"a link inside to a file outside that does not exist yet", "allows only files inside its folders",
       [&] {
         LogAccess access = layout();
         fs::create_symlink("../outside/new.log", PathOf("logs/escape-new"));
         return Fixture{PathOf("logs/escape-new"), access, NotMade(PathOf("outside/new.log"))};
       }},
      {"a link inside to a folder outside", "allows only files inside its folders",
       [&] {
         LogAccess access = layout();
         fs::create_directory_symlink("../outside", PathOf("logs/folder"));
         return Fixture{PathOf("logs/folder/a.log"), access, NotMade(PathOf("outside/a.log"))};
       }},
      {"a link outside to a file inside", kWritten,
       [&] {
         LogAccess access = layout();
         WriteBytes(PathOf("logs/kept.log"), "");
         fs::create_symlink("../logs/kept.log", PathOf("outside/into"));
         return Fixture{PathOf("outside/into"), access, Took(PathOf("logs/kept.log"))};
       }},
  });
}

// A file with more names than one may be a link that an account made inside an allowed folder to
// a file elsewhere, which no resolution shows: under Restrict it is refused, as mail delivery
// agents refuse it.
TEST_F(Refusal, RestrictAllowsNoFileOfSeveralNames) {
  const auto linked = [this](const LogAccess& access) {
    fs::create_directories(PathOf("logs"));
    fs::create_directories(PathOf("outside"));
    const auto kept = Kept(PathOf("outside/secret"), "secret\r\n");
    fs::create_hard_link(PathOf("outside/secret"), PathOf("logs/link.log"));
    return Fixture{PathOf("logs/link.log"), access, kept};
  };
  Expect({
      {"a file of one name", kWritten,
       [&] {
         fs::create_directories(PathOf("logs"));
         return Fixture{PathOf("logs/one.log"), Restricted("logs"), Took(PathOf("logs/one.log"))};
       }},
      {"a hard link under Full", kWritten,
       [&] {
         Fixture fixture = linked({});
         fixture.after = Took(PathOf("outside/secret"), "secret\r\n");
         return fixture;
       }},
      {"a hard link under Restrict", "more than one name",
       [&] {
         fs::create_directories(PathOf("logs"));
         return linked(Restricted("logs"));
       }},
  });
}

// Whatever the setting: the files directly in a module's folder (its own and the sibling's, UDF
// and plugins/udr), by every name that leads there. Folders below it and names beside it stay logs.
TEST_F(Refusal, NoFileDirectlyInAModulesFolder) {
  Expect({
      {"a file in a folder below the module's", kWritten,
       [&] {
         LogAccess access = ModuleBeside();
         fs::create_directories(PathOf("UDF/logs"));
         return Fixture{PathOf("UDF/logs/a.log"), access, Took(PathOf("UDF/logs/a.log"))};
       }},
      {"a file beside the module's folder", kWritten,
       [&] {
         return Fixture{PathOf("UDF.log"), ModuleBeside(), Took(PathOf("UDF.log"))};
       }},
      {"the module, under Full", "module's own folder",
       [&] {
         return Fixture{PathOf("UDF/../UDF/tevrak.so"), ModuleBeside(), Kept(PathOf("UDF/tevrak.so"), "ELF")};
       }},
      {"the setting, under Restrict of the module's own folder", "module's own folder",
       [&] {
         const LogAccess access = ModuleBeside("SaveLogAccess = Restrict .\n");
         return Fixture{PathOf("UDF/tevrak.conf"), access,
                        Kept(PathOf("UDF/tevrak.conf"), "SaveLogAccess = Restrict .\n")};
       }},
      {"a new file", "module's own folder",
       [&] {
         return Fixture{PathOf("UDF/new.so"), ModuleBeside(), NotMade(PathOf("UDF/new.so"))};
       }},
      // As /lib leads to /usr/lib on a merged /usr.
      {"a module file through a link to a folder above the module's", "module's own folder",
       [&] {
         const LogAccess access = ModuleBeside();
         fs::create_directory_symlink(".", PathOf("lib"));
         return Fixture{PathOf("lib/UDF/tevrak.so"), access, Kept(PathOf("UDF/tevrak.so"), "ELF")};
       }},
      {"a link of another name straight to the module's folder", "module's own folder",
       [&] {
         const LogAccess access = ModuleBeside();
         fs::create_directory_symlink("UDF", PathOf("plain-folder"));
         return Fixture{PathOf("plain-folder/planted.so"), access, NotMade(PathOf("UDF/planted.so"))};
       }},
      {"a link of another name straight to the module", "module's own folder",
       [&] {
         const LogAccess access = ModuleBeside();
         fs::create_symlink("UDF/tevrak.so", PathOf("plain.log"));
         return Fixture{PathOf("plain.log"), access, Kept(PathOf("UDF/tevrak.so"), "ELF")};
       }},
      {"the sibling UDF of the UDR module, its name in another case", "module's own folder",
       [&] {
         fs::create_directories(PathOf("udf"));
         fs::create_directories(PathOf("plugins/udr"));
         WriteConf(PathOf("plugins/udr/tevrak.conf"), "SaveLogAccess = Full\n");
         const LogAccess access = ReadLogAccess(fs::canonical(PathOf("plugins/udr")).string());
         return Fixture{PathOf("udf/planted.so"), access, NotMade(PathOf("udf/planted.so"))};
       }},
      {"the sibling module folder plugins/udr", "module's own folder",
       [&] {
         fs::create_directories(PathOf("plugins/udr"));
         const LogAccess access = ModuleBeside();
         return Fixture{PathOf("plugins/udr/tevrak.conf"), access, NotMade(PathOf("plugins/udr/tevrak.conf"))};
       }},
  });
}

// The file a module's tevrak.conf leads to, as the packages lay it out (a link beside each
// module to /etc/tevrak/tevrak.conf), by any other name, and by its own name while it is missing.
TEST_F(Refusal, NoSettingOfAModule) {
  const std::string setting = "SaveLogAccess = Restrict ../logs;.\n";
  const auto packaged = [&, this] {
    fs::create_directories(PathOf("etc"));
    fs::create_directories(PathOf("UDF"));
    fs::create_directories(PathOf("logs"));
    WriteLinkedConf(PathOf("etc"), PathOf("UDF"), setting);
    const LogAccess access = ReadLogAccess(fs::canonical(PathOf("UDF")).string());
    EXPECT_EQ(access.mode, LogAccess::Mode::Restrict);
    return access;
  };
  // The sibling module's setting is Full, its link beside the legacy module dangles.
  const auto dangling = [this] {
    fs::create_directories(PathOf("plugins/udr"));
    fs::create_directories(PathOf("etc"));
    fs::create_directories(PathOf("UDF"));
    WriteConf(PathOf("plugins/udr/tevrak.conf"), "SaveLogAccess = Full\n");
    fs::create_symlink("../etc/tevrak.conf", PathOf("UDF/tevrak.conf"));
    return ReadLogAccess(fs::canonical(PathOf("plugins/udr")).string());
  };
  Expect({
      {"a copy of the setting in an allowed folder", kWritten,
       [&] {
         const LogAccess access = packaged();
         WriteBytes(PathOf("logs/copy.log"), setting);
         return Fixture{PathOf("logs/copy.log"), access, Took(PathOf("logs/copy.log"), setting)};
       }},
      {"a link to the setting in an allowed folder", "the name of the tevrak.conf a module reads",
       [&] {
         const LogAccess access = packaged();
         fs::create_symlink("../etc/tevrak.conf", PathOf("logs/setting.log"));
         return Fixture{PathOf("logs/setting.log"), access, Kept(PathOf("etc/tevrak.conf"), setting)};
       }},
      {"a hard link to the setting, under Full", "tevrak.conf a module reads, reached by another name",
       [&] {
         LogAccess access = packaged();
         access.mode = LogAccess::Mode::Full;
         fs::create_hard_link(PathOf("etc/tevrak.conf"), PathOf("logs/setting.log"));
         return Fixture{PathOf("logs/setting.log"), access, Kept(PathOf("etc/tevrak.conf"), setting)};
       }},
      {"another file beside the missing setting", kWritten,
       [&] {
         return Fixture{PathOf("etc/other.conf"), dangling(), Took(PathOf("etc/other.conf"))};
       }},
      {"the missing setting a link leads to", "the name of the tevrak.conf a module reads",
       [&] {
         return Fixture{PathOf("etc/tevrak.conf"), dangling(), NotMade(PathOf("etc/tevrak.conf"))};
       }},
  });
}

// A bind mount shows a folder or a file under another name, which no link resolution sees: a
// module's folder or its setting mounted into an allowed folder (a container's volume) is what it
// shows. In a private mount namespace of a child, which needs root.
TEST_F(Refusal, AMountIsWhatItShows) {
  const std::string setting = "SaveLogAccess = Restrict logs\n";
  fs::create_directories(PathOf("logs/udf"));
  fs::create_directories(PathOf("logs/other"));
  fs::create_directories(PathOf("outside"));
  WriteBytes(PathOf("logs/setting.log"), "");
  const LogAccess access = ModuleBeside("SaveLogAccess = Restrict ../logs\n");
  ASSERT_EQ(access.mode, LogAccess::Mode::Restrict);
  struct Case {
    const char* what;
    const char* source;  // mounted on `target`
    const char* target;
    const char* name;  // then written
    bool written;
  };
  const Case cases[] = {
      {"the module's folder mounted inside", "UDF", "logs/udf", "logs/udf/tevrak.conf", false},
      {"a new file in the module's folder mounted inside", "UDF", "logs/udf", "logs/udf/planted.so", false},
      {"the setting mounted on a file inside", "UDF/tevrak.conf", "logs/setting.log", "logs/setting.log", false},
      {"another folder mounted inside", "outside", "logs/other", "logs/other/a.log", true},
  };
  std::fflush(nullptr);
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::string report;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      report = "unshare";
    } else {
      for (const Case& c : cases) {
        const bool mounted = mount(PathOf(c.source).c_str(), PathOf(c.target).c_str(), nullptr, MS_BIND, nullptr) == 0;
        report += !mounted ? 'm' : AppendUnder(access, PathOf(c.name), setting) == 0 ? 'w' : 'r';
        umount2(PathOf(c.target).c_str(), MNT_DETACH);
      }
    }
    (void)!write(results[1], report.data(), report.size());
    _exit(0);
  }
  close(results[1]);
  char got[16] = {};
  const ssize_t length = read(results[0], got, sizeof got);
  close(results[0]);
  waitpid(child, nullptr, 0);
  const std::string report(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
  if (report == "unshare") GTEST_SKIP() << "no private mount namespace here (it needs root): bind mounts not shown";
  ASSERT_EQ(report.size(), std::size(cases)) << report;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(report[i], 'm') << cases[i].what << ": the mount failed";
    EXPECT_EQ(report[i], cases[i].written ? 'w' : 'r') << cases[i].what;
  }
  EXPECT_EQ(ReadBytes(PathOf("UDF/tevrak.conf")), "SaveLogAccess = Restrict ../logs\n");
  EXPECT_FALSE(fs::exists(PathOf("UDF/planted.so")));
  EXPECT_EQ(ReadBytes(PathOf("outside/a.log")), setting + "\r\n");
}

TEST_F(Refusal, AFileAtItsSizeLimit) {
  // Sparse files, so that the limit costs no disk space.
  const auto sized = [this](std::uint64_t size) {
    const std::string path = PathOf("large.log");
    WriteBytes(path, "");
    fs::resize_file(path, size);
    return Fixture{path, {}, [path, size] {
                     EXPECT_EQ(fs::file_size(path), size < kLogFileSizeLimit ? size + std::strlen(kLine) + 4 : size);
                   }};
  };
  Expect({
      {"a file of 2^31 + 127 bytes", kWritten, [&] { return sized(kLogFileSizeLimit - 1); }},
      {"a file of 2^31 + 128 bytes", "size limit", [&] { return sized(kLogFileSizeLimit); }},
  });
}

// A disk's writes land at its start whatever the append mode: a loop device over a file of the
// test's own stands for one. A folder is no log either.
TEST_F(Refusal, WhatIsNeverALog) {
  Expect({
      {"a folder", "never a log",
       [&] {
         fs::create_directories(PathOf("folder"));
         return Fixture{PathOf("folder"), {}, [this] { EXPECT_TRUE(fs::is_empty(PathOf("folder"))); }};
       }},
      {"a disk: a loop device over a file of the test's own", "never a log",
       [&] {
         const std::string backing = PathOf("disk.img");
         const auto unchanged = Kept(backing, std::string(1 << 16, '\0'));
         FILE* output = IsRoot() ? popen(("losetup --find --show " + backing + " 2>/dev/null").c_str(), "r") : nullptr;
         char device[64] = {};
         const bool attached = output != nullptr && std::fgets(device, sizeof device, output) != nullptr;
         if (output != nullptr) pclose(output);
         if (!attached) return Skipped("no loop device can be attached here");
         const std::string name(device, std::strcspn(device, "\n"));
         return Fixture{name, {}, unchanged, "", [name] { std::system(("losetup --detach " + name).c_str()); }};
       }},
  });
}

// Through the descriptor links of /proc and /dev/fd a caller reaches the files the server holds
// open; a link of the caller's own that leads to an ordinary file is followed, as ever.
TEST_F(Refusal, NoNameThroughADescriptorLink) {
  const auto held = [this](const std::function<std::string(int)>& name) {
    const std::string path = PathOf("held.log");
    auto unchanged = Kept(path);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return Fixture{name(descriptor), {}, unchanged, "", [descriptor] { close(descriptor); }};
  };
  const auto ownLink = [this](const std::string& target) {
    fs::create_symlink(target, PathOf("link"));
    return PathOf("link");
  };
  Expect({
      {"a link of the caller's own to a file", kWritten,
       [&] {
         WriteBytes(PathOf("held.log"), "kept\r\n");
         return Fixture{ownLink(PathOf("held.log")), {}, Took(PathOf("held.log"), "kept\r\n")};
       }},
      {"/proc/self/fd/N", "descriptor link",
       [&] { return held([](int fd) { return "/proc/self/fd/" + std::to_string(fd); }); }},
      {"/proc/<pid>/fd/N", "descriptor link",
       [&] { return held([](int fd) { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd); }); }},
      {"/dev/fd/N", "descriptor link", [&] { return held([](int fd) { return "/dev/fd/" + std::to_string(fd); }); }},
      {"a link of the caller's own to /proc/self/fd/N", "descriptor link",
       [&] { return held([&](int fd) { return ownLink("/proc/self/fd/" + std::to_string(fd)); }); }},
      {"a folder of the caller's own linked to /dev/fd", "descriptor link",
       [&] {
         fs::create_directory_symlink("/dev/fd", PathOf("fd-folder"));
         return held([this](int fd) { return PathOf("fd-folder/" + std::to_string(fd)); });
       }},
      {"a folder held open, through its descriptor link", "descriptor link",
       [&] {
         fs::create_directories(PathOf("inside"));
         const int folder = open(PathOf("inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         return Fixture{
             "/proc/self/fd/" + std::to_string(folder) + "/a.log", {}, NotMade(PathOf("inside/a.log")), "", [folder] {
               close(folder);
             }};
       }},
      {"/dev/stdout", "descriptor link", [&] { return Fixture{"/dev/stdout"}; }},
  });
}

// A loop of links is reported as what it is, never as a descriptor link; a chain of links ends.
TEST_F(Refusal, ALoopOfLinksIsNoDescriptorLink) {
  Expect({
      {"a chain of ten links", kWritten,
       [&] {
         WriteBytes(PathOf("end.log"), "");
         for (int i = 0; i < 10; ++i)
           fs::create_symlink(i == 0 ? "end.log" : "link" + std::to_string(i - 1), PathOf("link" + std::to_string(i)));
         return Fixture{PathOf("link9"), {}, Took(PathOf("end.log"))};
       }},
      {"a link to itself", "Too many levels of symbolic links",
       [&] {
         fs::create_symlink("loop", PathOf("loop"));
         return Fixture{PathOf("loop")};
       }},
      {"a folder that is a link to itself", "Too many levels of symbolic links",
       [&] {
         fs::create_symlink("loop", PathOf("loop"));
         return Fixture{PathOf("loop/a.log")};
       }},
  });
}

// The kernel's process and system trees, however the name reaches them; a file of another file
// system without a device (tmpfs) stays a log.
TEST_F(Refusal, NoFileOfTheKernelsTrees) {
  const auto kept = [](const std::string& path) {
    const std::string bytes = ReadBytes(path);
    return [path, bytes] { EXPECT_EQ(ReadBytes(path), bytes); };
  };
  Expect({
      {"a file of tmpfs", kWritten,
       [&] {
         const std::string path = "/dev/shm/tevrak-" + std::to_string(getpid()) + ".log";
         if (!fs::is_directory("/dev/shm")) return Skipped("no /dev/shm here");
         return Fixture{path, {}, [path, took = Took(path)] {
                          took();
                          fs::remove(path);
                        }};
       }},
      {"/proc/self/comm", kKernelTreeReason,
       [&] {
         return Fixture{"/proc/self/comm", {}, kept("/proc/self/comm")};
       }},
      {"/proc/self/oom_score_adj", kKernelTreeReason,
       [&] {
         return Fixture{"/proc/self/oom_score_adj", {}, kept("/proc/self/oom_score_adj")};
       }},
      {"/proc/thread-self/comm", kKernelTreeReason, [&] { return Fixture{"/proc/thread-self/comm"}; }},
      {"a link of the caller's own to /proc/self", kKernelTreeReason,
       [&] {
         fs::create_directory_symlink("/proc/self", PathOf("to-self"));
         return Fixture{PathOf("to-self/comm"), {}, kept("/proc/self/comm")};
       }},
      {"/proc/sys/vm/drop_caches", "kernel's process or system trees",
       [&] { return Fixture{"/proc/sys/vm/drop_caches"}; }},
      {"/sys/power/state, which a write suspends the machine by", "kernel's process or system trees",
       [&] {
         if (!fs::exists("/sys/power/state")) return Skipped("no /sys/power/state here");
         return Fixture{"/sys/power/state", {}, kept("/sys/power/state")};
       }},
      {"/sys/kernel/profiling", "kernel's process or system trees",
       [&] {
         if (!fs::exists("/sys/kernel/profiling")) return Skipped("no /sys/kernel/profiling here");
         return Fixture{"/sys/kernel/profiling", {}, kept("/sys/kernel/profiling")};
       }},
  });
}

// What a Firebird 3 server has as descriptor 1 once it closed its standard output: its lock file,
// open for reading and writing. A file opened write-only, as a shell's redirection opens it, is a
// standard output.
TEST_F(Refusal, NoServersOwnFileAsStandardOutput) {
  Expect({
      {"a file open write-only", kWritten,
       [&] {
         WriteBytes(PathOf("output"), "");
         return WithStandardOutput(PathOf("output"), O_WRONLY | O_APPEND, Took(PathOf("output")));
       }},
      {"a file open for reading too", "descriptor 1",
       [&] { return WithStandardOutput(PathOf("fb_init"), O_RDWR, Kept(PathOf("fb_init"))); }},
  });
}

// Of character devices only those that can be a log pass, judged by their numbers, so that a copy
// made with mknod is what it copies: before the open, since opening some acts by itself (a copy
// of /dev/watchdog's numbers is refused with that reason also where no watchdog driver would
// open), and after it, which alone guards a descriptor 1 that is a device.
TEST_F(Refusal, NoCharacterDeviceButALog) {
  constexpr const char* kDevice = "character device that is no log";
  int master = -1;
  Expect({
      {"/dev/null", kWritten, [&] { return Fixture{"/dev/null"}; }},
      {"a pseudo terminal's slave", kWritten,
       [&] {
         master = posix_openpt(O_RDWR | O_NOCTTY);
         if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return Skipped("no pseudo terminal here");
         return Fixture{ptsname(master), {}, [&] {
                          char got[64] = {};
                          EXPECT_GT(read(master, got, sizeof got - 1), 0);
                          EXPECT_NE(std::string(got).find(kLine), std::string::npos) << got;
                          close(master);
                        }};
       }},
      {"/dev/ptmx, which makes a new pair and swallows the record", kDevice, [&] { return Fixture{"/dev/ptmx"}; }},
      {"/dev/zero", kDevice, [&] { return Fixture{"/dev/zero"}; }},
      {"/dev/urandom", kDevice, [&] { return Fixture{"/dev/urandom"}; }},
      {"/dev/full, which refuses every write besides", kDevice, [&] { return Fixture{"/dev/full"}; }},
      {"a mknod copy of /dev/zero", kDevice, [&] { return DeviceCopy(1, 5); }},
      {"a mknod copy of /dev/watchdog", kDevice, [&] { return DeviceCopy(10, 130); }},
      {"a descriptor 1 that is /dev/null", kWritten, [&] { return WithStandardOutput("/dev/null", O_WRONLY, [] {}); }},
      {"a descriptor 1 that is /dev/zero", kDevice, [&] { return WithStandardOutput("/dev/zero", O_WRONLY, [] {}); }},
  });
}

// The device numbers the rule judges by: the null device, the kernel log, printers, consoles,
// serial lines and pseudo terminal slaves are logs; memory devices, a watchdog, a frame buffer, a
// virtual console's memory and every pseudo terminal master are not.
TEST(DeviceNumbers, OnlyLogsAndTerminalsPass) {
  struct Numbers {
    std::uint32_t major, minor;
    bool log;
  };
  const Numbers rows[] = {
      {1, 3, true},  {1, 11, true},    {6, 0, true},   {180, 0, true}, {180, 16, false}, {4, 1, true},  {4, 64, true},
      {5, 0, true},  {5, 1, true},     {136, 3, true}, {188, 0, true}, {1, 1, false},    {1, 5, false}, {1, 8, false},
      {1, 9, false}, {10, 130, false}, {29, 0, false}, {7, 0, false},  {5, 2, false},    {2, 0, false}, {128, 0, false},
  };
  for (const Numbers& row : rows)
    EXPECT_EQ(platform::posix::IsCharacterDeviceNoLog(row.major, row.minor), !row.log) << row.major << ":" << row.minor;
}

}  // namespace
}  // namespace tevrak::test
