// SPDX-License-Identifier: MIT
// Tevrak.dll loaded by name as a Windows server loads it, beside a stand-in ib_util.dll that
// counts blocks and the stand-in client libraries of bin/gds32/<variant>/, chosen with
// SetDllDirectoryA. Loads that may be refused run in a load host process that this test watches
// from outside, reading and dismissing its notice boxes as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checked_call.h"
#include "child_process.h"
#include "export_table.h"
#include "scratch_folder.h"

namespace {

using namespace std::chrono_literals;

using tevrak::test::Child;
using tevrak::test::ExportEntry;
using tevrak::test::ProgramFolder;
using tevrak::test::StartWithOutputPipe;
const auto& kTable = tevrak::test::kExportTable;

}  // namespace

namespace {

void UseClientLibrary(const char* variant) {
  const auto folder = ProgramFolder() / "gds32" / variant;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(SetDllDirectoryA(folder.string().c_str()));
}

// --- Loading and unloading -----------------------------------------------------------------

// The load host's report, with each notice it showed put in its place: "notice" lines carry the
// box's caption, text, buttons and visible icons. Boxes are dismissed with their OK button.
struct HostRun {
  std::string log;
  DWORD exitCode = 0;
};

struct BoxParts {
  std::string text;
  std::string buttons;
  int icons = 0;
};

BOOL CALLBACK ReadControl(HWND control, LPARAM into) {
  auto& found = *reinterpret_cast<BoxParts*>(into);
  if (!IsWindowVisible(control)) return TRUE;
  char className[64] = {};
  char text[256] = {};
  GetClassNameA(control, className, sizeof className);
  SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  const auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
  const bool isStatic = _stricmp(className, "Static") == 0;
  if (_stricmp(className, "Button") == 0) found.buttons += std::string(found.buttons.empty() ? "" : ",") + text;
  if (isStatic && (style & SS_TYPEMASK) == SS_ICON && SendMessageA(control, STM_GETICON, 0, 0) != 0) ++found.icons;
  if (isStatic && (style & SS_TYPEMASK) != SS_ICON && text[0] != 0) found.text = text;
  return TRUE;
}

std::string DescribeBox(HWND box) {
  BoxParts parts;
  EnumChildWindows(box, ReadControl, reinterpret_cast<LPARAM>(&parts));
  char caption[256] = {};
  SendMessageA(box, WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption));
  return "notice [" + std::string(caption) + "] [" + parts.text + "] [" + parts.buttons + "] icons " +
         std::to_string(parts.icons) + "\n";
}

struct BoxSearch {
  DWORD process;
  HWND box;
};

BOOL CALLBACK CheckForBox(HWND window, LPARAM into) {
  auto& search = *reinterpret_cast<BoxSearch*>(into);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (owner != search.process || std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  search.box = window;
  return FALSE;
}

HWND FindBoxOf(DWORD process) {
  BoxSearch search{process, nullptr};
  EnumWindows(CheckForBox, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

void Drain(HANDLE pipe, std::string& log) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!ReadFile(pipe, chunk.data(), available, &read, nullptr)) return;
    log.append(chunk, 0, read);
  }
}

