// SPDX-License-Identifier: MIT
// The load test: N connections on N threads to a real server, each running M statements that mix
// every function, every result checked in this process. Each statement is one row of three
// calls: a calendar function on random arguments, one of the other functions, and SaveLog of one
// record to the connection's own file. Afterwards the files and the received texts are checked,
// the server's resident memory is measured around a million IntToDateStr calls, and the server
// must still answer.
//
//   tevrak_load --server STATE [--connections N] [--statements M] [--calls K] [--seed S]
//
// STATE is a folder that tests/server/fbserver started a server in. Exit status 0 when nothing
// failed.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calendar_oracle.h"
#include "expected.h"
#include "platform/message_receive.h"
#include "platform/message_send.h"
#include "receiver.h"
#include "test_server.h"

namespace tevrak::test {
namespace {

// ParseOptions raises connections and statements to at least 1, so DateTextCalls always has a
// session to divide its work by.
struct Options {
  std::string state;
  int connections = 16;
  int statements = 2000;
  std::int64_t calls = 1000000;  // IntToDateStr calls for the memory measurement
  unsigned seed = 0;
  // Growth up to and including this passes. Spread over the default million calls it is about 4
  // bytes a call, so losing even a 16-byte block on each call (some 15,600 kB) would go well past
  // it.
  std::int64_t memoryLimitKb = 4096;
};

// The failures seen, counted, the first few kept for the report.
struct Failures {
  // Guards the count and the list while the threads run. Main reads both without it, after the
  // threads are joined.
  std::mutex mutex;
  std::int64_t count = 0;
  std::vector<std::string> first;

