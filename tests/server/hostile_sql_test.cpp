// SPDX-License-Identifier: MIT
// Hostile input through SQL on a real server: SQL NULL with and without the NULL keyword, the
// integer extremes, LeftStr counts past its buffer, SaveLog on names it cannot write. Each call
// gives its documented result, and the server serves the next statement.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "database_suite.h"
#include "expected.h"
#include "export_table.h"

namespace tevrak::test {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The shipped declarations again with the NULL keyword, and LeftStr with a buffer of 8 bytes.
std::string ExtraDeclarations() {
  return NullKeywordDeclarations() + R"(
DECLARE EXTERNAL FUNCTION LeftStr_8 CSTRING(8) CHARACTER SET NONE, INTEGER,
  CSTRING(8) CHARACTER SET NONE RETURNS PARAMETER 3 ENTRY_POINT 'LeftStr' MODULE_NAME 'tevrak';
)";
}

class HostileSql : public DatabaseSuite<kServerLegacyDatabase> {
 protected:
  void SetUp() override {
    const bool made = database != nullptr;
    DatabaseSuite::SetUp();
    if (!made) Sql().ExecuteScript(ExtraDeclarations());
  }
  // After every hostile statement the server still runs and the same connection answers.
  void TearDown() override {
    if (!database) return;
    ASSERT_TRUE(IsRunning(*server)) << "the server died";
    EXPECT_EQ(Sql().Value("1"), "1") << "the connection no longer answers";
  }
  static std::string Value(const std::string& expression) { return Sql().Value(expression).value_or("<null>"); }
};

// Every pair of extremes, one statement per first argument, each result against the calendar.
TEST_F(HostileSql, CalendarExtremes) {
  const std::int32_t values[] = {kMin, kMin + 1, -20240101, -1, 0, 1, 20240229, 99991231, kMax - 1, kMax};
  for (const CalendarFunction& f : kCalendarFunctions) {
    for (std::int32_t a : values) {
      std::string select;
      for (std::int32_t b : values) select += (select.empty() ? "" : ", ") + CalendarCall(f, a, b);
      const auto rows = Sql().Query("select " + select + " from rdb$database");
      ASSERT_EQ(rows.size(), 1u);
      for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(rows[0][i], std::to_string(f.expected(a, values[i]))) << CalendarCall(f, a, values[i]);
      }
    }
  }
  for (std::int32_t value : values)
    EXPECT_EQ(Value("IntToDateStr(" + std::to_string(value) + ")"), ExpectedDateText(value));
}

// A value that does not fit the declared INTEGER is refused by the server before any call.
TEST_F(HostileSql, IntegersBeyondTheDeclaration) {
  EXPECT_THROW(Sql().Value("IncDay(2147483648, 0)"), SqlError);
  EXPECT_THROW(Sql().Value("WeekOfyear(-2147483649)"), SqlError);
  EXPECT_THROW(Sql().Value("IntToDateStr(99999999999)"), SqlError);
}

// The buffer is as large as the source's declaration, so no count can take LeftStr past it;
// a source longer than its declaration is refused by the server.
TEST_F(HostileSql, LeftStrCountsBeyondTheBuffer) {
  for (std::int32_t count : {9, 100, 32001, kMax}) {
    EXPECT_EQ(Value("LeftStr_8('abcdefgh', " + std::to_string(count) + ")"), "abcdefgh") << count;
  }
  EXPECT_EQ(Value("LeftStr_8('abcdefgh', " + std::to_string(kMin) + ")"), "");
  EXPECT_THROW(Sql().Value("LeftStr_8('abcdefghi', 3)"), SqlError);

  const std::string longest(32000, 'x');
  for (std::int32_t count : {32000, 32001, 40000, kMax}) {
    EXPECT_EQ(Value("char_length(LeftStr(" + Quoted(longest) + ", " + std::to_string(count) + "))"), "32000") << count;
  }
  EXPECT_THROW(Sql().Value("LeftStr(" + Quoted(longest + "x") + ", 3)"), SqlError);
}

// A file name of exactly `length` bytes in `under`, made of folders the server may write to,
// none of whose names is longer than the file system allows. The file itself is not made.
std::string NameOfLength(const std::string& under, std::size_t length) {
  std::filesystem::create_directories(under);
  chmod(under.c_str(), 0777);
  std::string name = under;
  while (length - name.size() > 201) {
    name += "/" + std::string(std::min<std::size_t>(150, length - name.size() - 60), 'd');
    std::filesystem::create_directory(name);
    chmod(name.c_str(), 0777);
  }
  return name + "/" + std::string(length - name.size() - 1, 'f');
}

