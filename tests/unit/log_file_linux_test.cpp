// SPDX-License-Identifier: MIT
// AppendLogLine against what Linux can put behind a name: a FIFO whose reader is slow or stalls,
// a file-size limit, the kernel's own trees and the descriptor links into a process's open files
// (a disk is a row of the refusal tables, log_refusals_linux_test.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "output/log_access.h"
#include "output/log_line.h"
#include "output_test_support.h"
#include "platform/posix/log_refusals.h"

namespace tevrak::test {
namespace {

using namespace std::chrono_literals;

int Append(const std::string& name, const std::string& line) { return SaveLogLine(name, line); }

// A FIFO in the scratch folder and its reader, which reads only when told to.
class SlowReader : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  void TearDown() override {
    close(reader);
    ScratchFolder::TearDown();
  }
  std::string ReadAll() const {
    std::string got;
    char chunk[65536];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    return got;
  }
  static std::string Record(char fill) { return std::string(30000, fill) + "\r\n"; }
  std::string fifo;
  int reader = -1;
};

// Two 30,000-byte records fill most of the pipe; the third waits until the reader makes room.
TEST_F(SlowReader, LongRecordsWaitForRoomAndArriveWhole) {
  EXPECT_EQ(Append(fifo, std::string(30000, 'a')), 0);
  EXPECT_EQ(Append(fifo, std::string(30000, 'b')), 0);
  auto third = std::async(std::launch::async, [&] { return Append(fifo, std::string(30000, 'c')); });
  EXPECT_EQ(third.wait_for(1s), std::future_status::timeout) << "the third record did not wait for room";
  std::string got = ReadAll();
  EXPECT_EQ(third.get(), 0);
  got += ReadAll();
  EXPECT_EQ(got, Record('a') + Record('b') + Record('c'));
}

// A reader that never reads again: the record that has no room fails at the bound, and the
// reader finds no part of it.
TEST_F(SlowReader, ARecordWithoutRoomFailsAtTheBoundAndNothingOfItIsWritten) {
  EXPECT_EQ(Append(fifo, std::string(30000, 'a')), 0);
  EXPECT_EQ(Append(fifo, std::string(30000, 'b')), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Append(fifo, std::string(30000, 'c')), -1);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, kLogPipeWaitBound);
  EXPECT_LT(waited, kLogPipeWaitBound + 5s);
  EXPECT_EQ(ReadAll(), Record('a') + Record('b'));
}

// Runs `call` in a child process under a file-size limit of `limit` bytes; the child's status.
template <class Call>
int UnderFileSizeLimit(rlim_t limit, Call call) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    _exit(call());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// A file-size limit raises SIGXFSZ, which ends a server. Here it is a failed call, and a record
// that got in part-way is cut off again: the next one starts a line of its own. With the signal
// ignored, the write just stops part-way with an error, as on a disk that is full.
TEST_F(ScratchFolder, AFileSizeLimitIsAFailureNeverASignalAndLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::size_t sizeBefore;
    bool signalIgnored;
  };
  const Case cases[] = {
      {"a record that crosses the limit", 900, false},
      {"a file already past it", 5000, false},
      {"a record cut short by a failed write", 900, true},
  };
  for (const Case& c : cases) {
    const std::string path = PathOf("limited.log");
    const std::string before(c.sizeBefore, 'o');
    WriteBytes(path, before);
    const int status = UnderFileSizeLimit(1000, [&] {
      if (c.signalIgnored) signal(SIGXFSZ, SIG_IGN);
      return Append(path, std::string(500, 'x')) == -1 ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.what << ": the call did not fail";
    EXPECT_EQ(ReadBytes(path), before) << c.what;
    EXPECT_EQ(Append(path, "after"), 0);
    EXPECT_EQ(ReadBytes(path), before + "\r\nafter\r\n") << c.what;
    std::filesystem::remove(path);
  }
}

// A process that lists /proc/<pid>/fd, as lsof and monitoring agents do, holds each open file
// description it looks at for a moment, past this process's close of it: a lock that only the
// close gave up would still be held then, and the next call would take it for another writer's.
// No call on a file that nobody else writes fails.
TEST_F(ScratchFolder, CallsWhileAnotherProcessListsTheDescriptorsNeverFail) {
  const std::string path = PathOf("listed.log");
  std::fflush(nullptr);
  const pid_t self = getpid();
  const pid_t lister = fork();
  if (lister == 0) {
    const std::string folder = "/proc/" + std::to_string(self) + "/fd";
    char target[PATH_MAX];
    for (;;) {
      DIR* listing = opendir(folder.c_str());
      if (listing == nullptr) _exit(0);
      while (const dirent* entry = readdir(listing))
        (void)!readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target);
      closedir(listing);
    }
  }
  ASSERT_GT(lister, 0);
  int failed = 0;
  constexpr int kCalls = 200000;
  for (int call = 0; call < kCalls; ++call) {
    failed += Append(path, "x") != 0;
    if (call % 50000 == 49999) std::filesystem::resize_file(path, 0);
  }
  kill(lister, SIGKILL);
  waitpid(lister, nullptr, 0);
  EXPECT_EQ(failed, 0) << "of " << kCalls << " calls";
}

