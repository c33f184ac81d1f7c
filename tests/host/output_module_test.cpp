// SPDX-License-Identifier: MIT
// SaveLog and SendData in the built module, called the way the server calls them: real files,
// the process's standard output in its usable and unusable forms, and a receiver in this process.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_receive.h"
#include "receiver.h"
#include "scratch_folder.h"

namespace {

using TextCall = std::int32_t (*)(const char*, const char*);

// The module is loaded once for the whole suite, while the function pointers and a fresh scratch
// folder are set up anew for each test, so files written by one test cannot affect the next.
class OutputModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { handle = dlopen(TEVRAK_MODULE, RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override {
    ASSERT_NE(handle, nullptr) << dlerror();
    saveLog = reinterpret_cast<TextCall>(dlsym(handle, "SaveLog"));
    sendData = reinterpret_cast<TextCall>(dlsym(handle, "SendData"));
    ASSERT_NE(saveLog, nullptr);
    ASSERT_NE(sendData, nullptr);
    folder = tevrak::test::MakeTemporaryFolder("host").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Runs `call` with file descriptor 1 replaced by `replacement` (closed when it is -1).
  template <class Call>
  static void WithStandardOutput(int replacement, Call call) {
    // Text still in the stdio buffer would otherwise be flushed into the replacement, because the
    // buffer belongs to stdout and not to what descriptor 1 pointed at when it was filled.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (replacement >= 0) {
      dup2(replacement, STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    // Descriptor 1 is restored only after `call` returns normally, so it must not throw. The tests
    // only store results in it and check them afterwards, when failure messages reach the real
    // output again.
    call();
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }

  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so CR LF pairs survive for exact comparison. A
    // file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static inline void* handle = nullptr;
  TextCall saveLog = nullptr;
  TextCall sendData = nullptr;
  std::filesystem::path folder;
};

TEST_F(OutputModule, SaveLogAppendsRecordsAndFoldsFailuresIntoMinusOne) {
  const std::string path = (folder / "module.log").string();
  EXPECT_EQ(saveLog(path.c_str(), "xyz"), 0);
  // A null line still makes a record, an empty one, which is the lone CR LF between "xyz" and "de"
  // in the expected bytes.
  EXPECT_EQ(saveLog(path.c_str(), nullptr), 0);
  EXPECT_EQ(saveLog(path.c_str(), "de"), 0);
  EXPECT_EQ(ReadBytes(path), "xyz\r\n\r\nde\r\n");

  // Three different failures share the one result: a directory as the file, a missing parent
  // folder, and a name of 300 characters where Linux file names end at 255 bytes.
  EXPECT_EQ(saveLog(folder.c_str(), "x"), -1);
  EXPECT_EQ(saveLog((folder / "no" / "such.log").c_str(), "x"), -1);
  EXPECT_EQ(saveLog(std::string(300, 'n').c_str(), "x"), -1);
  EXPECT_EQ(ReadBytes(path), "xyz\r\n\r\nde\r\n");
}

TEST_F(OutputModule, AnEmptyOrNullNameWritesToStandardOutput) {
  const std::filesystem::path captured = folder / "stdout";
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  // Both start at 1, which is neither success nor failure, so a result that was never stored fails
  // the checks.
  std::int32_t empty = 1, null = 1;
  WithStandardOutput(file, [&] {
    empty = saveLog("", "to stdout");
    null = saveLog(nullptr, "again");
  });
  close(file);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(null, 0);
  EXPECT_EQ(ReadBytes(captured), "to stdout\r\nagain\r\n");
}

TEST_F(OutputModule, NoUsableStandardOutputIsAFailureAndNeverASignal) {
  std::int32_t closed = 0;
  WithStandardOutput(-1, [&] { closed = saveLog("", "nowhere"); });
  EXPECT_EQ(closed, -1);

  // A pipe nobody reads from would raise SIGPIPE, which ends a process by default.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the read end closed before the call, the write fails at once with EPIPE instead of
  // filling the pipe.
  close(ends[0]);
  std::int32_t broken = 0;
  WithStandardOutput(ends[1], [&] { broken = saveLog("", "into a broken pipe"); });
  close(ends[1]);
  EXPECT_EQ(broken, -1);
  // An unblocked SIGPIPE would already have ended the process. This catches the other case, a
  // signal blocked during the write and left pending, which would strike once it was unblocked.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left for the process";
}

// A server of one process per connection has the client's connection at descriptor 1, and a
// record there would break it: a network socket is never a log. A Unix socket is, as the
// standard output a system journal gives a service.
TEST_F(OutputModule, StandardOutputMayBeAUnixSocketButNeverANetworkConnection) {
  int local[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, local), 0);
  std::int32_t toJournal = -1;
  WithStandardOutput(local[0], [&] { toJournal = saveLog("", "journal"); });
  char got[32] = {};
  EXPECT_EQ(toJournal, 0);
  // Seven letters and CR LF make 9 bytes. MSG_DONTWAIT makes a missing record a failed check
  // rather than a hang, and the zero-filled buffer terminates the text for the comparison below.
  EXPECT_EQ(recv(local[1], got, sizeof got, MSG_DONTWAIT), 9);
  EXPECT_STREQ(got, "journal\r\n");
  close(local[0]);
  close(local[1]);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // The bind asked for port 0, so the kernel chose a free one; it has to be read back into
  // `address` before the client can connect.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The kernel completes the connection from the listen backlog, so connecting before accepting
  // does not block this single thread.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int connection = accept(listener, nullptr, nullptr);
  std::int32_t toClient = 0;
  WithStandardOutput(connection, [&] { toClient = saveLog("", "into the connection"); });
  EXPECT_EQ(toClient, -1);
  // The connection is still open, so -1 means that nothing is waiting; a closed peer would give 0.
  EXPECT_EQ(recv(client, got, sizeof got, MSG_DONTWAIT), -1) << "the client got bytes";
  for (int descriptor : {connection, client, listener}) close(descriptor);
}

// tevrak.conf beside the module is read once, when the module is loaded: a copy of the module
// beside "SaveLogAccess = Restrict allowed" writes only there, also after the file changed, and
// the module loaded without one writes anywhere.
TEST_F(OutputModule, SaveLogAccessBesideTheModuleIsReadWhenItIsLoaded) {
  const std::filesystem::path modules = folder / "modules";
  std::filesystem::create_directories(modules / "allowed");
  // A copy is a different file to the loader, so it gets its own load and its own state. Opening
  // the original path again would only return the object already loaded.
  std::filesystem::copy_file(TEVRAK_MODULE, modules / "tevrak.so");
  std::filesystem::permissions(modules, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // module is loaded.
  std::ofstream(modules / "tevrak.conf") << "SaveLogAccess = Restrict allowed\n";
  std::filesystem::permissions(modules / "tevrak.conf",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  void* restricted = dlopen((modules / "tevrak.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(restricted, nullptr) << dlerror();
  const auto restrictedSaveLog = reinterpret_cast<TextCall>(dlsym(restricted, "SaveLog"));
  ASSERT_NE(restrictedSaveLog, nullptr);
  // Rewritten after the load: if the file were read again at each call, the refusals below would
  // turn into successes.
  std::ofstream(modules / "tevrak.conf") << "SaveLogAccess = Full\n";

  const std::string inside = (modules / "allowed" / "in.log").string();
  const std::string outside = (folder / "out.log").string();
  EXPECT_EQ(restrictedSaveLog(inside.c_str(), "in"), 0);
  EXPECT_EQ(restrictedSaveLog(outside.c_str(), "out"), -1);
  EXPECT_EQ(restrictedSaveLog("", "to the standard output"), -1);
  EXPECT_EQ(ReadBytes(inside), "in\r\n");
  EXPECT_FALSE(std::filesystem::exists(outside));
  // The very path refused above is accepted here, so the refusal came from the setting and not
  // from the path.
  EXPECT_EQ(saveLog(outside.c_str(), "out"), 0) << "the module without a tevrak.conf";
  dlclose(restricted);
}

TEST_F(OutputModule, SendDataReturnsTheReceiversHandleAndSendsTheText) {
  // The process id keeps test runs going on at the same time from finding each other's receiver.
  const std::string className = "tevrak-host-" + std::to_string(getpid());
  std::mutex mutex;
  std::vector<std::string> received;
  tevrak::test::InProcessReceiver receiver(className, [&](const tevrak::platform::CopyDataMessage& message) {
    std::lock_guard lock(mutex);
    received.emplace_back(message.bytes);
    // The size is 1, 2, then 3 after each message, so the flag is true twice and false on the
    // third. That ends the receiver, and exactly three messages must arrive for Join to return.
    return tevrak::platform::Reply{0, received.size() < 3};
  });
  EXPECT_EQ(sendData(nullptr, "to anyone"), 0) << "a null class must find nothing";
  EXPECT_EQ(sendData("", "to anyone"), 0);
  EXPECT_EQ(sendData(className.c_str(), "xyz"), getpid());
  EXPECT_EQ(sendData(className.c_str(), nullptr), getpid());
  EXPECT_EQ(sendData(className.c_str(), ""), getpid());
  // Joining first means no callback is still running, so `received` can be read without the mutex.
  receiver.Join();
  // The terminating NUL travels with the text: "xyz" arrives as 4 bytes, and null and empty text
  // both as a single NUL. The explicit lengths are needed because a plain literal would stop at
  // the NUL.
  EXPECT_EQ(received, (std::vector<std::string>{std::string("xyz\0", 4), std::string(1, '\0'), std::string(1, '\0')}));
  EXPECT_EQ(sendData(className.c_str(), "gone"), 0) << "the receiver has given the class up";
}

}  // namespace