  void Add(const std::string& what) {
    const std::lock_guard lock(mutex);
    // The count goes on past the twenty texts kept, and the exit status depends on the count, so
    // the 21st failure still fails the run.
    if (++count <= 20) first.push_back(what);
  }
};

// The texts the test's own receiver got from SendData; its class, and the handle a sender finds
// it by, once it runs.
struct Receiver {
  std::string className;
  std::intptr_t handle = 0;
  std::mutex mutex;
  // A multiset, so that a text delivered twice stays visible as two entries when
  // CheckReceivedTexts compares.
  std::multiset<std::string> texts;
  // Empty until StartReceiver has made the class name, which the receiver needs when it is built.
  std::optional<InProcessReceiver> running;
};

// Must run before the connection threads start, because PickOtherCall reads the class name and the
// handle without a lock. The callback refers to `receiver` itself, so that object must stay where
// it is until StopReceiver.
void StartReceiver(Receiver& receiver) {
  // The process id keeps two load tests on one machine from using the same class name.
  receiver.className = "tevrak-load-" + std::to_string(getpid());
  receiver.running.emplace(receiver.className, [&](const platform::CopyDataMessage& message) {
    // SendData sends the text with a closing zero byte, which is cut off here so that the text
    // equals the one PickOtherCall noted. Without a zero byte, find gives npos and the whole
    // message is kept.
    std::string text(message.bytes.substr(0, message.bytes.find('\0')));
    const std::lock_guard lock(receiver.mutex);
    receiver.texts.insert(std::move(text));
    return platform::Reply{};
  });
  receiver.handle = receiver.running->Handle();
}

// Destroys the receiver; Main does this before CheckReceivedTexts reads the texts without their
// lock.
void StopReceiver(Receiver& receiver) { receiver.running.reset(); }

// What every connection shares: the server, the database, the files, the tallies.
struct Run {
  // Options, server, paths and the receiver's handle are set before the threads start and only
  // read while they run. What the threads change is either atomic or has a mutex.
  Options options;
  TestServer server;
  std::string database;
  std::string folder;
  std::string sharedFile;
  Receiver receiver;
  Failures failures;
  std::atomic<std::int64_t> statements{0}, calls{0}, sharedWritten{0}, sharedRefused{0}, sent{0};
  // Guards the two sets below while connections run; the checks read them after the join, without
  // it.
  std::mutex recordsMutex;
  std::set<std::string> sharedRecords;  // every record whose SaveLog on the shared file returned 0
  // Filled before the statement runs, so a text whose statement fails is still expected at the
  // receiver.
  std::set<std::string> sentTexts;
};

// One file for each connection means one writer for each file, so a refused SaveLog there is a
// failure, while on the shared file it is only counted.
std::string OwnFile(const Run& run, int connection) {
  return run.folder + "/own-" + std::to_string(connection) + ".log";
}

// Dates mostly in the calendar, some with fields outside it, some any integer at all.
std::int32_t RandomDate(std::mt19937& rng) {
  const auto pick = std::uniform_int_distribution<int>(0, 9)(rng);
  const auto in = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  // Six in ten. The day goes to 31 in every month, so dates such as 20230231 come up here too.
  if (pick < 6) return in(1900, 2100) * 10000 + in(1, 12) * 100 + in(1, 31);
  // Two in ten, with month and day fields from 0 to 99. Year -3000 with fields 12 and 99 gives
  // -30000000 + 1299 = -29998701.
  if (pick < 8) return in(-3000, 9999) * 10000 + in(0, 99) * 100 + in(0, 99);
  return static_cast<std::int32_t>(rng());
}

std::int32_t RandomCount(std::mt19937& rng) {
  const auto pick = std::uniform_int_distribution<int>(0, 9)(rng);
  if (pick < 7) return std::uniform_int_distribution<int>(-1000, 1000)(rng);
  // The outer bounds are the largest counts that ExpectedCalendar still checks by walking; the
  // any-integer case below mostly goes to the closed forms.
  if (pick < 9) return std::uniform_int_distribution<int>(-100000, 100000)(rng);
  return static_cast<std::int32_t>(rng());
}

std::string RandomBytes(std::mt19937& rng, std::size_t length) {
  // No quote, carriage return, line feed or zero byte. CheckSharedFile splits records at CR LF and
  // the receiver cuts at the first zero byte, so adding one of these here would break those
  // checks.
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:-_";
  std::string text(length, ' ');
  // The -1 leaves out the literal's closing zero byte.
  for (char& c : text) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
  return text;
}

// A record names its connection and statement, so that the checks can tell whose it is.
std::string Record(const char* file, int connection, int statement, std::mt19937& rng, std::size_t longest) {
  // Length 0 is allowed: connection 3, statement 17 can give just "own 3.17 ". The prefix alone
  // keeps records apart, as a statement makes at most one of each kind, and the sets in Run rely
  // on that to lose nothing.
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, longest)(rng);
  return std::string(file) + " " + std::to_string(connection) + "." + std::to_string(statement) + " " +
         RandomBytes(rng, length);
}

// The walks of calendar_oracle.h where they are quick (years and counts of ordinary size), the
// closed forms of cal.h beyond.
std::int32_t ExpectedCalendar(std::size_t function, std::int32_t a, std::int32_t b) {
  // `function` is an index into kCalendarFunctions, and `b` is a count or, for DayOfTwo, the
  // second date.
  const std::string_view name = kCalendarFunctions[function].name;
  const bool count = name != "WeekOfyear" && name != "DayOfTwo";
  // Dividing by 10000 leaves the year, rounded towards zero: 20240131 gives 2024 and -29998701
  // gives -2999. An arbitrary 32-bit integer can reach year 214748, which would be a long walk.
  const auto small = [](std::int32_t date) { return date / 10000 >= -10000 && date / 10000 <= 10000; };
  // `b` is tested as a count or as a date according to the function. For WeekOfyear it is not
  // tested, since its walk takes only `a`.
  if (!small(a) || (count && (b < -100000 || b > 100000)) || (name == "DayOfTwo" && !small(b))) {
    return kCalendarFunctions[function].expected(a, b);
  }
  using oracle::Shift;
  if (name == "IncMonth") return oracle::Apply(Shift::MonthsForward, a, b);
  if (name == "DecMonth") return oracle::Apply(Shift::MonthsBack, a, b);
  if (name == "IncDay") return oracle::Apply(Shift::DaysForward, a, b);
  if (name == "DecDay") return oracle::Apply(Shift::DaysBack, a, b);
  if (name == "WeekOfyear") return oracle::WeekOfYear(a);
  if (name == "DayOfTwo") {
    return oracle::DayOffset(oracle::Widen(Cal::UnpackDate(a)), oracle::Widen(Cal::UnpackDate(b)));
  }
  return kCalendarFunctions[function].expected(a, b);  // a function without a walk of its own
}

struct LocalReading {
  std::int32_t date, time;
  std::uint32_t tick;
};

// Reads this process's clocks and zone, so the comparison holds only for a server on the same
// machine that uses the same zone.
LocalReading ReadClocks() {
  timespec now{}, boot{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Whole milliseconds since boot: 5 s and 250000000 ns give 5250. The cast to 32 bits in the
  // return keeps this modulo 2^32, the range in which the GetTick check compares.
  const auto tick =
      static_cast<std::uint64_t>(boot.tv_sec) * 1000u + static_cast<std::uint64_t>(boot.tv_nsec) / 1000000u;
  // Date as YYYYMMDD and time as HHMMSS. A leap second 60 is read as 59, as the module's NowTime
  // does.
  return {(local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday,
          local.tm_hour * 10000 + local.tm_min * 100 + std::min(local.tm_sec, 59), static_cast<std::uint32_t>(tick)};
}

// The second call of a statement: one of the functions other than the calendar, and how to
// check what it returned.
struct OtherCall {
  std::string sql;
  // Takes the returned text and the clock readings from before and after the query. An empty
  // result means the value is right; otherwise it holds the words for the report.
  std::function<std::optional<std::string>(const std::string&, const LocalReading&, const LocalReading&)> check;
};

std::optional<std::string> Mismatch(const std::string& got, const std::string& expected) {
  if (got == expected) return std::nullopt;
  return "got " + got.substr(0, 200) + ", expected " + expected.substr(0, 200);
}

// Call it once for each statement: the SendData case notes its text as sent at once, before the
// SQL has run.
OtherCall PickOtherCall(Run& run, int connection, int statement, std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0: {
      // One value in four is any integer, so that texts of odd shapes, such as those of negative
      // numbers, are checked as well.
      const std::int32_t value =
          std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? static_cast<std::int32_t>(rng()) : RandomDate(rng);
      return {"IntToDateStr(" + std::to_string(value) + ")",
              [value](const std::string& got, auto&, auto&) { return Mismatch(got, ExpectedDateText(value)); }};
    }
    case 1: {
      const std::string source = RandomBytes(rng, std::uniform_int_distribution<std::size_t>(0, 300)(rng));
      // One count in five is any integer. The others run from -5 to 320 against sources of at most
      // 300 characters, so negative, zero and too large counts all come up.
      const std::int32_t count = std::uniform_int_distribution<int>(0, 4)(rng) == 0
                                     ? static_cast<std::int32_t>(rng())
                                     : std::uniform_int_distribution<int>(-5, 320)(rng);
      return {"LeftStr(" + Quoted(source) + ", " + std::to_string(count) + ")",
              [source, count](const std::string& got, auto&, auto&) {
                return Mismatch(got, ExpectedPrefix(source, count));
              }};
    }
    case 2:
      return {"NowDate()", [](const std::string& got, const LocalReading& before, const LocalReading& after) {
                const std::string a = std::to_string(before.date), b = std::to_string(after.date);
                // Either date will do, because midnight may pass between the two readings.
                if (got == a || got == b) return std::optional<std::string>();
                return std::optional<std::string>("NowDate " + got + " outside " + a + ".." + b);
              }};
    case 3:
      return {"NowTime()", [](const std::string& got, const LocalReading& before, const LocalReading& after) {
                const std::int32_t t = std::stoi(got);
                // When midnight falls between the readings, `before` is the larger number: with
                // 235959 and 1, the times 235959, 0 and 1 pass and 120000 does not.
                const bool inside = before.time <= after.time ? (t >= before.time && t <= after.time)
                                                              : (t >= before.time || t <= after.time);  // midnight
                if (inside) return std::optional<std::string>();
                return std::optional<std::string>("NowTime " + got + " outside " + std::to_string(before.time) + ".." +
                                                  std::to_string(after.time));
              }};
    case 4:
      return {"GetTick()", [](const std::string& got, const LocalReading& before, const LocalReading& after) {
                const auto tick = static_cast<std::uint32_t>(std::stoi(got));
                // Unsigned subtraction stays right when the counter wraps. With before 4294967290,
                // after 5 and a result of -1 (4294967295), the distances are 5 and 11, so the tick
                // passes.
                if (tick - before.tick <= after.tick - before.tick) return std::optional<std::string>();
                return std::optional<std::string>("GetTick " + got + " outside " + std::to_string(before.tick) + ".." +
                                                  std::to_string(after.tick));
              }};
    case 5: {
      const std::string text = Record("send", connection, statement, rng, 2000);
      {
        // The lock covers only the insertion, so connections do not wait for each other while
        // their queries run.
        const std::lock_guard lock(run.recordsMutex);
        run.sentTexts.insert(text);
      }
      ++run.sent;
      // SendData returns the handle of the receiver it found, so every successful send must give
      // this same number.
      const std::string handle = std::to_string(run.receiver.handle);
      return {"SendData(" + Quoted(run.receiver.className) + ", " + Quoted(text) + ")",
              [handle](const std::string& got, auto&, auto&) { return Mismatch(got, handle); }};
    }
    // Choices 6 and 7 both land here, so a quarter of the statements write to the shared file and
    // writers meet there more often.
    default: {
      // Some long records, so that writers on the shared file overlap.
      const std::string record = Record("shared", connection, statement, rng, rng() % 8 == 0 ? 20000 : 2000);
      return {"SaveLog(" + Quoted(run.sharedFile) + ", " + Quoted(record) + ")",
              [&run, record](const std::string& got, auto&, auto&) -> std::optional<std::string> {
                // A refusal is a valid answer while another connection holds the file. The record
                // is not added to sharedRecords, so CheckSharedFile reports it if it turns up in
                // the file after all.
                if (got == "-1") {
                  ++run.sharedRefused;
                  return std::nullopt;
                }
                if (got != "0") return "SaveLog on the shared file gave " + got;
                ++run.sharedWritten;
                const std::lock_guard lock(run.recordsMutex);
                run.sharedRecords.insert(record);
                return std::nullopt;
              }};
    }
  }
}

void RunConnection(Run& run, int connection) {
  // Each connection has its own generator, so its random choices depend on the seed and its number
  // and not on how the threads interleave. Seed 1 and connection 3 give 7922.
  std::mt19937 rng(run.options.seed * 7919u + static_cast<unsigned>(connection));
  std::string own;  // what the connection's own file must hold
  try {
    SqlSession sql = SqlSession::Attach(run.database, run.server.login);
    for (int statement = 0; statement < run.options.statements; ++statement) {
      const std::size_t function = rng() % std::size(kCalendarFunctions);
      const std::int32_t a = RandomDate(rng);
      const std::int32_t b =
          kCalendarFunctions[function].name == std::string("DayOfTwo") ? RandomDate(rng) : RandomCount(rng);
      const std::string calendar = CalendarCall(kCalendarFunctions[function], a, b);
      OtherCall other = PickOtherCall(run, connection, statement, rng);
      const std::string record = Record("own", connection, statement, rng, 1000);
      // All three calls stand in one select on rdb$database, Firebird's table of one row, so each
      // runs once for the statement.
      const std::string select = "select " + calendar + ", " + other.sql + ", SaveLog(" +
                                 Quoted(OwnFile(run, connection)) + ", " + Quoted(record) + ") from rdb$database";
      const std::string where = std::to_string(connection) + "." + std::to_string(statement) + ": ";
      try {
        // The readings enclose the whole query, so whatever moment the server reads its clock at
        // lies between them.
        const LocalReading before = ReadClocks();
        const auto rows = sql.Query(select);
        const LocalReading after = ReadClocks();
        ++run.statements;
        run.calls += 3;
        // Shape and nulls are checked first, because the code below dereferences all three values.
        if (rows.size() != 1 || rows[0].size() != 3 || !rows[0][0] || !rows[0][1] || !rows[0][2]) {
          run.failures.Add(where + "not one row of three values: " + select.substr(0, 200));
          continue;
        }
        const std::string expected = std::to_string(ExpectedCalendar(function, a, b));
        if (*rows[0][0] != expected)
          run.failures.Add(where + calendar + " gave " + *rows[0][0] + ", expected " + expected);
        if (auto wrong = other.check(*rows[0][1], before, after)) {
          run.failures.Add(where + other.sql.substr(0, 60) + ": " + *wrong);
        }
        if (*rows[0][2] == "0") {
          // Grows only when SaveLog reported success, by the record and the CR LF that SaveLog
          // adds.
          own += record + "\r\n";
        } else {
          run.failures.Add(where + "SaveLog on the connection's own file gave " + *rows[0][2]);
        }
      } catch (const std::exception& e) {
        // One failed statement does not end the connection; the loop goes on with the next.
        run.failures.Add(where + e.what());
      }
    }
  } catch (const std::exception& e) {
    run.failures.Add("connection " + std::to_string(connection) + ": " + e.what());
  }
  try {
    // Comparing the whole content also catches records in the wrong order, doubled, cut short or
    // never reported.
    if (ReadFile(OwnFile(run, connection)) != own) {
      run.failures.Add("connection " + std::to_string(connection) + ": its own file does not hold its " +
                       std::to_string(run.options.statements) + " records exactly");
    }
  } catch (const std::exception& e) {
    run.failures.Add(e.what());
  }
}

// Every record whose call returned 0 exactly once and whole, and nothing else.
void CheckSharedFile(Run& run) {
  std::string content;
  try {
    // A missing file counts as empty, which is right when no record was written to it.
    content = std::filesystem::exists(run.sharedFile) ? ReadFile(run.sharedFile) : "";
  } catch (const std::exception& e) {
    return run.failures.Add(e.what());
  }
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) return run.failures.Add("the shared file ends inside a record");
    std::string line = content.substr(start, end - start);
    start = end + 2;
    // Pieces of two records run together match no reported record, so interleaved writes are
    // caught here.
    if (!run.sharedRecords.count(line)) {
      run.failures.Add("the shared file holds a torn or unreported record: " + line.substr(0, 80));
    } else if (!seen.insert(line).second) {
      run.failures.Add("the shared file holds a record twice: " + line.substr(0, 80));
    }
  }
  // `seen` holds only members of sharedRecords, so comparing the sizes is enough to find missing
  // ones.
  if (seen.size() != run.sharedRecords.size()) {
    run.failures.Add("the shared file lacks " + std::to_string(run.sharedRecords.size() - seen.size()) +
                     " records whose SaveLog returned 0");
  }
}