class HostileSaveLog : public HostileSql {
 protected:
  void SetUp() override {
    HostileSql::SetUp();
    folder = MakeServerFolder(*server, "hostile-logs-" + std::to_string(getpid()));
  }
  static int SaveLog(const std::string& name, const std::string& line) {
    return std::stoi(Value("SaveLog(" + Quoted(name) + ", " + Quoted(line) + ")"));
  }
  std::string folder;
};

TEST_F(HostileSaveLog, NamesThatCannotBeWritten) {
  EXPECT_EQ(SaveLog(folder, "x"), -1) << "a folder";
  EXPECT_EQ(SaveLog(folder + "/missing/x.log", "x"), -1) << "a missing folder";
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));

  // 259 bytes is the longest name taken, in full; 300 is refused, not shortened.
  const std::string longest = NameOfLength(folder + "/taken", 259);
  EXPECT_EQ(SaveLog(longest, "x"), 0);
  EXPECT_EQ(ReadFile(longest), "x\r\n");
  const std::string tooLong = NameOfLength(folder + "/refused", 300);
  EXPECT_EQ(SaveLog(tooLong, "x"), -1) << "a name of 300 bytes";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/refused")) {
    EXPECT_TRUE(entry.is_directory()) << "a file under a shortened name: " << entry.path();
  }
}

TEST_F(HostileSaveLog, FileHeldByAnotherWriter) {
  const std::string name = folder + "/held.log";
  const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(fd, 0);
  fchmod(fd, 0666);
  ASSERT_EQ(write(fd, "kept", 4), 4);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(SaveLog(name, "refused"), -1);
  EXPECT_EQ(ReadFile(name), "kept");
  flock(fd, LOCK_UN);
  close(fd);
  EXPECT_EQ(SaveLog(name, "taken"), 0);
  EXPECT_EQ(ReadFile(name), "kept\r\ntaken\r\n");  // a record starts a line
}

TEST_F(HostileSaveLog, ReadOnlyFile) {
  const std::string name = folder + "/read-only.log";
  const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0444);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "kept\r\n", 6), 6);
  close(fd);
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  EXPECT_EQ(SaveLog(name, "refused"), -1);
  EXPECT_EQ(ReadFile(name), "kept\r\n");
}

// Neither a pipe that nobody reads nor a device that refuses every write can hold the server's
// thread or pass for success; a pipe with a reader gets the record.
TEST_F(HostileSaveLog, PipesAndDevices) {
  const std::string fifo = folder + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  chmod(fifo.c_str(), 0666);
  EXPECT_EQ(SaveLog(fifo, "x"), -1) << "nobody reads the pipe";
  EXPECT_EQ(SaveLog("/dev/full", "x"), -1);

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SaveLog(fifo, "read"), 0);
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "read\r\n");
  close(reader);
}

// Of character devices only those that can be a log take records, judged by the device's numbers:
// /dev/zero, /dev/urandom and a copy of /dev/zero under a name of the caller's choosing are
// refused, /dev/null takes the line.
TEST_F(HostileSaveLog, CharacterDevicesThatAreNoLog) {
  for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/full", "/dev/random"}) {
    EXPECT_EQ(SaveLog(device, "x"), -1) << device;
  }
  const std::string copy = folder + "/zero.log";
  if (geteuid() == 0 && mknod(copy.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
    chmod(copy.c_str(), 0666);
    EXPECT_EQ(SaveLog(copy, "x"), -1) << "a copy of /dev/zero";
  }
  EXPECT_EQ(SaveLog("/dev/null", "x"), 0);
}

// A record always starts a line: after a record that a killed writer left cut, without its
// break, the next one begins with CR LF instead of being glued to it.
TEST_F(HostileSaveLog, ARecordAfterACutOneStartsALine) {
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case& c : {Case{"whole record\r\n", "whole record\r\nnext\r\n"},
                        Case{"whole record\r\ncut reco", "whole record\r\ncut reco\r\nnext\r\n"}}) {
    const std::string name = folder + "/cut.log";
    std::ofstream(name, std::ios::binary) << c.before;
    chmod(name.c_str(), 0666);
    EXPECT_EQ(SaveLog(name, "next"), 0) << c.before;
    EXPECT_EQ(ReadFile(name), c.after);
  }
}

