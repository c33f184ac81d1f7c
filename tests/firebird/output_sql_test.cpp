// SPDX-License-Identifier: MIT
// SaveLog and SendData through SQL in embedded Firebird, declared by sql/tevrak.sql: real files,
// and texts sent to a running tevrak-receive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "database_suite.h"
#include "embedded_database.h"
#include "output_cases.h"

namespace tevrak::test {
namespace {

// tevrak-receive run as a child, its standard output and error read through pipes.
struct ReceiverProcess {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::string outBuffer, errBuffer;

  // The child ends with this process, however this process ends (a failed assertion, a crash,
  // a timeout's kill), so that no test leaves a receiver holding its class.
  explicit ReceiverProcess(const std::vector<std::string>& arguments) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv{const_cast<char*>(TEVRAK_RECEIVE)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
      if (dup2(outPipe[1], STDOUT_FILENO) < 0 || dup2(errPipe[1], STDERR_FILENO) < 0) _exit(127);
      execv(TEVRAK_RECEIVE, argv.data());
      _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    out = outPipe[0];
    err = errPipe[0];
    if (pid < 0) throw std::runtime_error("cannot start " TEVRAK_RECEIVE);
  }
  ReceiverProcess(ReceiverProcess&& other) noexcept
      : pid(std::exchange(other.pid, -1)),
        out(std::exchange(other.out, -1)),
        err(std::exchange(other.err, -1)),
        outBuffer(std::move(other.outBuffer)),
        errBuffer(std::move(other.errBuffer)) {}
  ReceiverProcess& operator=(ReceiverProcess&&) = delete;
  ~ReceiverProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      Wait();
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }

  // The next line from one of the pipes, without its line feed; none after 10 s or at its end.
  static std::optional<std::string> ReadLine(int from, std::string& buffer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto end = buffer.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{from, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t got = read(from, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  std::optional<std::string> OutputLine() { return ReadLine(out, outBuffer); }
  std::optional<std::string> ErrorLine() { return ReadLine(err, errBuffer); }

  // The exit status, once the process has ended.
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

class OutputSql : public DatabaseSuite<kLegacyDatabase> {
 protected:
  void SetUp() override {
    DatabaseSuite::SetUp();
    folder = MakeTemporaryFolder("sql-log");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // A receiver of a fresh class, started and holding its class before this returns.
  static ReceiverProcess StartReceiver(const std::string& className, bool once = false) {
    std::vector<std::string> arguments{className};
    if (once) arguments.push_back("--once");
    ReceiverProcess receiver(arguments);
    const auto started = receiver.ErrorLine();
    if (!started || started->find("receiving") == std::string::npos) {
      throw std::runtime_error("tevrak-receive did not start: " + started.value_or("(nothing)"));
    }
    return receiver;
  }
  static std::string FreshClass() {
    static int counter = 0;
    return "tevrak-sql-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  }

  std::filesystem::path folder;
};

TEST_F(OutputSql, SaveLogCases) {
  for (const LogCase& c : kLogCases) ExpectLogCase(Sql(), SaveLogCall(folder, c), c);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The declared 1024 bytes let a name too long for the module's field reach it, to fail there.
TEST_F(OutputSql, SaveLogRefusesANameOf260BytesOrMore) {
  std::string name = (folder / "").string();
  name.append(300 - name.size(), 'n');
  EXPECT_EQ(Sql().Value("SaveLog(" + Quoted(name) + ", 'x')"), "-1");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Many rows log in one statement; each call opens and closes the file again.
TEST_F(OutputSql, SaveLogOverRows) {
  const std::string path = (folder / "rows.log").string();
  EXPECT_EQ(
      Sql().Value("(with recursive n(i) as (select 1 from rdb$database union all select i + 1 from n where i < 500) "
                  "select sum(SaveLog(" +
                  Quoted(path) + ", 'row ' || i)) from n)"),
      "0");
  std::string expected;
  for (int i = 1; i <= 500; ++i) expected += "row " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(OutputSql, SendDataReachesTevrakReceive) {
  const std::string className = FreshClass();
  ReceiverProcess receiver = StartReceiver(className);
  for (const SendCase& c : kSendCases) {
    const std::string call = "SendData(" + Quoted(className) + ", " + std::string(c.data) + ")";
    EXPECT_EQ(Sql().Value(call), std::to_string(receiver.pid)) << call;
    EXPECT_EQ(receiver.OutputLine(), std::string(c.printed)) << call;
  }
  for (const std::string_view call : kUnreachedSends) EXPECT_EQ(Sql().Value(call), "0") << call;
}

TEST_F(OutputSql, SendDataOverRowsArrivesInOrder) {
  const std::string className = FreshClass();
  ReceiverProcess receiver = StartReceiver(className);
  const auto rows = Sql().Query(
      "with recursive n(i) as (select 1 from rdb$database union all select i + 1 from n where i < 200) "
      "select count(*), min(SendData(" +
      Quoted(className) + ", 'row ' || i)) from n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "200");
  EXPECT_EQ(rows[0][1], std::to_string(receiver.pid));
  for (int i = 1; i <= 200; ++i) ASSERT_EQ(receiver.OutputLine(), "row " + std::to_string(i));
}

TEST_F(OutputSql, TevrakReceiveOnceExitsAfterTheFirstText) {
  const std::string className = FreshClass();
  ReceiverProcess receiver = StartReceiver(className, true);
  const std::string pid = std::to_string(receiver.pid);
  EXPECT_EQ(Sql().Value("SendData(" + Quoted(className) + ", 'only one')"), pid);
  EXPECT_EQ(receiver.OutputLine(), "only one");
  EXPECT_EQ(receiver.Wait(), 0);
  EXPECT_EQ(Sql().Value("SendData(" + Quoted(className) + ", 'too late')"), "0");
}

TEST_F(OutputSql, TevrakReceiveRefusesATakenClassClearly) {
  const std::string className = FreshClass();
  ReceiverProcess holder = StartReceiver(className);
  ReceiverProcess second({className});
  const auto message = second.ErrorLine();
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("already held"), std::string::npos) << *message;
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(Sql().Value("SendData(" + Quoted(className) + ", 'to the first')"), std::to_string(holder.pid));
  EXPECT_EQ(holder.OutputLine(), "to the first");
}

}  // namespace
}  // namespace tevrak::test