// Runs the load host and watches it from outside, as its user would: its report is read as it
// comes, and each box it shows is read and dismissed once all the lines written before it are in.
HostRun RunLoadHost(const char* variant, int rounds) {
  HostRun run;
  Child child;
  if (!StartWithOutputPipe("tevrak_load_host.exe", std::string(variant) + " " + std::to_string(rounds), child)) {
    ADD_FAILURE() << "cannot start the load host";
    return run;
  }
  const PROCESS_INFORMATION& process = child.process;
  HANDLE readEnd = child.output;
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < giveUp) {
    Drain(readEnd, run.log);
    if (HWND box = FindBoxOf(process.dwProcessId)) {
      Drain(readEnd, run.log);
      run.log += DescribeBox(box);
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      while (IsWindow(box) && IsWindowVisible(box) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    }
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
    ADD_FAILURE() << "the load host did not finish";
    child.End();
  }
  Drain(readEnd, run.log);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

struct LoadCase {
  const char* variant;
  std::string round;  // what one round of load and unload reports, as a pattern
};

const std::string kNotice = "notice \\[Error\\] \\[Runtime error 217 at [0-9A-F]{8}\\] \\[OK\\] icons 0\n";
const std::string kRefused = "refused 1114\n";  // ERROR_DLL_INIT_FAILED

void PrintTo(const LoadCase& loadCase, std::ostream* out) { *out << loadCase.variant; }

class Loading : public ::testing::TestWithParam<LoadCase> {};

// Two rounds: every load repeats the whole check, a loaded client library is released exactly
// once per load, and a refused load releases it before its notice.
TEST_P(Loading, EveryLoadChecksTheClientLibraryAndReleasesItOnce) {
  const HostRun run = RunLoadHost(GetParam().variant, 2);
  EXPECT_EQ(run.exitCode, 0u);
  const std::string& round = GetParam().round;
  EXPECT_TRUE(std::regex_match(run.log, std::regex(round + round))) << run.log;
}

const std::string kLoadsAndReleases = "client loaded\nloaded\nclient released\nunloaded\n";
const std::string kFoundThenRefused = "client loaded\nclient released\n" + kNotice + kRefused;

INSTANTIATE_TEST_SUITE_P(ClientLibraries, Loading,
                         ::testing::Values(LoadCase{"complete", kLoadsAndReleases},
                                           LoadCase{"version5", kLoadsAndReleases},
                                           LoadCase{"without_isc_free", kFoundThenRefused},
                                           LoadCase{"probe_without_service_attach", kFoundThenRefused},
                                           LoadCase{"none", kNotice + kRefused}),
                         [](const auto& info) { return std::string(info.param.variant); });

// What processes write with OutputDebugString while no debugger is attached, read as a debug
// monitor reads it: through the system's shared buffer DBWIN_BUFFER and its two events.
class DebugOutputMonitor {
 public:
  DebugOutputMonitor()
      : bufferReady_(CreateEventA(nullptr, FALSE, TRUE, "DBWIN_BUFFER_READY")),
        dataReady_(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY")),
        buffer_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER")),
        view_(static_cast<const char*>(MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, 4096))),
        thread_([this] { Read(); }) {}
  ~DebugOutputMonitor() {
    Stop();
    UnmapViewOfFile(view_);
    CloseHandle(buffer_);
    CloseHandle(dataReady_);
    CloseHandle(bufferReady_);
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Only after Stop.
  std::vector<std::string> From(DWORD process) const {
    std::vector<std::string> texts;
    for (const auto& [writer, text] : seen_)
      if (writer == process) texts.push_back(text);
    return texts;
  }

 private:
  void Read() {
    while (!stop_) {
      if (view_ == nullptr || WaitForSingleObject(dataReady_, 50) != WAIT_OBJECT_0) continue;
      DWORD writer = 0;
      std::memcpy(&writer, view_, sizeof writer);
      seen_.emplace_back(writer, std::string(view_ + sizeof writer, strnlen(view_ + sizeof writer, 4092)));
      SetEvent(bufferReady_);
    }
  }

  HANDLE bufferReady_;
  HANDLE dataReady_;
  HANDLE buffer_;
  const char* view_;
  std::atomic<bool> stop_ = false;
  std::vector<std::pair<DWORD, std::string>> seen_;
  std::thread thread_;
};

// A service's process has no interactive desktop: the load host runs in a window station of its
// own, which is not interactive. Nobody dismisses anything there, so both refusals must come and
// go without waiting, their notices in the debug output.
TEST(ServiceLoading, ARefusalWithoutAnInteractiveDesktopGoesToTheDebugOutputAndNeverWaits) {
  HWINSTA interactive = GetProcessWindowStation();
  HWINSTA station = CreateWindowStationA("tevrak-service", 0, WINSTA_ALL_ACCESS, nullptr);
  ASSERT_NE(station, nullptr);
  ASSERT_TRUE(SetProcessWindowStation(station));
  HDESK desktop = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(interactive);
  ASSERT_NE(desktop, nullptr);

  DebugOutputMonitor monitor;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<char*>("tevrak-service\\Default");
  PROCESS_INFORMATION process{};
  std::string command = "\"" + (ProgramFolder() / "tevrak_load_host.exe").string() + "\" none 2";
  ASSERT_TRUE(
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  const bool finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!finished) TerminateProcess(process.hProcess, 99);
  EXPECT_TRUE(finished) << "the load host is still running: something waits for a user";
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  monitor.Stop();
  CloseDesktop(desktop);
  CloseWindowStation(station);

  EXPECT_EQ(exitCode, 0u);
  std::vector<std::string> notices;
  for (const std::string& text : monitor.From(process.dwProcessId))
    if (std::regex_match(text, std::regex("Runtime error 217 at [0-9A-F]{8}"))) notices.push_back(text);
  EXPECT_EQ(notices.size(), 2u) << "one notice for each refused load";
}

// --- The loaded module ---------------------------------------------------------------------

class Module : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseClientLibrary("complete");
    module = LoadLibraryA("Tevrak.dll");
  }
  static void TearDownTestSuite() {
    if (module != nullptr) FreeLibrary(module);
    SetDllDirectoryA(nullptr);
  }
  void SetUp() override { ASSERT_NE(module, nullptr) << GetLastError(); }

  static void* Find(const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }

  // Calls an export with the caller-cleans convention and checks that it kept the convention.
  static std::intptr_t Call(const char* name, std::vector<const void*> arguments) {
    void* function = Find(name);
    EXPECT_NE(function, nullptr) << name;
    if (function == nullptr) return 0;
    std::intptr_t result = 0;
    const unsigned broken = CheckedCall(function, arguments.data(), static_cast<int>(arguments.size()), &result);
    EXPECT_EQ(broken, 0u) << name << " broke the convention (bit 0: stack, 1-4: ebx esi edi ebp)";
    return result;
  }
  static std::int32_t CallInteger(const char* name, std::vector<const void*> arguments) {
    return static_cast<std::int32_t>(Call(name, std::move(arguments)));
  }

  static inline HMODULE module = nullptr;
};