// The module's own folder and its tevrak.conf are never written, whatever the setting: a
// tevrak.conf written there would be read at the module's next load.
TEST_F(HostileSaveLog, TheModulesFolderAndItsSetting) {
  const std::string udf = server->folder + "/udf";
  const std::string module = ReadFile(udf + "/tevrak.so");
  EXPECT_EQ(SaveLog(udf + "/tevrak.conf", "SaveLogAccess = Full"), -1);
  EXPECT_EQ(SaveLog(udf + "/../udf/tevrak.so", "x"), -1);
  EXPECT_EQ(SaveLog(udf + "/new.log", "x"), -1);
  EXPECT_FALSE(std::filesystem::exists(udf + "/tevrak.conf"));
  EXPECT_FALSE(std::filesystem::exists(udf + "/new.log"));
  EXPECT_EQ(ReadFile(udf + "/tevrak.so"), module);
}

// Every byte but NUL goes into the file as it is, through a connection without a character set.
TEST_F(HostileSaveLog, EveryByteUnchanged) {
  std::string line;
  for (int byte = 1; byte < 256; ++byte) line += static_cast<char>(byte);
  const std::string name = folder + "/bytes.log";
  EXPECT_EQ(SaveLog(name, line), 0);
  EXPECT_EQ(ReadFile(name), line + "\r\n");
}

// A null name is the empty name: the standard output of the process that serves the
// connection. A Firebird 3 server has closed it: in a SuperServer descriptor 1 then holds its
// lock file fb_init, in a Classic connection's process the client's own connection, and neither
// must be written: -1, and the connection still answers. A Firebird 4 server points it at
// /dev/null, which takes the line: 0. A null line is the empty line.
TEST_F(HostileSaveLog, NullArguments) {
  const std::string lockFile = server->folder + "/root/lock/fb_init";
  const std::string before = ReadFile(lockFile);
  const auto serving =
      Sql().Query("select mon$server_pid from mon$attachments where mon$attachment_id = current_connection");
  ASSERT_EQ(serving.size(), 1u);
  struct stat output {};
  struct stat lock {};
  ASSERT_EQ(stat(("/proc/" + serving[0][0].value_or("0") + "/fd/1").c_str(), &output), 0);
  ASSERT_EQ(stat(lockFile.c_str(), &lock), 0);
  const bool outputIsLockFile = output.st_dev == lock.st_dev && output.st_ino == lock.st_ino;
  if (!outputIsLockFile && !S_ISSOCK(output.st_mode)) {
    ASSERT_TRUE(S_ISCHR(output.st_mode)) << "descriptor 1 is neither fb_init, a connection nor a device";
  }
  const std::string expected = S_ISCHR(output.st_mode) ? "0" : "-1";
  EXPECT_EQ(Value("SaveLog_N(null, 'tevrak-null-name')"), expected);
  EXPECT_EQ(Value("SaveLog('', 'tevrak-empty-name')"), expected);
  EXPECT_EQ(ReadFile(lockFile), before);
  const std::string name = folder + "/null-line.log";
  EXPECT_EQ(Value("SaveLog_N(" + Quoted(name) + ", null)"), "0");
  EXPECT_EQ(Value("SaveLog(" + Quoted(name) + ", cast(null as varchar(10)))"), "0");
  EXPECT_EQ(ReadFile(name), "\r\n\r\n");
}

// The server's processes: the listener and, under Classic, a process of its own for each
// connection, this test's among them.
std::vector<int> ServerProcesses(const TestServer& server) {
  std::vector<int> pids{server.pid};
  std::istringstream children(
      ReadFile("/proc/" + std::to_string(server.pid) + "/task/" + std::to_string(server.pid) + "/children"));
  for (int child = 0; children >> child;) pids.push_back(child);
  return pids;
}

std::string ProcessFile(int pid, const std::string& name) {
  return ReadFile("/proc/" + std::to_string(pid) + "/" + name);
}

// Through the descriptor links of /proc and /dev/fd, a caller could write into every file the
// serving process holds open (fb_init, the lock and trace files); through /proc/self, change
// the process's own settings. Every such name is refused, and nothing of the server changes.
TEST_F(HostileSaveLog, TheServersOpenFilesAndProcessSettings) {
  const std::string lockFile = server->folder + "/root/lock/fb_init";
  const std::string lockBefore = ReadFile(lockFile);
  std::vector<std::pair<int, std::string>> settingsBefore;
  for (int pid : ServerProcesses(*server)) {
    settingsBefore.emplace_back(pid, ProcessFile(pid, "oom_score_adj") + ProcessFile(pid, "comm"));
  }

  std::vector<std::string> names;
  for (int descriptor = 0; descriptor < 48; ++descriptor) {
    for (const char* folder : {"/proc/self/fd/", "/dev/fd/", "/proc/thread-self/fd/"})
      names.push_back(folder + std::to_string(descriptor));
  }
  for (const char* name : {"/proc/self/oom_score_adj", "/proc/self/comm", "/proc/thread-self/comm",
                           "/proc/self/coredump_filter", "/proc/self/attr/current", "/dev/stdout", "/dev/stderr"})
    names.push_back(name);
  for (std::size_t first = 0; first < names.size(); first += 40) {
    std::string select;
    const std::size_t end = std::min(names.size(), first + 40);
    for (std::size_t i = first; i < end; ++i)
      select += (select.empty() ? "" : ", ") + ("SaveLog(" + Quoted(names[i]) + ", '1000')");
    const auto rows = Sql().Query("select " + select + " from rdb$database");
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t i = first; i < end; ++i) EXPECT_EQ(rows[0][i - first], "-1") << names[i];
  }

  EXPECT_EQ(ReadFile(lockFile), lockBefore);
  for (const auto& [pid, before] : settingsBefore) {
    if (kill(pid, 0) != 0) continue;  // a connection's process that has ended since
    EXPECT_EQ(ProcessFile(pid, "oom_score_adj") + ProcessFile(pid, "comm"), before) << pid;
  }
}

