// SPDX-License-Identifier: MIT
// The Windows Installer package of this build's architecture, installed as administrators run it
// (msiexec /qn) into a stand-in Firebird installation that is registered as Firebird's installer
// registers one; then the installed modules as a server loads them, the shared case tables and
// SaveLog's restriction; upgrade, repair and uninstall; and the receiver service reached from a
// service. tests/windows/installer-test runs each suite in a fresh wine prefix of its own.
// Where wine differs from Windows, the steps below say so.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>
// After windows.h, whose types they use.
#include <msi.h>
#include <msiquery.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calendar_cases.h"
#include "child_process.h"
#include "legacy_module.h"
#include "output_cases.h"
#include "sql_text.h"
#include "text_cases.h"
#include "udr_host.h"

namespace tevrak::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The registry view a package of this build's architecture searches, and the other one.
REGSAM ArchitectureView() { return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }
REGSAM OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

fs::path KnownFolder(int folder) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// For a 32-bit process, the 32-bit Program Files, where the x86 package installs.
fs::path InstallFolder() { return KnownFolder(CSIDL_PROGRAM_FILES) / "Tevrak"; }
fs::path DataFolder() { return KnownFolder(CSIDL_COMMON_APPDATA) / "Tevrak"; }
fs::path LogsFolder() { return DataFolder() / "logs"; }

