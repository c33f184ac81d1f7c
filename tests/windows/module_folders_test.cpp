// SPDX-License-Identifier: MIT
// Both Windows modules, each a copy in a server's layout (<root>\UDF\Tevrak.dll and
// <root>\plugins\udr\tevrak_udr.dll, a tevrak.conf beside each), called as the server calls
// them: every other spelling of a module's folder or of its setting leads to the folder's identity
// and is refused under Full, the zip's default, with nothing written or created; under Restrict a
// pipe's server sees no connection and a device's name is never opened; and every name a module
// opens goes to CreateFileW asking for identification only, which check_sqos_trace.sh reads in
// wine's trace of the SqosTrace test.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"
#include "udr_host.h"

namespace {

namespace fs = std::filesystem;
using SaveLogCall = std::function<int(const std::string& name, const std::string& line)>;

fs::path ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A module copied into `folder` and loaded there, as the server loads it, and its SaveLog.
struct LoadedModule {
  virtual ~LoadedModule() = default;
  SaveLogCall saveLog;
};

struct LegacyModule : LoadedModule {
  explicit LegacyModule(const fs::path& folder) {
    fs::copy_file(ProgramFolder() / "Tevrak.dll", folder / "Tevrak.dll");
    SetDllDirectoryA((ProgramFolder() / "gds32" / "complete").string().c_str());
    module = LoadLibraryA((folder / "Tevrak.dll").string().c_str());
    SetDllDirectoryA(nullptr);
    if (module == nullptr) throw std::runtime_error("cannot load " + (folder / "Tevrak.dll").string());
    const auto call = reinterpret_cast<std::int32_t (*)(const char*, const char*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "SaveLog")));
    saveLog = [call](const std::string& name, const std::string& line) { return call(name.c_str(), line.c_str()); };
  }
  ~LegacyModule() override { FreeLibrary(module); }
  HMODULE module = nullptr;
};

struct UdrModule : LoadedModule {
  explicit UdrModule(const fs::path& folder) {
    fs::copy_file(ProgramFolder() / "tevrak_udr.dll", folder / "tevrak_udr.dll");
    host = std::make_unique<tevrak::test::udr::UdrHost>((folder / "tevrak_udr.dll").string(), "tevrak_udr");
    host->DeclareScript(
        "CREATE FUNCTION SaveLog (file_name VARCHAR(1024) CHARACTER SET NONE, line VARCHAR(32000) CHARACTER SET NONE) "
        "RETURNS INTEGER EXTERNAL NAME 'tevrak_udr!SaveLog' ENGINE UDR;");
    saveLog = [this](const std::string& name, const std::string& line) {
      return static_cast<int>(std::get<std::int64_t>(*host->Call("SaveLog", {name, line})));
    };
  }
  std::unique_ptr<tevrak::test::udr::UdrHost> host;
};

struct ModuleKind {
  const char* name;
  fs::path (*folder)(const fs::path& root);  // where the server keeps this module
  std::unique_ptr<LoadedModule> (*load)(const fs::path& folder);
};

const ModuleKind kLegacy{
    "Legacy", [](const fs::path& root) { return root / "UDF"; },
    [](const fs::path& folder) -> std::unique_ptr<LoadedModule> { return std::make_unique<LegacyModule>(folder); }};
const ModuleKind kUdr{
    "Udr", [](const fs::path& root) { return root / "plugins" / "udr"; },
    [](const fs::path& folder) -> std::unique_ptr<LoadedModule> { return std::make_unique<UdrModule>(folder); }};

void PrintTo(const ModuleKind& kind, std::ostream* out) { *out << kind.name; }