// The server runs under a file-size limit (ulimit -f, see tests/server/CMakeLists.txt). A write
// past it raises SIGXFSZ, which ends the serving process: here the call fails, and a record that
// got in part-way is cut off again, so the file is as it was.
TEST_F(HostileSaveLog, FilesAtTheServersFileSizeLimit) {
  std::uint64_t limit = 0;
  std::istringstream limits(ProcessFile(server->pid, "limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max file size", 0) == 0) limit = std::strtoull(line.c_str() + 26, nullptr, 10);
  }
  if (limit == 0) GTEST_SKIP() << "the test server runs without a file-size limit";

  struct Case {
    const char* what;
    std::uint64_t size;
  };
  for (const Case& c : {Case{"a file past the limit", limit + (1u << 20)}, Case{"a record across it", limit - 10}}) {
    const std::string name = folder + "/large.log";
    std::ofstream(name).close();
    chmod(name.c_str(), 0666);
    std::filesystem::resize_file(name, c.size);  // sparse: no disk space
    EXPECT_EQ(SaveLog(name, std::string(100, 'x')), -1) << c.what;
    ASSERT_TRUE(IsRunning(*server)) << c.what << ": the server died";
    EXPECT_EQ(std::filesystem::file_size(name), c.size) << c.what;
    std::filesystem::remove(name);
  }
}

// A receiver of this test's own: the abstract stream socket "tevrak/<class>" that a sender
// connects to. It accepts nothing by itself; a sender finds it by this process's id.
struct RawReceiver {
  int socket = -1;
  explicit RawReceiver(const std::string& className) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "tevrak/" + className;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(socket, 16) != 0) {
      throw std::runtime_error("cannot hold the class " + className);
    }
  }
  ~RawReceiver() { close(socket); }
};

TEST_F(HostileSql, SendDataClassNamesThatFindNothing) {
  EXPECT_EQ(Value("SendData('', 'x')"), "0");
  EXPECT_EQ(Value("SendData(" + Quoted(std::string(255, 'c')) + ", 'x')"), "0") << "too long for an address";
  EXPECT_THROW(Sql().Value("SendData(" + Quoted(std::string(256, 'c')) + ", 'x')"), SqlError)
      << "longer than the declaration";
}

// A receiver that takes the text and never answers holds the server's thread for the bounded
// wait only, and the result is its handle all the same.
TEST_F(HostileSql, SendDataToAReceiverThatNeverAnswers) {
  const std::string className = "tevrak-hung-" + std::to_string(getpid());
  RawReceiver receiver(className);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Value("SendData(" + Quoted(className) + ", 'anyone there?')"), std::to_string(getpid()));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

// A receiver that hangs up at once: the send fails inside the server, and no SIGPIPE reaches it.
TEST_F(HostileSql, SendDataToAReceiverThatHangsUp) {
  const std::string className = "tevrak-hangup-" + std::to_string(getpid());
  RawReceiver receiver(className);
  std::thread hangUp([&] {
    for (int i = 0; i < 3; ++i) close(accept(receiver.socket, nullptr, nullptr));
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Value("SendData(" + Quoted(className) + ", " + Quoted(std::string(100000 / 4, 'd')) + ")"),
              std::to_string(getpid()));
  }
  hangUp.join();
}

// The server is alive at the end and takes new connections.
TEST_F(HostileSql, ServerStillAcceptsConnections) {
  SqlSession fresh = SqlSession::Attach(database->connection, server->login);
  EXPECT_EQ(fresh.Value("WeekOfyear(20001231)"), "54");
}

}  // namespace
}  // namespace tevrak::test
