// SPDX-License-Identifier: MIT
// The Windows rules of what SaveLog refuses, each with a small fixture: names as the system will
// open them (wine has no raw disks, so what is judged is the name the rule sees), handles as the
// system describes them, and the writes that must end at their deadline.
#include "platform/win32/log_refusals.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "open_log_file.h"
#include "platform/log_file.h"
#include "scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using tevrak::platform::HandleFacts;
using tevrak::platform::HandleRefusal;
using tevrak::platform::NameAsOpened;
using tevrak::platform::NameRefusal;
using tevrak::test::OpenLogFileNamed;

std::string Narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

bool SameNoCase(std::wstring a, std::wstring b) {
  for (wchar_t& c : a) c = static_cast<wchar_t>(std::towlower(c));
  for (wchar_t& c : b) c = static_cast<wchar_t>(std::towlower(c));
  return a == b;
}

struct NameCase {
  const wchar_t* name;
  const wchar_t* opened;  // what the rules see; nullptr where it depends on this machine
  bool refused;
};

// Every name that reached a disk or volume with `..`, `.` or a trailing dot, and its neighbours
// that a log may be: a file's path in any form, a pipe, NUL, the console, COMn and LPTn.
const NameCase kNames[] = {
    {L"\\\\.\\C:\\..\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0", true},
    {L"\\\\.\\pipe\\..\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0", true},
    {L"\\\\.\\UNC\\..\\C:", L"\\\\.\\C:", true},
    {L"//./C:/../PhysicalDrive3", L"\\\\.\\PhysicalDrive3", true},
    {L"\\\\.\\C:\\..\\GLOBALROOT\\Device\\Harddisk0\\Partition0", L"\\\\.\\GLOBALROOT\\Device\\Harddisk0\\Partition0",
     true},
    {L"\\\\.\\C:\\.", L"\\\\.\\C:", true},
    {L"\\\\.\\PhysicalDrive0. .", L"\\\\.\\PhysicalDrive0", true},
    {L"//?/C:/../PhysicalDrive0", L"\\\\?\\PhysicalDrive0", true},
    {L"\\\\.\\C:\\", L"\\\\.\\C:\\", true},
    {L"\\\\.\\mailslot\\tevrak", L"\\\\.\\mailslot\\tevrak", true},
    {L"\\\\.\\UNC\\server", L"\\\\.\\UNC\\server", true},
    {L"\\\\?\\C:", L"\\\\?\\C:", true},
    {L"\\\\?\\PhysicalDrive0", L"\\\\?\\PhysicalDrive0", true},
    {L"\\??\\C:", L"\\??\\C:", true},
    {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", true},
    {L"\\\\?\\C:\\..\\PhysicalDrive0", L"\\\\?\\C:\\..\\PhysicalDrive0", true},
    {L"\\\\?\\pipe\\.\\x", L"\\\\?\\pipe\\.\\x", true},
    {L"\\\\.\\CONIN$", L"\\\\.\\CONIN$", true},
    {L"\\\\.\\C:\\logs\\a.log", L"\\\\.\\C:\\logs\\a.log", false},
    {L"\\\\?\\C:\\logs\\a.log", L"\\\\?\\C:\\logs\\a.log", false},
    {L"C:\\logs\\old\\..\\a.log. ", L"C:\\logs\\a.log", false},
    {L"C:/logs/./a.log", L"C:\\logs\\a.log", false},
    {L"\\\\?\\UNC\\server\\share\\a.log", L"\\\\?\\UNC\\server\\share\\a.log", false},
    {L"\\\\server\\share\\logs\\..\\a.log", L"\\\\server\\share\\a.log", false},
    {L"\\\\.\\pipe\\tevrak", L"\\\\.\\pipe\\tevrak", false},
    {L"\\\\.\\C:\\..\\pipe\\tevrak", L"\\\\.\\pipe\\tevrak", false},
    {L"NUL", nullptr, false},
    {L"\\\\.\\NUL", L"\\\\.\\NUL", false},
    {L"C:\\logs\\nul.txt", nullptr, false},
    {L"CONOUT$", nullptr, false},
    {L"\\\\.\\COM1", L"\\\\.\\COM1", false},
    {L"C:\\logs\\COM2", nullptr, false},
    {L"\\\\.\\COM10", L"\\\\.\\COM10", false},
    {L"\\\\.\\COM0", L"\\\\.\\COM0", true},
    {L"\\\\.\\LPT1", L"\\\\.\\LPT1", false},
    {L"\\\\.\\PRN", L"\\\\.\\PRN", false},
};

TEST(NameRules, EachNameIsJudgedAsTheSystemWillOpenIt) {
  for (const NameCase& row : kNames) {
    const std::string name = Narrow(row.name);
    const tevrak::platform::OpenedName opened = NameAsOpened(row.name);
    if (row.opened != nullptr) {
      EXPECT_TRUE(SameNoCase(opened.path, row.opened)) << name << " -> " << Narrow(opened.path);
    }
    const char* reason = NameRefusal(opened);
    EXPECT_EQ(reason != nullptr, row.refused)
        << name << " -> " << Narrow(opened.path) << ": " << (reason ? reason : "allowed");
  }
}

// A disk's name is refused as it is taken, before any open, and by RealLogPath (which reads the
// setting's folders) too.
TEST(NameRules, RefusedNamesFailBeforeAnyOpen) {
  for (const NameCase& row : kNames) {
    if (!row.refused) continue;
    const std::string name = Narrow(row.name);
    EXPECT_THROW(tevrak::platform::NameToOpen(name), std::system_error) << name;
    EXPECT_THROW(tevrak::platform::RealLogPath(name.c_str()), std::system_error) << name;
  }
}

wchar_t UnmappedDriveLetter() {
  const DWORD drives = GetLogicalDrives();
  for (int i = 25; i >= 3; --i) {
    if ((drives & (1u << i)) == 0) return static_cast<wchar_t>(L'A' + i);
  }
  return 0;
}

// Names on another machine are told from the text and the system's own drive table alone.
TEST(NameRules, NetworkNamesAreToldWithoutAnOpen) {
  const wchar_t unmapped = UnmappedDriveLetter();
  ASSERT_NE(unmapped, 0);
  const std::wstring onUnmappedDrive = std::wstring(1, unmapped) + L":\\a.log";
  const struct {
    std::wstring name;
    bool network;
  } rows[] = {
      {L"\\\\server\\share\\a.log", true},
      {L"//server/share/a.log", true},
      {L"\\\\?\\UNC\\server\\share\\a.log", true},
      {L"\\\\.\\UNC\\server\\share\\a.log", true},
      {L"\\\\server\\pipe\\tevrak", true},
      {onUnmappedDrive, true},
      {L"C:\\logs\\a.log", false},
      {L"\\\\?\\C:\\logs\\a.log", false},
      {L"\\\\.\\pipe\\tevrak", false},
      {L"NUL", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(tevrak::platform::IsNetworkName(NameAsOpened(row.name)), row.network) << Narrow(row.name);
  }
}

// Pipes and devices are opened as they exist and never created; every other name may be created.
TEST(NameRules, PipesAndDevicesAreNeverCreated) {
  const struct {
    const wchar_t* name;
    bool stream;
  } rows[] = {
      {L"\\\\.\\pipe\\tevrak", true},
      {L"\\\\server\\pipe\\tevrak", true},
      {L"NUL", true},
      {L"C:\\logs\\COM1", true},
      {L"\\\\.\\LPT2", true},
      {L"C:\\logs\\a.log", false},
      {L"\\\\server\\share\\a.log", false},
      {L"\\\\server\\pipe", false},
      {L"\\\\?\\C:\\a.log", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(tevrak::platform::IsStreamName(NameAsOpened(row.name)), row.stream) << Narrow(row.name);
  }
}

// What a name on another machine is compared with under Restrict: the path the system will
// open, whatever the form of the name (a folder "UDF." is the folder UDF), in the form of the
// setting's folders.
TEST(NameRules, AnAbsolutePathIsThePathTheSystemOpens) {
  const struct {
    const char* name;
    const char* absolute;
  } rows[] = {
      {"C:\\fb\\UDF.\\x.log", "C:\\fb\\UDF\\x.log"},
      {"C:/fb/UDF/x.log. ", "C:\\fb\\UDF\\x.log"},
      {"C:\\fb\\plugins\\..\\UDF\\x.log", "C:\\fb\\UDF\\x.log"},
      {"\\\\?\\C:\\fb\\UDF\\x.log", "C:\\fb\\UDF\\x.log"},
      {"\\\\.\\C:\\fb\\UDF\\.\\x.log", "C:\\fb\\UDF\\x.log"},
      {"//server/share/UDF./x.log", "\\\\server\\share\\UDF\\x.log"},
  };
  for (const auto& row : rows) EXPECT_EQ(tevrak::platform::NameToOpen(row.name).absolute, row.absolute) << row.name;
}

// Under Restrict a network name is compared with the folders as its text: resolving it would
// connect to the machine it names before the comparison. Nothing answers for this host, so only a
// name that was never opened can come back.
TEST(NameRules, RestrictTakesANetworkNameByItsTextAlone) {
  EXPECT_EQ(tevrak::platform::RealLogPath("\\\\tevrak-no-such-host\\share\\logs\\..\\a.log"),
            "\\\\tevrak-no-such-host\\share\\a.log");
  EXPECT_EQ(tevrak::platform::RealLogPath("\\\\?\\UNC\\tevrak-no-such-host\\share\\a.log"),
            "\\\\tevrak-no-such-host\\share\\a.log");
}

// --- Handles ---------------------------------------------------------------------------------

HandleFacts DiskFile() {
  HandleFacts facts;
  facts.fileType = FILE_TYPE_DISK;
  facts.fileOfFileSystem = true;
  return facts;
}

HandleFacts Device(DWORD type) {
  HandleFacts facts;
  facts.fileType = FILE_TYPE_CHAR;
  facts.deviceTypeKnown = true;
  facts.deviceType = type;
  return facts;
}

// Handles the system describes: a disk or volume opened by some other name than the rules know
// answers as a disk file without a file system's name.
TEST(HandleRules, OnlyFilesPipesAndTheKeptDevicesTakeARecord) {
  HandleFacts volume = DiskFile();
  volume.fileOfFileSystem = false;
  HandleFacts folder = DiskFile();
  folder.folder = true;
  HandleFacts console;
  console.fileType = FILE_TYPE_CHAR;
  console.console = true;
  HandleFacts unknownDevice;
  unknownDevice.fileType = FILE_TYPE_CHAR;
  HandleFacts pipe;
  pipe.fileType = FILE_TYPE_PIPE;
  HandleFacts unknown;
  HandleFacts remote;
  remote.fileType = FILE_TYPE_REMOTE;
  HandleFacts linked = DiskFile();
  linked.reparsePoint = true;
  const struct {
    const char* what;
    HandleFacts facts;
    bool refused;
  } rows[] = {
      {"a file", DiskFile(), false},
      {"a disk or volume", volume, true},
      {"a folder", folder, true},
      {"NUL", Device(FILE_DEVICE_NULL), false},
      {"a console", console, false},
      {"a console device", Device(FILE_DEVICE_CONSOLE), false},
      {"a serial line", Device(FILE_DEVICE_SERIAL_PORT), false},
      {"a modem", Device(FILE_DEVICE_MODEM), false},
      {"a parallel port", Device(FILE_DEVICE_PARALLEL_PORT), false},
      {"a printer", Device(FILE_DEVICE_PRINTER), false},
      {"a keyboard", Device(FILE_DEVICE_KEYBOARD), true},
      {"a sound device", Device(FILE_DEVICE_SOUND), true},
      {"a device of no known type", unknownDevice, true},
      {"a pipe", pipe, false},
      {"an unknown handle", unknown, true},
      {"a remote handle", remote, true},
      {"a link or junction opened as itself", linked, true},
  };
  for (const auto& row : rows) {
    const char* reason = HandleRefusal(row.facts);
    EXPECT_EQ(reason != nullptr, row.refused) << row.what << ": " << (reason ? reason : "allowed");
  }
}

HANDLE OpenForFacts(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     flags, nullptr);
}

// The same rules on what real handles of this machine report.
TEST(HandleRules, RealHandlesAreDescribedAsTheirKind) {
  const auto folder = tevrak::test::MakeTemporaryFolder("handles");
  const std::wstring file = (folder / "a.log").wstring();
  HANDLE server =
      CreateNamedPipeW(L"\\\\.\\pipe\\tevrak-handles", PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const struct {
    std::wstring name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    bool refused;
  } rows[] = {
      {file, GENERIC_WRITE, CREATE_NEW, 0, false},
      {folder.wstring(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true},
      {L"C:\\", 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true},
      {L"\\\\.\\C:", 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true},
      {L"NUL", GENERIC_WRITE, OPEN_EXISTING, 0, false},
      {L"\\\\.\\pipe\\tevrak-handles", GENERIC_WRITE, OPEN_EXISTING, 0, false},
  };
  for (const auto& row : rows) {
    HANDLE handle = OpenForFacts(row.name, row.access, row.disposition, row.flags);
    if (handle == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << Narrow(row.name) << " does not open here: " << GetLastError();
      continue;
    }
    const char* reason = HandleRefusal(tevrak::platform::FactsOf(handle));
    EXPECT_EQ(reason != nullptr, row.refused) << Narrow(row.name) << ": " << (reason ? reason : "allowed");
    CloseHandle(handle);
  }
  CloseHandle(server);
  std::filesystem::remove_all(folder);
}

// --- Records on opened targets ---------------------------------------------------------------

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same folder under a second name: wine shows its C: drive also below Z:, where its own
// folders are, much as a share, a junction or a short name shows a folder elsewhere. The folder a
// name leads to is told by its identity, whatever the name.
std::wstring SecondNameOf(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return {};
  char* name = unixName(path.wstring().c_str());
  if (name == nullptr) return {};
  std::wstring second = L"Z:" + std::filesystem::path(name).wstring();
  HeapFree(GetProcessHeap(), 0, name);
  for (wchar_t& c : second) c = c == L'/' ? L'\\' : c;
  return second;
}

TEST(Folders, EveryNameOfAFolderLeadsToItsIdentityAndItIsHeld) {
  const auto folder = tevrak::test::MakeTemporaryFolder("second-name");
  const auto inside = folder / "ModulesOfALongName";
  std::filesystem::create_directories(inside);
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(inside.wstring().c_str(), shortName, MAX_PATH), 0u);
  const std::wstring names[] = {inside.wstring(), SecondNameOf(inside), shortName, inside.wstring() + L"."};
  std::optional<tevrak::platform::FileIdentity> first;
  for (const std::wstring& name : names) {
    ASSERT_FALSE(name.empty());
    tevrak::platform::LogFolder held =
        tevrak::platform::OpenLogFolder(tevrak::platform::NameToOpen(Narrow(name + L"\\a.log")));
    if (!first) first = held.identity;
    EXPECT_EQ(held.identity, *first) << Narrow(name);
    EXPECT_EQ(tevrak::platform::ComparablePath(tevrak::platform::FinalPathOf(held)),
              tevrak::platform::ComparablePath(inside.string()))
        << Narrow(name);
    EXPECT_FALSE(MoveFileW(inside.wstring().c_str(), (folder / "renamed").wstring().c_str()))
        << "a held folder was renamed under " << Narrow(name);
    tevrak::platform::CloseLogFolder(held);
  }
  EXPECT_TRUE(MoveFileW(inside.wstring().c_str(), (folder / "renamed").wstring().c_str())) << "once let go, it moves";
  std::filesystem::remove_all(folder);
}

// A file whose last byte is no line feed (a record cut by a server killed inside its write, a file
// some other program wrote) is marked, so that the next record starts a line of its own; a bare LF
// ends a line as CR LF does.
TEST(LogFile, AFileThatEndsMidLineIsMarked) {
  const auto folder = tevrak::test::MakeTemporaryFolder("midline");
  const struct {
    std::string contents;
    bool midLine;
  } rows[] = {
      {"", false},     {"x", true},     {"\n", false},     {"\r", true},
      {"\r\n", false}, {"ab\n", false}, {"ab\r\n", false}, {"cut rec", true},
  };
  int n = 0;
  for (const auto& row : rows) {
    const auto path = folder / ("f" + std::to_string(n++) + ".log");
    std::ofstream(path, std::ios::binary) << row.contents;
    tevrak::platform::LogFile file = OpenLogFileNamed(path.string());
    EXPECT_EQ(file.startsMidLine, row.midLine) << '"' << row.contents << '"';
    EXPECT_EQ(file.facts.size, row.contents.size());
    tevrak::platform::CloseLogFile(file);
    EXPECT_EQ(Contents(path), row.contents) << "looking changes nothing";
  }
  tevrak::platform::LogFile fresh = OpenLogFileNamed((folder / "new.log").string());
  EXPECT_FALSE(fresh.startsMidLine);
  tevrak::platform::CloseLogFile(fresh);
  std::filesystem::remove_all(folder);
}

// A pipe server that takes the connection and never reads: a record longer than the pipe holds
// can never go out, and the write gives up at its deadline.
struct SilentPipe {
  explicit SilentPipe(const std::wstring& name)
      : handle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr)) {}
  ~SilentPipe() { CloseHandle(handle); }
  HANDLE handle;
};

// Whether a write of a record longer than the pipe holds ends by itself within 30 s; if not,
// `unblock` lets it fail so that the test can end.
template <typename Unblock>
bool EndsWithin30s(const tevrak::platform::LogFile& file, Unblock unblock) {
  const std::string record(32000, 'x');
  auto written = std::async(std::launch::async, [&] {
    try {
      tevrak::platform::WriteRecord(file, record.data(), record.size(), std::chrono::steady_clock::now() + 1s);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  });
  const bool ended = written.wait_for(30s) == std::future_status::ready;
  if (!ended) unblock();
  EXPECT_FALSE(written.get()) << "a record that never went out was taken as written";
  return ended;
}

TEST(LogFile, AWriteToAPipeThatIsNeverReadEndsAtTheDeadline) {
  const std::wstring name = L"\\\\.\\pipe\\tevrak-silent-" + std::to_wstring(GetCurrentProcessId());
  SilentPipe server(name);
  ASSERT_NE(server.handle, INVALID_HANDLE_VALUE);
  tevrak::platform::LogFile file = OpenLogFileNamed(Narrow(name));
  EXPECT_EQ(file.facts.kind, tevrak::platform::TargetKind::Pipe);
  EXPECT_TRUE(EndsWithin30s(file, [&] { DisconnectNamedPipe(server.handle); }));
  tevrak::platform::CloseLogFile(file);
}

// The standard output is borrowed as the process has it, a synchronous handle here.
TEST(LogFile, AWriteToAStandardOutputPipeThatIsNeverReadEndsAtTheDeadline) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
  HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  tevrak::platform::LogFile file = tevrak::platform::OpenStandardOutput();
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  EXPECT_EQ(file.facts.kind, tevrak::platform::TargetKind::Pipe);
  EXPECT_TRUE(EndsWithin30s(file, [&] { CloseHandle(std::exchange(readEnd, nullptr)); }));
  tevrak::platform::CloseLogFile(file);
  CloseHandle(writeEnd);
  if (readEnd != nullptr) CloseHandle(readEnd);
}

// A reader that keeps reading gets the whole record, however much longer than the pipe it is.
TEST(LogFile, APipeThatIsReadTakesTheWholeRecord) {
  const std::wstring name = L"\\\\.\\pipe\\tevrak-read-" + std::to_wstring(GetCurrentProcessId());
  SilentPipe server(name);
  ASSERT_NE(server.handle, INVALID_HANDLE_VALUE);
  tevrak::platform::LogFile file = OpenLogFileNamed(Narrow(name));
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    DWORD read = 0;
    while (received.size() < 32000 && ReadFile(server.handle, chunk, sizeof chunk, &read, nullptr))
      received.append(chunk, read);
  });
  std::string record(31998, 'y');
  record += "\r\n";
  EXPECT_NO_THROW(
      tevrak::platform::WriteRecord(file, record.data(), record.size(), std::chrono::steady_clock::now() + 10s));
  reader.join();
  tevrak::platform::CloseLogFile(file);
  EXPECT_EQ(received, record);
}

}  // namespace