// Each sent text is unique and expected once, so a lost, doubled or altered text makes the two
// multisets differ. Run it after StopReceiver.
void CheckReceivedTexts(Run& run) {
  const std::multiset<std::string> sent(run.sentTexts.begin(), run.sentTexts.end());
  if (run.receiver.texts != sent) {
    run.failures.Add("the receiver got " + std::to_string(run.receiver.texts.size()) + " texts for " +
                     std::to_string(sent.size()) + " sent, or not the same ones");
  }
}

std::int64_t ResidentKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The line looks like "VmRSS:    51200 kB"; stoll skips the blanks and stops before the unit,
    // giving 51200.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  // No such line, or no such process. Main turns the negative value into a failure.
  return -1;
}

// Runs `total` IntToDateStr calls inside the server, spread over the connections, each block of
// calls summing the lengths of its texts so that a wrong text shows.
void DateTextCalls(Run& run, std::vector<SqlSession>& sessions, std::int64_t total, std::int32_t first) {
  // The division drops a remainder: a million calls over 16 sessions are 62500 each, over 7
  // sessions 142857 each with one call left out.
  const auto share = total / static_cast<std::int64_t>(sessions.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    // `i` is captured by value because the loop changes it while the threads run; the rest
    // outlives them, as they are joined below.
    threads.emplace_back([&, i] {
      // Neighbouring ranges that do not overlap, `to` excluded. Starting from 19740101 with a
      // share of 62500, session 1 begins at 19802601.
      const std::int64_t from = first + static_cast<std::int64_t>(i) * share, to = from + share;
      std::int64_t expected = 0;
      for (std::int64_t v = from; v < to; ++v)
        expected += static_cast<std::int64_t>(ExpectedDateText(static_cast<std::int32_t>(v)).size());
      try {
        // The loop runs inside the server as one block, so a session makes one round trip for its
        // whole share.
        const auto got =
            sessions[i].Query("execute block returns (total bigint) as declare i integer = " + std::to_string(from) +
                              "; begin total = 0; while (i < " + std::to_string(to) +
                              ") do begin total = total + char_length(IntToDateStr(i)); i = i + 1; end suspend; end");
        run.calls += share;
        if (got.size() != 1 || got[0][0] != std::to_string(expected)) {
          run.failures.Add("IntToDateStr block from " + std::to_string(from) + " gave a wrong total length");
        }
      } catch (const std::exception& e) {
        run.failures.Add(std::string("IntToDateStr block: ") + e.what());
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

struct Memory {
  std::int64_t beforeKb = 0, afterKb = 0;
};

// All sessions are attached before the first reading and kept until after the second, so the cost
// of attaching stays out of the growth.
Memory MeasureDateTextMemory(Run& run) {
  std::vector<SqlSession> sessions;
  for (int i = 0; i < run.options.connections; ++i)
    sessions.push_back(SqlSession::Attach(run.database, run.server.login));
  // The first calls settle the server's pools and caches; the measurement starts after them.
  DateTextCalls(run, sessions, run.options.calls / 5, -1000000);
  Memory memory;
  memory.beforeKb = ResidentKb(run.server.pid);
  // The range is centred on 20240101: a million calls run from 19740101 to 20740100.
  DateTextCalls(run, sessions, run.options.calls, 20240101 - static_cast<std::int32_t>(run.options.calls / 2));
  memory.afterKb = ResidentKb(run.server.pid);
  return memory;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  // Differs from run to run unless --seed replaces it. Main prints the seed, so a run's random
  // choices can be repeated.
  options.seed = static_cast<unsigned>(time(nullptr));
  // Names and values are read in pairs. An unknown name, or a value that is not a number where one
  // is needed, throws, and the program ends with status 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--server")
      options.state = value;
    else if (name == "--connections")
      options.connections = std::max(1, std::stoi(value));
    else if (name == "--statements")
      options.statements = std::max(1, std::stoi(value));
    else if (name == "--calls")
      options.calls = std::max<std::int64_t>(options.connections, std::stoll(value));
    else if (name == "--seed")
      options.seed = static_cast<unsigned>(std::stoul(value));
    else if (name == "--memory-limit-kb")
      options.memoryLimitKb = std::stoll(value);
    else
      throw std::invalid_argument("unknown option " + name);
  }
  return options;
}

int Main(int argc, char** argv) {
  Run run;
  run.options = ParseOptions(argc, argv);
  run.server = FindTestServer(run.options.state);
  run.folder = MakeServerFolder(run.server, "load");
  run.sharedFile = run.folder + "/shared.log";
  run.database = CreateServerDatabase(run.server, "load-database").connection;
  std::printf("load: %d connections x %d statements, seed %u, server %d at %s\n", run.options.connections,
              run.options.statements, run.options.seed, run.server.pid, run.server.address.c_str());
  // Shows the seed and the server at once, even when the output goes to a pipe and the run takes
  // long.
  std::fflush(stdout);

  // The order matters from here: the receiver must exist before the first SendData, and must stay
  // until the last connection has finished.
  StartReceiver(run.receiver);
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  // std::ref is needed because std::thread copies its arguments, and a Run with its mutexes and
  // atomics cannot be copied.
  for (int i = 0; i < run.options.connections; ++i) threads.emplace_back(RunConnection, std::ref(run), i);
  for (auto& thread : threads) thread.join();
  // Taken before the checks and the memory measurement, so the rate printed covers the mixed
  // statements alone.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  StopReceiver(run.receiver);
  CheckSharedFile(run);
  CheckReceivedTexts(run);

  // Runs after the mixed load, with the connections of RunConnection gone. An exception here is
  // not counted as a failure but leaves Main, and the program ends with status 2.
  const Memory memory = MeasureDateTextMemory(run);
  const std::int64_t growth = memory.afterKb - memory.beforeKb;
  if (memory.beforeKb < 0 || memory.afterKb < 0) run.failures.Add("cannot read the server's resident memory");
  if (growth > run.options.memoryLimitKb) run.failures.Add("the server grew by " + std::to_string(growth) + " kB");

  bool answers = false;
  try {
    // A new connection, so the server must still accept one. 31 January plus 30 days is 1 March,
    // as February 2024 has 29 days.
    answers = SqlSession::Attach(run.database, run.server.login).Value("IncDay(20240131, 30)") == "20240301";
  } catch (const std::exception& e) {
    run.failures.Add(std::string("after the load: ") + e.what());
  }
  const bool alive = IsRunning(run.server);
  if (!alive || !answers) run.failures.Add("the server is not alive and answering after the load");

  std::printf("statements: %" PRId64 " in %.1f s (%.0f a second), calls %" PRId64 "\n", run.statements.load(), seconds,
              static_cast<double>(run.statements.load()) / seconds, run.calls.load());
  std::printf("shared file: %" PRId64 " records written, %" PRId64 " refused (-1) while another writer held it\n",
              run.sharedWritten.load(), run.sharedRefused.load());
  std::printf("own files: %d x %d records; SendData: %" PRId64 " texts, %zu received\n", run.options.connections,
              run.options.statements, run.sent.load(), run.receiver.texts.size());
  std::printf("server memory around %" PRId64 " IntToDateStr calls: %" PRId64 " kB -> %" PRId64 " kB (%+" PRId64
              " kB, limit %" PRId64 " kB)\n",
              run.options.calls, memory.beforeKb, memory.afterKb, growth, run.options.memoryLimitKb);
  std::printf("server %s\n", alive && answers ? "alive and answering" : "NOT answering");
  std::printf("failures: %" PRId64 "\n", run.failures.count);
  for (const std::string& failure : run.failures.first) std::printf("  %s\n", failure.c_str());
  // Status 1 means the run was completed and found failures; status 2, from main, means that it
  // could not be completed.
  return run.failures.count == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tevrak::test

int main(int argc, char** argv) {
  try {
    return tevrak::test::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load: %s\n", e.what());
    return 2;
  }
}