// Without openat2 (kernels before 5.6, qemu-user) the name's links are walked before the open:
// every link met in the kernel's trees counts as a descriptor link, which only openat2 tells
// apart; a link of the caller's own to an ordinary file, and a loop of links, do not (the open
// reports the loop). The refusals themselves are rows of tests/unit/log_refusals_linux_test.cpp.
TEST_F(ScratchFolder, WithoutOpenat2TheLinksOfTheKernelsTreesAreFoundBeforeTheOpen) {
  const std::string held = PathOf("held-open.log");
  WriteBytes(held, "kept\r\n");
  const int descriptor = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const std::string number = std::to_string(descriptor);
  std::filesystem::create_symlink("/proc/self/fd/" + number, PathOf("to-fd"));
  std::filesystem::create_symlink("/proc/self", PathOf("to-self"));
  std::filesystem::create_directory_symlink("/dev/fd", PathOf("fd-folder"));
  std::filesystem::create_directories(PathOf("inside"));
  const int folder = open(PathOf("inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string throughTheKernel[] = {
      "/proc/self/fd/" + number,     "/dev/fd/" + number, PathOf("to-fd"),
      PathOf("fd-folder/" + number), "/proc/self/comm",   PathOf("to-self/comm"),
      "/proc/thread-self/comm",      "/dev/stdout",       "/proc/self/fd/" + std::to_string(folder) + "/a.log"};
  for (const std::string& name : throughTheKernel) {
    EXPECT_TRUE(platform::posix::ReachesThroughKernelLink(name.c_str())) << name;
  }
  close(folder);
  close(descriptor);
  std::filesystem::create_symlink(held, PathOf("to-held"));
  std::filesystem::create_symlink("loop", PathOf("loop"));
  const std::string plain[] = {PathOf("to-held"), held, PathOf("loop"), PathOf("loop/a.log"), PathOf("missing/a")};
  for (const std::string& name : plain) {
    EXPECT_FALSE(platform::posix::ReachesThroughKernelLink(name.c_str())) << name;
  }
}

// Where the file can be opened for writing only, its end cannot be read: the record follows
// the last byte as it always did. Root may read any file, so the call runs in a child under
// another account (nobody), which owns the file.
TEST_F(ScratchFolder, AFileThatCanOnlyBeWrittenTakesTheRecordAfterItsLastByte) {
  const std::string path = PathOf("write-only.log");
  WriteBytes(path, "cut");
  std::filesystem::permissions(path, std::filesystem::perms::owner_write);
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
    _exit(Append(path, "next") == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadBytes(path), "cutnext\r\n");
}

namespace fs = std::filesystem;

// A tevrak.conf beside the module that is a link (as the package makes it) is read where it
// leads, and its relative folders are taken from there: one file means the same folders for
// both modules.
TEST_F(ScratchFolder, RelativeFoldersAreTakenFromTheFolderOfTheFilesRealPath) {
  fs::create_directories(PathOf("etc/logs"));
  fs::create_directories(PathOf("module"));
  WriteLinkedConf(PathOf("etc"), PathOf("module"), "SaveLogAccess = Restrict logs\n");
  const LogAccess access = ReadLogAccess(PathOf("module"));
  EXPECT_EQ(access.mode, LogAccess::Mode::Restrict);
  ASSERT_EQ(access.folders.size(), 1u);
  EXPECT_EQ(access.folders[0].path, std::filesystem::canonical(PathOf("etc/logs")).string());
}

// An entry named tevrak.conf that cannot be read as a settings file is None, never Full: a
// link left dangling when its target's folder was removed, a folder, a FIFO (which must not
// hold the load either), a file far larger than a settings file.
TEST_F(ScratchFolder, AnEntryThatCannotBeReadAsASettingsFileIsNone) {
  struct Case {
    const char* what;
    void (*make)(const std::string& conf);
  };
  const Case cases[] = {
      {"a dangling link", [](const std::string& conf) { fs::create_symlink("/nonexistent/tevrak/tevrak.conf", conf); }},
      {"a link to itself", [](const std::string& conf) { fs::create_symlink("tevrak.conf", conf); }},
      {"a folder", [](const std::string& conf) { fs::create_directory(conf); }},
      {"a FIFO", [](const std::string& conf) { ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0); }},
      {"a large file",
       [](const std::string& conf) { WriteBytes(conf, "SaveLogAccess = Full\n" + std::string(2 << 20, '#')); }},
  };
  for (const Case& c : cases) {
    const std::string module = PathOf(std::string("module-") + std::to_string(&c - cases));
    fs::create_directories(module);
    c.make(module + "/tevrak.conf");
    EXPECT_EQ(ReadLogAccess(module).mode, LogAccess::Mode::None) << c.what;
  }
}