TEST_F(Module, EveryExportIsFoundByNameAndByItsOrdinal) {
  for (const ExportEntry& entry : kTable) {
    void* byName = Find(entry.name);
    EXPECT_NE(byName, nullptr) << entry.name;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal))), byName) << entry.name;
  }
  EXPECT_EQ(Find("WeekOfYear"), nullptr) << "only WeekOfyear, with a lower-case y, is exported";
  EXPECT_EQ(Find("ib_util_malloc"), nullptr) << "the allocator is the server's";
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(static_cast<WORD>(kTable.size() + 1))), nullptr);
}

// A caller that imports a released function by its ordinal gets that function, whatever the
// table says today.
TEST_F(Module, EveryReleasedFunctionKeepsItsOrdinal) {
  ASSERT_FALSE(tevrak::test::kReleasedOrdinals.empty());
  for (const auto& released : tevrak::test::kReleasedOrdinals) {
    void* byName = Find(released.name);
    EXPECT_NE(byName, nullptr) << released.name;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(released.ordinal))), byName)
        << released.name << " @" << released.ordinal;
  }
}

TEST_F(Module, CallsTakeIntegersByAddressAndLeaveThemUnchanged) {
  std::int32_t date = 20240131;
  std::int32_t days = 30;
  std::int32_t months = 1;
  std::int32_t later = 20240301;
  EXPECT_EQ(CallInteger("IncDay", {&date, &days}), 20240301);
  EXPECT_EQ(CallInteger("DecDay", {&later, &days}), 20240131);
  EXPECT_EQ(CallInteger("IncMonth", {&date, &months}), 20240231);
  EXPECT_EQ(CallInteger("DecMonth", {&date, &months}), 20231231);
  EXPECT_EQ(CallInteger("WeekOfyear", {&date}), 5);
  EXPECT_EQ(CallInteger("DayOfTwo", {&date, &later}), 30);
  EXPECT_EQ(date, 20240131);
  EXPECT_EQ(days, 30);
  EXPECT_EQ(months, 1);

  // The clock exports read GetLocalTime: their results lie between two readings around them.
  auto packedDate = [](const SYSTEMTIME& t) { return t.wYear * 10000 + t.wMonth * 100 + t.wDay; };
  auto packedTime = [](const SYSTEMTIME& t) { return t.wHour * 10000 + t.wMinute * 100 + t.wSecond; };
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  GetLocalTime(&before);
  const std::int32_t today = CallInteger("NowDate", {});
  const std::int32_t now = CallInteger("NowTime", {});
  GetLocalTime(&after);
  EXPECT_TRUE(today == packedDate(before) || today == packedDate(after)) << today;
  if (packedDate(before) == packedDate(after)) {
    EXPECT_GE(now, packedTime(before));
    EXPECT_LE(now, packedTime(after));
  }
  const auto tick = static_cast<std::uint32_t>(CallInteger("GetTick", {}));
  EXPECT_LE(GetTickCount() - tick, 1000u) << "read just before, wrapping as the count does: " << tick;
}