std::optional<std::string> Contents(const fs::path& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  return ReadFile(path.string());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under the folders, by path.
std::set<fs::path> FilesUnder(std::initializer_list<fs::path> folders) {
  std::set<fs::path> files;
  for (const fs::path& folder : folders) {
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.insert(entry.path());
  }
  return files;
}

// --- A stand-in Firebird installation ----------------------------------------------------------

// The server's own files, which installing, upgrading and removing Tevrak leave as they are,
// with stand-ins of its ib_util.dll and of the client library gds32.dll that the legacy module
// needs to load.
struct Server {
  fs::path root;
  std::map<fs::path, std::string> ownFiles;

  fs::path LegacyModule() const { return root / "UDF" / "Tevrak.dll"; }
  fs::path UdrModule() const { return root / "plugins" / "udr" / "tevrak_udr.dll"; }
  fs::path LegacyConf() const { return root / "UDF" / "tevrak.conf"; }
  fs::path UdrConf() const { return root / "plugins" / "udr" / "tevrak.conf"; }
};

// The stand-in at `root`, as MakeServer makes it.
Server StandInServer(const fs::path& root) {
  Server server{root, {}};
  const std::map<fs::path, std::string> texts = {
      {"firebird.conf", "# The server's settings\r\nUdfAccess = Restrict UDF\r\n"},
      {"plugins/udr_engine.conf", "Module = $(dir_plugins)/udr_engine\r\n"},
      {"UDF/ib_udf.dll", "a module of the server's own"},
      {"plugins/udr/udrcpp_example.dll", "a module of the server's own"},
  };
  for (const auto& [file, text] : texts) server.ownFiles[(root / file).make_preferred()] = text;
  server.ownFiles[root / "ib_util.dll"] = *Contents(ProgramFolder() / "ib_util.dll");
  server.ownFiles[root / "gds32.dll"] = *Contents(ProgramFolder() / "gds32" / "complete" / "gds32.dll");
  return server;
}

Server MakeServer(const fs::path& root) {
  const Server server = StandInServer(root);
  for (const auto& [file, bytes] : server.ownFiles) WriteBytes(file, bytes);
  return server;
}

void ExpectServerUntouched(const Server& server) {
  for (const auto& [file, bytes] : server.ownFiles) EXPECT_EQ(Contents(file), bytes) << file;
}

// As Firebird's installer registers its installation, in one registry view.
void Register(const fs::path& root, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Firebird Project\\Firebird Server\\Instances", 0, nullptr, 0,
                            KEY_WRITE | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string value = root.string();
  RegSetValueExA(key, "DefaultInstance", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

bool KeyExists(const char* path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The renames the system does at its next start, as one text.
std::string PendingRenames() {
  char value[8192] = {};
  DWORD size = sizeof value - 2;
  RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations",
               RRF_RT_REG_MULTI_SZ, nullptr, value, &size);
  std::string text(value, size);
  for (char& c : text)
    if (c == '\0') c = '\n';
  return text;
}

// --- The package and msiexec -----------------------------------------------------------------

std::string PackageValue(const std::string& package, const std::string& query) {
  PMSIHANDLE database;
  PMSIHANDLE view;
  PMSIHANDLE record;
  if (MsiOpenDatabaseA(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS ||
      MsiDatabaseOpenViewA(database, query.c_str(), &view) != ERROR_SUCCESS || MsiViewExecute(view, 0) != 0 ||
      MsiViewFetch(view, &record) != ERROR_SUCCESS)
    return {};
  char value[1024] = {};
  DWORD size = sizeof value;
  MsiRecordGetStringA(record, 1, value, &size);
  return value;
}

std::string ProductCode(const std::string& package) {
  return PackageValue(package, "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'");
}

bool IsInstalled(const std::string& package) {
  return MsiQueryProductStateA(ProductCode(package).c_str()) == INSTALLSTATE_DEFAULT;
}

// Whether the file on disk is the package's file `key`, by the hash the package holds of it.
bool HoldsPackagesFile(const fs::path& path, const std::string& package, const std::string& key) {
  MSIFILEHASHINFO hash{sizeof hash, {}};
  if (MsiGetFileHashA(path.string().c_str(), 0, &hash) != ERROR_SUCCESS) return false;
  for (int part = 1; part <= 4; ++part) {
    const std::string stored = PackageValue(
        package, "SELECT `HashPart" + std::to_string(part) + "` FROM `MsiFileHash` WHERE `File_` = '" + key + "'");
    if (stored.empty() || static_cast<std::uint32_t>(std::stoll(stored)) != hash.dwData[part - 1]) return false;
  }
  return true;
}

// Runs a program to its end, at most `limit`, in `folder` (this process's own when empty); its
// exit code, as Windows reports it in full (the shell that runs wine sees only its low byte).
DWORD RunToEnd(const std::string& command, std::chrono::seconds limit = 180s, const fs::path& folder = {}) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = command;
  const std::string in = folder.string();
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, in.empty() ? nullptr : in.c_str(),
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
    return ~DWORD{0};
  }
  DWORD exitCode = ~DWORD{0};
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    ADD_FAILURE() << command << " did not end in " << limit.count() << " s";
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

// msiexec as administrators run it, silent, with a verbose log of each step kept in the build
// folder (TEVRAK_INSTALLER_LOGS).
class Msiexec {
 public:
  DWORD Run(const std::string& arguments, const std::string& step) {
    log_ = fs::path(Environment("TEVRAK_INSTALLER_LOGS")) / (step + ".log");
    return RunToEnd("msiexec.exe " + arguments + " /qn /l*v \"" + log_.string() + "\"");
  }
  // The log of the last step; Windows writes it in UTF-16, wine in 8 bits.
  std::string Log() const {
    std::string text = Contents(log_).value_or("");
    std::erase(text, '\0');
    return text;
  }
  // What the package's own actions said, for a failure's message.
  std::string Said() const {
    std::string said;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
      if (line.find("Tevrak: ") != std::string::npos || line.find("Return value 3") != std::string::npos)
        said += line + "\n";
    return said + "(the whole log: " + log_.string() + ")";
  }

 private:
  fs::path log_;
};

std::string Installing(const std::string& package) { return "/i \"" + package + "\""; }

std::string Package(const char* variable) {
  const std::string package = Environment(variable);
  if (!fs::is_regular_file(package))
    ADD_FAILURE() << variable << " names no package (" << package << "): make it with --target package";
  return package;
}

// --- The installed modules --------------------------------------------------------------------

std::string SaveLogOf(const fs::path& file) { return "SaveLog(" + Quoted(file.string()) + ", 'x')"; }

// The shared tables through both installed modules as a server loads them, declared by the
// installed scripts; SaveLog's cases inside the logs folder, and a refusal just outside it.
void ExpectInstalledModulesAnswer(const Server& server) {
  const fs::path outside = DataFolder() / "outside.log";
  {
    SCOPED_TRACE("the UDR module");
    udr::UdrHost host(server.UdrModule().string(), "tevrak_udr");
    host.DeclareScript(*Contents(InstallFolder() / "sql" / "tevrak_udr.sql"));
    ExpectCases(host, kCalendarCases);
    ExpectCases(host, kTextCases);
    ExpectCases(host, kMultiByteTextCases);
    fs::create_directories(LogsFolder() / "udr");
    ExpectLogCasesWithNulls(host, LogsFolder() / "udr");
    EXPECT_EQ(host.Value(SaveLogOf(outside)), "-1");
    ExpectSendCasesWithNulls(host, "tevrak-installed-udr");
  }
  {
    SCOPED_TRACE("the legacy module");
    LegacyModule module(server.LegacyModule().string(), server.root.string());
    ExpectCases(module, kCalendarCases);
    ExpectCases(module, kTextCases);
    ExpectCases(module, kMultiByteTextCases);
    fs::create_directories(LogsFolder() / "legacy");
    for (const LogCase& c : kLogCases) ExpectLogCase(module, SaveLogCall(LogsFolder() / "legacy", c), c);
    EXPECT_EQ(module.Value(SaveLogOf(outside)), "-1");
  }
  EXPECT_FALSE(fs::exists(outside));
}

// What the package writes beside each module: SaveLog restricted to the logs folder it made.
void ExpectRestrictedToTheLogsFolder(const std::string& conf) {
  EXPECT_NE(conf.find("\r\nSaveLogAccess = Restrict " + LogsFolder().string() + "\r\n"), std::string::npos) << conf;
  EXPECT_TRUE(fs::is_directory(LogsFolder()));
}

// --- Upgrade, repair, uninstall ---------------------------------------------------------------

// The tevrak.conf that the administrator changed.
std::string Changed(const std::string& asInstalled) { return "# Changed by the administrator\r\n" + asInstalled; }

const fs::path kServerRoot = "C:\\Firebird\\Firebird_3_0";

// The first half of the upgrade; installer-test restarts the prefix before the second.
TEST(Installer, UpgradeOverAHeldModuleFinishesAtTheRestart) {
  const std::string package = Package("TEVRAK_MSI");
  const std::string older = Package("TEVRAK_OLDER_MSI");
  const Server server = MakeServer(kServerRoot);
  Register(server.root, ArchitectureView());
  Msiexec msiexec;

  ASSERT_EQ(msiexec.Run(Installing(older), "install-older"), 0u) << msiexec.Said();
  EXPECT_TRUE(IsInstalled(older));
  EXPECT_TRUE(HoldsPackagesFile(server.LegacyModule(), older, "Tevrak.dll"));
  EXPECT_TRUE(HoldsPackagesFile(server.UdrModule(), older, "tevrak_udr.dll"));
  const std::string asInstalled = Contents(server.UdrConf()).value_or("");
  ExpectRestrictedToTheLogsFolder(asInstalled);
  EXPECT_EQ(Contents(server.LegacyConf()), asInstalled);
  EXPECT_TRUE(fs::is_regular_file(InstallFolder() / "tevrak-receive.exe"));
  ExpectServerUntouched(server);

  // The administrator changes one tevrak.conf; a running server holds the other module while a
  // newer version is installed over the older one.
  WriteBytes(server.UdrConf(), Changed(asInstalled));
  Child holder;
  ASSERT_TRUE(StartWithOutputPipe(
      "tevrak_hold_module.exe", "\"" + server.LegacyModule().string() + "\" \"" + server.root.string() + "\"", holder));
  char held[5] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(holder.output, held, 4, &read, nullptr) && std::string(held) == "held");

  EXPECT_EQ(msiexec.Run(Installing(package), "upgrade"), static_cast<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED))
      << msiexec.Said();
  EXPECT_TRUE(IsInstalled(package));
  EXPECT_FALSE(IsInstalled(older)) << "the upgrade removes the older version";
  EXPECT_TRUE(HoldsPackagesFile(server.LegacyModule(), older, "Tevrak.dll")) << "the held DLL stays till the restart";
  EXPECT_NE(PendingRenames().find(server.LegacyModule().string()), std::string::npos) << PendingRenames();
  EXPECT_TRUE(HoldsPackagesFile(server.UdrModule(), package, "tevrak_udr.dll"));
  EXPECT_EQ(Contents(server.UdrConf()), Changed(asInstalled));
  EXPECT_EQ(Contents(server.LegacyConf()), asInstalled) << "the held module keeps its settings";
}

// After wine's restart of the prefix, which does the renames that Windows does when it starts
// again (and ends the windows of the processes before it, so it runs between two processes).
TEST(Installer, AfterTheRestartTheModulesAnswerAndRepairAndUninstallKeepTheChangedConf) {
  const std::string package = Package("TEVRAK_MSI");
  const Server server = StandInServer(kServerRoot);
  const std::string asInstalled = Contents(server.LegacyConf()).value_or("");
  Msiexec msiexec;
  EXPECT_TRUE(HoldsPackagesFile(server.LegacyModule(), package, "Tevrak.dll"));
  EXPECT_EQ(PendingRenames().find(server.LegacyModule().string()), std::string::npos) << PendingRenames();
  ExpectRestrictedToTheLogsFolder(asInstalled);
  EXPECT_EQ(Contents(server.UdrConf()), Changed(asInstalled));

  ExpectInstalledModulesAnswer(server);

  // A repair puts back a deleted DLL. Wine's msiexec has no /f, so the repair is asked for with the
  // properties that /fomus stands for.
  fs::remove(server.UdrModule());
  EXPECT_EQ(msiexec.Run(Installing(package) + " REINSTALL=ALL REINSTALLMODE=omus", "repair"), 0u) << msiexec.Said();
  EXPECT_TRUE(HoldsPackagesFile(server.UdrModule(), package, "tevrak_udr.dll"));
  EXPECT_EQ(Contents(server.UdrConf()), Changed(asInstalled));

  const std::set<fs::path> logs = FilesUnder({LogsFolder()});
  EXPECT_FALSE(logs.empty());
  ASSERT_EQ(msiexec.Run("/x \"" + package + "\"", "uninstall"), 0u) << msiexec.Said();
  EXPECT_FALSE(IsInstalled(package));
  // Left: the server's own files, the logs and the changed tevrak.conf.
  std::set<fs::path> left = FilesUnder({server.root, InstallFolder(), DataFolder()});
  for (const auto& [file, bytes] : server.ownFiles) left.erase(file);
  std::set<fs::path> expected = logs;
  expected.insert(server.UdrConf());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(Contents(server.UdrConf()), Changed(asInstalled));
  EXPECT_FALSE(fs::exists(InstallFolder()));
  EXPECT_TRUE(fs::is_directory(server.root / "plugins" / "udr")) << "the server's folders stay";
  EXPECT_FALSE(KeyExists("SOFTWARE\\Tevrak", ArchitectureView()));
  ExpectServerUntouched(server);
}

// --- The documents' command ------------------------------------------------------------------

// The commands the documents give for Windows (TEVRAK_DOCUMENTED_COMMANDS, from
// tests/docs/commands.py: README.md's msiexec line), each run as printed, as an administrator
// types it in the folder that holds the package: the package goes into the registered server with
// its secure default, and the modules it put there answer.
TEST(Installer, TheDocumentsCommandsInstallIntoTheRegisteredServer) {
  const std::string package = Package("TEVRAK_MSI");
  const std::string commands = Environment("TEVRAK_DOCUMENTED_COMMANDS");
  ASSERT_FALSE(commands.empty()) << "TEVRAK_DOCUMENTED_COMMANDS names no command";
  const Server server = MakeServer(kServerRoot);
  Register(server.root, ArchitectureView());

  std::istringstream lines(commands);
  for (std::string command; std::getline(lines, command);)
    EXPECT_EQ(RunToEnd(command, 180s, fs::path(package).parent_path()), 0u) << command;
  EXPECT_TRUE(IsInstalled(package));
  EXPECT_TRUE(HoldsPackagesFile(server.LegacyModule(), package, "Tevrak.dll"));
  EXPECT_TRUE(HoldsPackagesFile(server.UdrModule(), package, "tevrak_udr.dll"));
  ExpectRestrictedToTheLogsFolder(Contents(server.UdrConf()).value_or(""));
  EXPECT_EQ(Contents(server.LegacyConf()), Contents(server.UdrConf()));
  for (const char* document : {"README.md", "INSTALL.txt", "docs/security.md", "docs/firebird-versions.md"})
    EXPECT_TRUE(fs::is_regular_file(InstallFolder() / document)) << document;
  ExpectInstalledModulesAnswer(server);
  ExpectServerUntouched(server);
}

// --- Finding the server -----------------------------------------------------------------------

TEST(Installer, WithoutAServerOfItsArchitectureNothingIsInstalled) {
  const std::string package = Package("TEVRAK_MSI");
  const Server other = MakeServer("C:\\Firebird\\OtherArchitecture");
  Register(other.root, OtherView());
  Msiexec msiexec;

  EXPECT_EQ(msiexec.Run(Installing(package), "no-server"), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_NE(msiexec.Log().find("Tevrak: no Firebird server found"), std::string::npos) << msiexec.Said();
  EXPECT_EQ(msiexec.Run(Installing(package) + " FIREBIRD_ROOT=C:\\Nowhere", "missing-root"),
            static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_NE(msiexec.Log().find("Tevrak: C:\\Nowhere (from FIREBIRD_ROOT) is no folder"), std::string::npos)
      << msiexec.Said();
  EXPECT_FALSE(IsInstalled(package));
  EXPECT_EQ(FilesUnder({InstallFolder(), DataFolder()}), std::set<fs::path>{});
  ExpectServerUntouched(other);

  // FIREBIRD_ROOT chooses another installation, and ADDLOCAL leaves the legacy module out. The
  // uninstall finds the folder on its own.
  const Server chosen = MakeServer("C:\\Servers\\Firebird");
  ASSERT_EQ(msiexec.Run(Installing(package) + " FIREBIRD_ROOT=" + chosen.root.string() + " ADDLOCAL=Common,UdrModule",
                        "firebird-root"),
            0u)
      << msiexec.Said();
  EXPECT_TRUE(HoldsPackagesFile(chosen.UdrModule(), package, "tevrak_udr.dll"));
  ExpectRestrictedToTheLogsFolder(Contents(chosen.UdrConf()).value_or(""));
  EXPECT_FALSE(fs::exists(chosen.LegacyModule()));
  EXPECT_FALSE(fs::exists(chosen.LegacyConf()));
  EXPECT_EQ(FilesUnder({other.root}).size(), other.ownFiles.size());
  ASSERT_EQ(msiexec.Run("/x \"" + package + "\"", "firebird-root-uninstall"), 0u) << msiexec.Said();
  EXPECT_FALSE(fs::exists(chosen.UdrModule()));
  EXPECT_FALSE(fs::exists(chosen.UdrConf()));
  ExpectServerUntouched(chosen);
}

// --- The receiver service ---------------------------------------------------------------------

struct ServiceState {
  DWORD state = 0;
  DWORD startType = 0;
  DWORD type = 0;
  std::string account;
};

std::optional<ServiceState> QueryService(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
  std::optional<ServiceState> found;
  if (service != nullptr) {
    SERVICE_STATUS status{};
    QueryServiceStatus(service, &status);
    std::array<char, 8192> buffer{};
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    DWORD needed = 0;
    QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed);
    found = ServiceState{status.dwCurrentState, config->dwStartType, config->dwServiceType,
                         config->lpServiceStartName != nullptr ? config->lpServiceStartName : ""};
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return found;
}

// Runs the test's sending service under LocalSystem, as a Firebird service runs, until it stops;
// returns the lines it wrote: its window station, then each SendData result.
std::vector<std::string> SendFromAService(const Server& server, const std::vector<std::string>& classesAndTexts) {
  const fs::path results = DataFolder() / "sending-service.txt";
  std::string command = "\"" + (ProgramFolder() / "tevrak_sending_service.exe").string() + "\" \"" + results.string() +
                        "\" \"" + server.LegacyModule().string() + "\" \"" + server.root.string() + "\"";
  for (const std::string& word : classesAndTexts) command += " \"" + word + "\"";
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  SC_HANDLE service = CreateServiceA(manager, "tevrak-test-sender", "tevrak-test-sender", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> lines;
  if (service == nullptr || !StartServiceA(service, 0, nullptr)) {
    ADD_FAILURE() << "cannot run the sending service: error " << GetLastError();
  } else {
    SERVICE_STATUS status{};
    for (int i = 0; i < 600 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
      std::this_thread::sleep_for(50ms);
    std::istringstream text(Contents(results).value_or(""));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
  }
  if (service != nullptr) DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  fs::remove(results);
  return lines;
}

TEST(Installer, TheReceiverServiceTakesTextsFromAServerThatRunsAsAService) {
  const std::string package = Package("TEVRAK_MSI");
  const Server server = MakeServer("C:\\Firebird\\Firebird_3_0");
  Register(server.root, ArchitectureView());
  Msiexec msiexec;

  ASSERT_EQ(msiexec.Run(Installing(package) + " RECEIVER_CLASS=orders", "receiver"), 0u) << msiexec.Said();
  const std::optional<ServiceState> installed = QueryService("tevrak-receive-orders");
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(installed->startType, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(installed->type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS)) << "own process, not interactive";
  EXPECT_TRUE(installed->account.empty() || installed->account == "LocalSystem") << installed->account;

  // A receiver on the desktop: a service does not reach it, a desktop program does.
  Child desktop;
  ASSERT_TRUE(StartWithOutputPipe(InstallFolder() / "tevrak-receive.exe", "desk --once", desktop));
  for (int i = 0; i < 500 && FindWindowA("desk", nullptr) == nullptr; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_NE(FindWindowA("desk", nullptr), nullptr);

  const std::vector<std::string> sent =
      SendFromAService(server, {"orders", "order 42 shipped", "desk", "from a service"});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0], "WinSta0") << "the service ran in a window station of services";
  EXPECT_NE(sent[1], "0") << "the receiver service holds the class";
  EXPECT_EQ(sent[2], "0") << "a service never finds a window on the desktop";
  const fs::path received = DataFolder() / "receive" / "orders.log";
  for (int i = 0; i < 100 && Contents(received) != "order 42 shipped\r\n"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Contents(received), "order 42 shipped\r\n");
  {
    LegacyModule module(server.LegacyModule().string(), server.root.string());
    EXPECT_NE(module.Value("SendData('desk', 'from the desktop')"), "0");
  }
  EXPECT_EQ(WaitForSingleObject(desktop.process.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_NE(desktop.ReadToEnd().find("from the desktop"), std::string::npos);

  // The program's own service commands.
  const std::string receive = "\"" + (InstallFolder() / "tevrak-receive.exe").string() + "\"";
  const fs::path spare = DataFolder() / "spare" / "texts.log";
  EXPECT_EQ(RunToEnd(receive + " install spare --file \"" + spare.string() + "\""), 0u);
  EXPECT_EQ(QueryService("tevrak-receive-spare").value_or(ServiceState{}).state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(RunToEnd(receive + " install spare"), 1u) << "it is installed already";
  const std::vector<std::string> toSpare = SendFromAService(server, {"spare", "to the spare"});
  EXPECT_TRUE(toSpare.size() == 2 && toSpare[1] != "0");
  for (int i = 0; i < 100 && Contents(spare) != "to the spare\r\n"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Contents(spare), "to the spare\r\n");
  EXPECT_EQ(RunToEnd(receive + " remove spare"), 0u);
  EXPECT_FALSE(QueryService("tevrak-receive-spare"));
  EXPECT_EQ(RunToEnd(receive + " remove spare"), 1u) << "there is none to remove";

  ASSERT_EQ(msiexec.Run("/x \"" + package + "\"", "receiver-uninstall"), 0u) << msiexec.Said();
  EXPECT_FALSE(QueryService("tevrak-receive-orders"));
  EXPECT_EQ(Contents(received), "order 42 shipped\r\n") << "the texts stay";
}

}  // namespace
}  // namespace tevrak::test