// The names of the folder's entries.
std::set<std::string> EntriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A server's root in the temporary folder (on drive C:), with both module folders, a tevrak.conf
// beside each and a folder of logs.
class ModuleFolders : public ::testing::TestWithParam<ModuleKind> {
 protected:
  void SetUp() override {
    scratch = tevrak::test::MakeTemporaryFolder("folders");
    root = scratch / "Firebird Server";
    for (const fs::path& folder : {root / "UDF", root / "plugins" / "udr", root / "logs"})
      fs::create_directories(folder);
  }
  void TearDown() override {
    module.reset();
    fs::remove_all(scratch);
  }
  void Load(const std::string& setting) {
    WriteText(root / "UDF" / "tevrak.conf", setting);
    WriteText(root / "plugins" / "udr" / "tevrak.conf", setting);
    module = GetParam().load(GetParam().folder(root));
  }
  int SaveLog(const std::string& name, const std::string& line = "SaveLogAccess = Full") {
    return module->saveLog(name, line);
  }
  fs::path scratch, root;
  std::unique_ptr<LoadedModule> module;
};

// \\127.0.0.1\c$\... for C:\..., the machine's own administrative share of the drive.
std::string OnOwnShare(const std::string& host, const fs::path& path) {
  const std::string text = path.string();
  return host + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])))) + "$" +
         text.substr(2);
}

std::string ShortNameOf(const fs::path& path) {
  wchar_t shortName[MAX_PATH] = {};
  if (GetShortPathNameW(path.wstring().c_str(), shortName, MAX_PATH) == 0) return {};
  return fs::path(shortName).string();
}

TEST_P(ModuleFolders, EverySpellingOfAModuleFolderOrItsSettingIsRefusedUnderFull) {
  Load("SaveLogAccess = Full\r\n");
  const fs::path udf = root / "UDF";
  const fs::path udr = root / "plugins" / "udr";
  const auto modulesBefore = std::pair{EntriesOf(udf), EntriesOf(udr)};
  const std::string setting = Contents(udf / "tevrak.conf");
  const std::string shortRoot = ShortNameOf(root);
  ASSERT_FALSE(shortRoot.empty());
  ASSERT_NE(fs::path(shortRoot).filename(), root.filename()) << "no short name for " << root;
  const std::string names[] = {
      root.string() + "\\UDF.\\x.dll",
      root.string() + "\\plugins\\udr.\\x.dll",
      root.string() + "\\UDF. \\tevrak.conf",
      root.string() + "\\UDF\\.\\tevrak.conf",
      root.string() + "\\plugins\\..\\UDF\\tevrak.conf",
      root.string() + "/plugins/udr/tevrak.conf",
      shortRoot + "\\UDF\\x.dll",
      shortRoot + "\\plugins\\udr\\tevrak.conf",
      OnOwnShare("\\\\127.0.0.1\\", udf / "tevrak.conf"),
      OnOwnShare("\\\\localhost\\", udf / "x.dll"),
      OnOwnShare("\\\\?\\UNC\\127.0.0.1\\", udf / "tevrak.conf"),
      OnOwnShare("\\\\.\\UNC\\127.0.0.1\\", udr / "x.dll"),
      OnOwnShare("//127.0.0.1/", udf / "tevrak.conf"),
  };
  for (const std::string& name : names) EXPECT_EQ(SaveLog(name), -1) << name;
  EXPECT_EQ(EntriesOf(udf), modulesBefore.first) << "a file was made in UDF";
  EXPECT_EQ(EntriesOf(udr), modulesBefore.second) << "a file was made in plugins\\udr";
  EXPECT_EQ(Contents(udf / "tevrak.conf"), setting);
  EXPECT_EQ(Contents(udr / "tevrak.conf"), setting);

  // Beside them, a file in a folder of logs is written.
  EXPECT_EQ(SaveLog((root / "logs" / "a.log").string(), "line"), 0);
  EXPECT_EQ(Contents(root / "logs" / "a.log"), "line\r\n");
}

// A module folder of a long name, reached by its 8.3 short name.
TEST_P(ModuleFolders, TheShortNameOfAModuleFolderLeadsToIt) {
  const fs::path folder = scratch / "ModulesOfALongName";
  fs::create_directories(folder);
  WriteText(folder / "tevrak.conf", "SaveLogAccess = Full\r\n");
  module = GetParam().load(folder);
  const std::string shortFolder = ShortNameOf(folder);
  ASSERT_NE(fs::path(shortFolder).filename(), folder.filename()) << "no short name for " << folder;
  const auto before = EntriesOf(folder);
  EXPECT_EQ(SaveLog(shortFolder + "\\x.dll"), -1);
  EXPECT_EQ(SaveLog(shortFolder + "\\tevrak.conf"), -1);
  EXPECT_EQ(EntriesOf(folder), before);
  EXPECT_EQ(Contents(folder / "tevrak.conf"), "SaveLogAccess = Full\r\n");
}