TEST_F(Module, TextResultsUseTheServerAllocatorAndTheServerBuffer) {
  auto blocks = reinterpret_cast<long (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ib_util.dll"), "ib_util_blocks")));
  ASSERT_NE(blocks, nullptr);
  const long before = blocks();
  std::int32_t date = 20240131;
  auto* first = reinterpret_cast<char*>(Call("IntToDateStr", {&date}));
  date = -2147483647 - 1;
  auto* second = reinterpret_cast<char*>(Call("IntToDateStr", {&date}));
  EXPECT_EQ(blocks(), before + 2) << "one block of ib_util_malloc per call";
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "2024-01-31");
  EXPECT_STREQ(second, "-214-74-83");
  std::free(first);
  std::free(second);

  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  std::int32_t count = 3;
  EXPECT_EQ(reinterpret_cast<char*>(Call("LeftStr", {"abcdef", &count, buffer})), buffer);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(blocks(), before + 2) << "LeftStr writes the server's buffer and allocates nothing";
}

// SaveLog against a second party on the same file: a reader that lets others write does not
// stop it, a writer does, and then the file is left as it was.
TEST_F(Module, SaveLogKeepsTheSharingModeAgainstASecondWriter) {
  const auto folder = tevrak::test::MakeTemporaryFolder("savelog");
  const auto path = folder / "sharing.log";
  const std::string name = path.string();
  auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(CallInteger("SaveLog", {name.c_str(), "xyz"}), 0);
  EXPECT_EQ(contents(), "xyz\r\n");

  HANDLE reader =
      CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CallInteger("SaveLog", {name.c_str(), "de"}), 0);
  CloseHandle(reader);

  HANDLE writer =
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CallInteger("SaveLog", {name.c_str(), "lost"}), -1);
  CloseHandle(writer);
  EXPECT_EQ(contents(), "xyz\r\nde\r\n");

  // While SaveLog holds the file, another writer cannot open it, and a reader can.
  HANDLE held =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(CallInteger("SaveLog", {name.c_str(), "lost"}), -1);
  CloseHandle(held);

  EXPECT_EQ(CallInteger("SaveLog", {std::filesystem::temp_directory_path().string().c_str(), "folder"}), -1);
  std::filesystem::remove_all(folder);
}

// An empty name writes to the process's standard output, as GetStdHandle gives it now; without
// a usable one the call fails.
TEST_F(Module, SaveLogWithAnEmptyNameWritesToTheStandardOutput) {
  HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  const std::int32_t toPipe = CallInteger("SaveLog", {"", "to the output"});
  const std::int32_t toNullName = CallInteger("SaveLog", {nullptr, "again"});
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  const std::int32_t toNone = CallInteger("SaveLog", {"", "nowhere"});
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(writeEnd);
  std::string output;
  char chunk[256];
  DWORD read = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr) && read > 0) output.append(chunk, read);
  CloseHandle(readEnd);

  EXPECT_EQ(toPipe, 0);
  EXPECT_EQ(toNullName, 0);
  EXPECT_EQ(toNone, -1);
  EXPECT_EQ(output, "to the output\r\nagain\r\n");
}

// Names of disks and volumes in the device namespace are refused before anything is opened;
// what such a name also offers a log stays valid: a file's path, the null device.
TEST_F(Module, SaveLogRefusesDisksAndVolumesButNotFilesOrTheNullDevice) {
  for (const char* name : {"\\\\.\\PhysicalDrive0", "\\\\.\\C:", "\\\\?\\C:", "//./C:", "\\\\?\\PhysicalDrive0",
                           "\\\\.\\GLOBALROOT\\Device\\HarddiskVolume1", "\\??\\C:"}) {
    EXPECT_EQ(CallInteger("SaveLog", {name, "1000"}), -1) << name;
  }
  const auto path =
      std::filesystem::temp_directory_path() / ("tevrak-namespace-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove(path);
  const std::string longForm = "\\\\?\\" + std::filesystem::absolute(path).string();
  EXPECT_EQ(CallInteger("SaveLog", {longForm.c_str(), "long form"}), 0) << longForm;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "long form\r\n");
  in.close();
  std::filesystem::remove(path);
  EXPECT_EQ(CallInteger("SaveLog", {"NUL", "nowhere"}), 0);
  EXPECT_EQ(CallInteger("SaveLog", {"\\\\.\\NUL", "nowhere"}), 0);
}