// As sshd's StrictModes judges its files: a tevrak.conf that an account other than its owner may
// change is no setting, and neither is one in a folder that such an account may change (where it
// could be replaced), nor one that the account the server runs as owns, unless that is root. The
// file a link beside the module leads to is judged, with its folder and the link's.
TEST_F(ScratchFolder, AFileThatOthersMayChangeIsNone) {
  const std::string conf = "SaveLogAccess = Restrict logs\n";
  struct Case {
    const char* what;
    fs::perms loosened;  // added to the file or folder of `where`
    const char* where;
    LogAccess::Mode mode;
  };
  const Case cases[] = {
      {"as an administrator leaves it", fs::perms::none, "etc/tevrak.conf", LogAccess::Mode::Restrict},
      {"a file its group may write", fs::perms::group_write, "etc/tevrak.conf", LogAccess::Mode::None},
      {"a file anyone may write", fs::perms::others_write, "etc/tevrak.conf", LogAccess::Mode::None},
      {"a folder its group may write", fs::perms::group_write, "etc", LogAccess::Mode::None},
      {"a folder anyone may write", fs::perms::others_write, "etc", LogAccess::Mode::None},
      {"a module folder, holding the link, that anyone may write", fs::perms::others_write, "module",
       LogAccess::Mode::None},
  };
  for (const Case& c : cases) {
    fs::remove_all(PathOf("etc"));
    fs::remove_all(PathOf("module"));
    fs::create_directories(PathOf("etc/logs"));
    fs::create_directories(PathOf("module"));
    WriteLinkedConf(PathOf("etc"), PathOf("module"), conf);
    fs::permissions(PathOf(c.where), c.loosened, fs::perm_options::add);
    EXPECT_EQ(ReadLogAccess(PathOf("module")).mode, c.mode) << c.what;
  }

  // Owned by the account the module runs as, when that is not root: a child as nobody, which
  // owns a copy of the setting, and which reads root's own.
  if (geteuid() != 0) {
    std::cout
        << "not shown here: a setting owned by the server's account (needs root to run a child as another account)\n";
    return;
  }
  fs::create_directories(PathOf("nobody/logs"));
  WriteConf(PathOf("nobody/tevrak.conf"), conf);
  const uid_t nobody = 65534;
  ASSERT_EQ(chown(PathOf("nobody/tevrak.conf").c_str(), nobody, nobody), 0);
  fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
  fs::remove_all(PathOf("module"));
  fs::create_directories(PathOf("module"));
  WriteConf(PathOf("module/tevrak.conf"), "SaveLogAccess = Restrict ../etc/logs\n");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    const bool ownIsNone = ReadLogAccess(PathOf("nobody")).mode == LogAccess::Mode::None;
    const bool rootsIsRead = ReadLogAccess(PathOf("module")).mode == LogAccess::Mode::Restrict;
    _exit((ownIsNone ? 0 : 4) | (rootsIsRead ? 0 : 8));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "a setting the module's own account owns was taken";
  EXPECT_EQ(WEXITSTATUS(status) & 8, 0) << "root's setting was not read by another account";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not become nobody";
}

}  // namespace
}  // namespace tevrak::test