// A pipe server that waits for a client: under Restrict no pipe name reaches it, in any form, and
// no device name is opened (COM1 in a folder of logs is the device COM1).
TEST_P(ModuleFolders, UnderRestrictAPipesServerSeesNoConnectionAndNoDeviceIsOpened) {
  Load("SaveLogAccess = Restrict " + (root / "logs").string() + "\r\n");
  const std::string pipe = "tevrak-restricted-" + std::to_string(GetCurrentProcessId()) + "-" + GetParam().name;
  HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE server = CreateNamedPipeA(("\\\\.\\pipe\\" + pipe).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  OVERLAPPED waiting{};
  waiting.hEvent = connected;
  ASSERT_FALSE(ConnectNamedPipe(server, &waiting));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

  const fs::path logs = root / "logs";
  const std::string names[] = {
      "\\\\.\\pipe\\" + pipe,
      "//./pipe/" + pipe,
      "\\\\?\\pipe\\" + pipe,
      "\\\\127.0.0.1\\pipe\\" + pipe,
      (logs / "COM1").string(),
      (logs / "COM1.txt").string(),
      (logs / "AUX").string(),
      (logs / "CON").string(),
      "\\\\.\\COM1",
      "NUL",
  };
  for (const std::string& name : names) EXPECT_EQ(SaveLog(name), -1) << name;
  EXPECT_EQ(WaitForSingleObject(connected, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "the pipe's server saw a client";
  CancelIo(server);
  CloseHandle(server);
  CloseHandle(connected);
  EXPECT_TRUE(EntriesOf(logs).empty()) << "a file was made among the logs";

  EXPECT_EQ(SaveLog((logs / "in.log").string(), "inside"), 0);
  EXPECT_EQ(Contents(logs / "in.log"), "inside\r\n");
}

// The names of this test are under a folder tevrak-sqos-<pid>, which nothing but the module opens;
// check_sqos_trace.sh runs it under WINEDEBUG=+file and reads the flags of each CreateFileW there:
// a file made, the same file again, a name through `..`, a pipe that a server of the test reads.
TEST_P(ModuleFolders, SqosTrace) {
  Load("SaveLogAccess = Full\r\n");
  const std::string marker = "tevrak-sqos-" + std::to_string(GetCurrentProcessId()) + "-" + GetParam().name;
  const fs::path folder = scratch / marker;
  ASSERT_TRUE(CreateDirectoryW(folder.wstring().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder / "sub").wstring().c_str(), nullptr));
  const std::string pipe = "\\\\.\\pipe\\" + marker;
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::thread reader([server] {
    char chunk[256];
    DWORD read = 0;
    ConnectNamedPipe(server, nullptr);
    while (ReadFile(server, chunk, sizeof chunk, &read, nullptr) && read > 0) {
    }
  });
  const std::string log = (folder / "a.log").string();
  EXPECT_EQ(SaveLog(log, "new"), 0);
  EXPECT_EQ(SaveLog(log, "again"), 0);
  EXPECT_EQ(SaveLog((folder / "sub" / ".." / "a.log").string(), "through .."), 0);
  EXPECT_EQ(SaveLog(pipe, "to the pipe"), 0);
  reader.join();
  CloseHandle(server);
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  ASSERT_TRUE(GetFileAttributesExA(log.c_str(), GetFileExInfoStandard, &facts));
  EXPECT_EQ(facts.nFileSizeLow, std::string("new\r\nagain\r\nthrough ..\r\n").size());
}

INSTANTIATE_TEST_SUITE_P(BothModules, ModuleFolders, ::testing::Values(kLegacy, kUdr),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