// A pipe that is never read holds a record longer than its buffer for ever; SaveLog gives up at
// its bound of 10 s and fails. `unblock` lets a call that did not end fail, so that the test can.
template <typename SaveLog, typename Unblock>
void ExpectFailsAtItsBound(SaveLog saveLog, Unblock unblock) {
  const auto started = std::chrono::steady_clock::now();
  auto result = std::async(std::launch::async, saveLog);
  const bool ended = result.wait_for(30s) == std::future_status::ready;
  const auto waited = std::chrono::steady_clock::now() - started;
  if (!ended) unblock();
  EXPECT_TRUE(ended) << "SaveLog still waits after 30 s";
  EXPECT_EQ(result.get(), -1);
  EXPECT_GE(waited, 9s) << "the reader had its 10 s";
}

TEST_F(Module, SaveLogToAPipeThatIsNeverReadFailsAtItsBound) {
  const std::string name = "\\\\.\\pipe\\tevrak-never-read-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string line(32000, 'x');
  ExpectFailsAtItsBound(
      [&] {
        return CallInteger("SaveLog", {name.c_str(), line.c_str()});
      },
      [&] { DisconnectNamedPipe(server); });
  CloseHandle(server);
}

TEST_F(Module, SaveLogToAStandardOutputPipeThatIsNeverReadFailsAtItsBound) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
  HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  const std::string line(32000, 'x');
  ExpectFailsAtItsBound(
      [&] {
        return CallInteger("SaveLog", {"", line.c_str()});
      },
      [&] { CloseHandle(std::exchange(readEnd, nullptr)); });
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(writeEnd);
  if (readEnd != nullptr) CloseHandle(readEnd);
}

// tevrak.conf beside the DLL is read when it is loaded: a copy of the DLL beside
// "SaveLogAccess = Restrict allowed" writes only into that folder.
TEST(SaveLogAccess, TheSettingBesideTheModuleIsReadWhenItIsLoaded) {
  const auto folder = ProgramFolder() / ("restricted-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "allowed");
  std::filesystem::copy_file(ProgramFolder() / "Tevrak.dll", folder / "Tevrak.dll");
  std::ofstream(folder / "tevrak.conf") << "SaveLogAccess = Restrict allowed\r\n";
  UseClientLibrary("complete");
  HMODULE module = LoadLibraryA((folder / "Tevrak.dll").string().c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  const auto saveLog = reinterpret_cast<std::int32_t (*)(const char*, const char*)>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "SaveLog")));
  ASSERT_NE(saveLog, nullptr);
  const std::string inside = (folder / "allowed" / "in.log").string();
  const std::string outside = (folder / "out.log").string();
  EXPECT_EQ(saveLog(inside.c_str(), "in"), 0);
  EXPECT_EQ(saveLog(outside.c_str(), "out"), -1);
  EXPECT_EQ(saveLog((folder / "allowed" / ".." / "up.log").string().c_str(), "up"), -1);
  FreeLibrary(module);
  SetDllDirectoryA(nullptr);
  std::ifstream in(inside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "in\r\n");
  in.close();
  EXPECT_FALSE(std::filesystem::exists(outside));
  std::filesystem::remove_all(folder);
}

// A window of this test, on its own thread, records what WM_COPYDATA brings.
struct CopyDataWindow {
  struct Message {
    WPARAM wParam;
    DWORD cbData;
    const void* lpData;
    std::string bytes;
  };
  static inline std::mutex mutex;
  static inline std::vector<Message> received;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::lock_guard lock(mutex);
    received.push_back(
        {wParam, data->cbData, data->lpData, std::string(static_cast<const char*>(data->lpData), data->cbData)});
    return 12345;
  }

  // The window's thread is busy for `busyFirst` after making it, pumping no messages.
  explicit CopyDataWindow(const char* className, std::chrono::milliseconds busyFirst = 0ms) {
    std::atomic<HWND> made = nullptr;
    thread = std::thread([&, className, busyFirst] {
      WNDCLASSA windowClass{};
      windowClass.lpfnWndProc = Procedure;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = className;
      RegisterClassA(&windowClass);
      HWND window = CreateWindowExA(0, className, "test", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
      threadId = GetCurrentThreadId();
      made = window;
      std::this_thread::sleep_for(busyFirst);
      MSG message;
      while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
      DestroyWindow(window);
      UnregisterClassA(className, windowClass.hInstance);
    });
    while (made == nullptr) std::this_thread::sleep_for(5ms);
    handle = made;
  }
  ~CopyDataWindow() {
    PostThreadMessageA(threadId, WM_QUIT, 0, 0);
    thread.join();
  }

  HWND handle = nullptr;
  std::atomic<DWORD> threadId = 0;
  std::thread thread;
};

TEST_F(Module, SendDataHandsTheCallersTextToTheWindowOfTheClass) {
  CopyDataWindow window("TevrakTestReceiver");
  CopyDataWindow::received.clear();
  const char* text = "xyz";
  const auto handle = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window.handle));
  EXPECT_EQ(CallInteger("SendData", {"TevrakTestReceiver", text}), handle);
  EXPECT_EQ(CallInteger("SendData", {"TevrakTestReceiver", ""}), handle);
  EXPECT_EQ(CallInteger("SendData", {"TevrakNoSuchClass", text}), 0);
  EXPECT_EQ(CallInteger("SendData", {nullptr, text}), 0) << "a null class name finds no window at all";

  std::lock_guard lock(CopyDataWindow::mutex);
  ASSERT_EQ(CopyDataWindow::received.size(), 2u);
  const auto& first = CopyDataWindow::received[0];
  EXPECT_EQ(first.wParam, reinterpret_cast<WPARAM>(window.handle)) << "wParam is the window itself";
  EXPECT_EQ(first.cbData, 4u);
  EXPECT_EQ(first.lpData, text) << "the caller's own bytes, not a copy";
  EXPECT_EQ(first.bytes, std::string("xyz\0", 4));
  EXPECT_EQ(CopyDataWindow::received[1].cbData, 1u);
  EXPECT_EQ(CopyDataWindow::received[1].bytes, std::string(1, '\0'));
}

// The system counts a window that has pumped no messages for 5 s as hung; the send waits for
// it all the same, up to its bound, and the text arrives once the window is back.
TEST_F(Module, SendDataWaitsForAReceiverThatWasBusyForSixSeconds) {
  CopyDataWindow window("TevrakBusyReceiver", 8s);
  CopyDataWindow::received.clear();
  std::this_thread::sleep_for(6s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(CallInteger("SendData", {"TevrakBusyReceiver", "late"}),
            static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window.handle)));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 1s) << "the send returned before the busy window handled it";
  EXPECT_LT(waited, 11s);
  std::lock_guard lock(CopyDataWindow::mutex);
  ASSERT_EQ(CopyDataWindow::received.size(), 1u) << "the text was dropped";
  EXPECT_EQ(CopyDataWindow::received[0].bytes, std::string("late\0", 5));
}

// tevrak-receive.exe holds a window of its class and prints each text it is handed, one a line.
TEST_F(Module, TheReceiverPrintsWhatSendDataHandsIt) {
  const std::string className = "TevrakReceive" + std::to_string(GetCurrentProcessId());
  Child receiver;
  ASSERT_TRUE(StartWithOutputPipe("tevrak-receive.exe", className + " --once", receiver));

  HWND window = nullptr;
  for (int i = 0; i < 500 && window == nullptr; ++i) {
    window = FindWindowA(className.c_str(), nullptr);
    if (window == nullptr) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CallInteger("SendData", {className.c_str(), "hello there"}),
            static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window)));
  EXPECT_EQ(WaitForSingleObject(receiver.process.hProcess, 10000), WAIT_OBJECT_0) << "--once ends after the first text";
  receiver.End();  // else the pipe below would never end
  const std::string output = receiver.ReadToEnd();
  EXPECT_NE(output.find("\nhello there\r\n"), std::string::npos) << output;
}

// A thread that was running before the load calls exports that allocate and that fail inside
// (SaveLog on a folder raises and folds the error into -1): the runtime serves it all the same.
TEST(ThreadBeforeLoad, CallsExportsThatAllocateAndFail) {
  std::promise<void> loaded;
  std::future<std::string> answer = std::async(std::launch::async, [ready = loaded.get_future()]() mutable {
    ready.wait();
    HMODULE module = GetModuleHandleA("Tevrak.dll");
    auto toText = reinterpret_cast<char* (*)(const std::int32_t*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "IntToDateStr")));
    auto saveLog = reinterpret_cast<std::int32_t (*)(const char*, const char*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "SaveLog")));
    const std::int32_t date = 20240229;
    char* text = toText(&date);
    std::string result =
        text + std::string(" ") + std::to_string(saveLog(std::filesystem::temp_directory_path().string().c_str(), "x"));
    std::free(text);
    return result;
  });
  UseClientLibrary("complete");
  HMODULE module = LoadLibraryA("Tevrak.dll");
  ASSERT_NE(module, nullptr);
  loaded.set_value();
  EXPECT_EQ(answer.get(), "2024-02-29 -1");
  FreeLibrary(module);
  SetDllDirectoryA(nullptr);
}

}  // namespace
