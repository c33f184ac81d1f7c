// SPDX-License-Identifier: MIT
// The custom actions of the Windows Installer package, a DLL of their own that the package
// carries and never installs.
//   ChooseServer     (immediate, both sequences) the server's folder FIREBIRD_ROOT and the receiver
//                    RECEIVER_CLASS, with a line in the log saying where each came from
//   PlanBeforeFiles  (immediate, before RemoveFiles) the receiver service's removal, and each
//                    module's tevrak.conf before its DLL arrives
//   PlanAfterFiles   (immediate, after InstallFiles) each removed module's unchanged tevrak.conf,
//                    and the receiver service once its program is in place
//   Apply / Undo     the deferred commands the plans schedule, and their rollback
// A tevrak.conf is written only where none is, and removed only while it holds exactly the text
// that was written, so an administrator's own settings outlive every upgrade and uninstall.
#include <windows.h>
// After windows.h, whose types it uses.
#include <msiquery.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/receiver_service.h"

namespace tevrak::platform {
namespace {

constexpr std::string_view kConfTemplate =
#include "windows_tevrak_conf.inc"
    ;

// The registry value that says where a Firebird server's installation lies.
constexpr const char* kDefaultInstance =
    "HKLM\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances, value DefaultInstance";

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::wstring Wide(std::string_view narrow) {
  if (narrow.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(), size);
  return wide;
}

// A string of Windows Installer's, asked for twice: its length, then its text.
template <typename Ask>
std::string MsiString(Ask ask) {
  wchar_t empty[1] = L"";
  DWORD length = 0;
  if (ask(empty, &length) != ERROR_MORE_DATA) return {};
  std::wstring text(length + 1, L'\0');
  length = static_cast<DWORD>(text.size());
  if (ask(text.data(), &length) != ERROR_SUCCESS) return {};
  text.resize(length);
  return Narrow(text);
}

std::string Property(MSIHANDLE install, const wchar_t* name) {
  return MsiString([&](wchar_t* text, DWORD* length) { return MsiGetPropertyW(install, name, text, length); });
}

void SetProperty(MSIHANDLE install, const wchar_t* name, const std::string& value) {
  MsiSetPropertyW(install, name, Wide(value).c_str());
}

// A folder of the Directory table as this installation resolves it, without its last backslash.
std::string TargetFolder(MSIHANDLE install, const wchar_t* directory) {
  std::string path =
      MsiString([&](wchar_t* text, DWORD* length) { return MsiGetTargetPathW(install, directory, text, length); });
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// "[#File]" and the like, as Windows Installer formats them.
std::string Formatted(MSIHANDLE install, const wchar_t* format) {
  PMSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, format);
  return MsiString([&](wchar_t* text, DWORD* length) { return MsiFormatRecordW(install, record, text, length); });
}

// A line in the installation's log, "Tevrak: " first.
void Log(MSIHANDLE install, const std::string& text) {
  PMSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, Wide("Tevrak: " + text).c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// The text tevrak.conf is given, with CR LF line ends as Windows's editors write them.
std::string DefaultConf(const std::string& logsFolder) {
  std::string text(kConfTemplate);
  const std::string_view placeholder = "@TEVRAK_LOGS_FOLDER@";
  text.replace(text.find(placeholder), placeholder.size(), logsFolder);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

std::string ConfOf(const std::string& moduleFolder) { return moduleFolder + "\\tevrak.conf"; }

// The file's bytes, or nothing when it cannot be read; a settings file is small.
std::optional<std::string> Contents(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(1 << 20, '\0');
  DWORD read = 0;
  const bool ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  bytes.resize(read);
  return bytes;
}

bool IsAsInstalled(const std::string& conf, const std::string& logsFolder) {
  return Contents(conf) == DefaultConf(logsFolder);
}

void CreateFolders(const std::string& folder) {
  if (folder.empty() || IsFolder(folder)) return;
  const std::size_t parent = folder.find_last_of('\\');
  if (parent != std::string::npos && parent > 2) CreateFolders(folder.substr(0, parent));
  CreateDirectoryA(folder.c_str(), nullptr);
}

// --- The deferred commands -------------------------------------------------------------------

// One command a line, its fields apart by tabs; the first line names the logs folder:
//   logs <folder>
//   create-conf <module folder>
//   delete-conf <module folder> <module file>
//   install-receiver <class> <file> <program>
//   remove-receiver <class> <file> <program>
std::vector<std::vector<std::string>> Commands(const std::string& data) {
  std::vector<std::vector<std::string>> commands;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = std::min(data.find('\n', start), data.size());
    std::vector<std::string> fields;
    for (std::size_t field = start; field <= end;) {
      const std::size_t tab = std::min(data.find('\t', field), end);
      fields.push_back(data.substr(field, tab - field));
      field = tab + 1;
    }
    commands.push_back(fields);
    start = end + 1;
  }
  return commands;
}

std::string Line(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

// A new file only: a tevrak.conf that is there, whatever it says, stays as it is.
void CreateConf(MSIHANDLE install, const std::string& moduleFolder, const std::string& logsFolder) {
  const std::string conf = ConfOf(moduleFolder);
  CreateFolders(moduleFolder);
  HANDLE file = CreateFileA(conf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) return Log(install, "kept " + conf);
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot write " + conf);
  }
  const std::string text = DefaultConf(logsFolder);
  DWORD written = 0;
  const bool wrote =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  if (!wrote) {
    DeleteFileA(conf.c_str());
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot write " + conf);
  }
  Log(install, "wrote " + conf + ": SaveLogAccess = Restrict " + logsFolder);
}

// Only the text as installed goes, and only once its module is gone: a DLL that is still there
// (in use, replaced or deleted at the next restart) keeps its settings, so that no server ever
// loads the module without them. Such a tevrak.conf stays, as an upgrade would find it.
void DeleteConf(MSIHANDLE install, const std::string& moduleFolder, const std::string& moduleFile,
                const std::string& logsFolder) {
  const std::string conf = ConfOf(moduleFolder);
  if (!Exists(conf)) return;
  if (!IsAsInstalled(conf, logsFolder)) return Log(install, "kept " + conf + ", which was changed");
  if (!moduleFile.empty() && Exists(moduleFile))
    return Log(install, "kept " + conf + " for " + moduleFile + ", which is in use till the next restart");
  if (!DeleteFileA(conf.c_str()))
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot remove " + conf);
  Log(install, "removed " + conf);
}

void InstallReceiver(MSIHANDLE install, const std::vector<std::string>& command) {
  if (ReceiverServiceInstalled(command[1])) return;
  InstallReceiverService({command[1], command[2]}, command[3]);
  Log(install, "the service " + ReceiverServiceName(command[1]) + " runs, appending each text to " + command[2]);
}

void RemoveReceiver(MSIHANDLE install, const std::string& className) {
  if (!ReceiverServiceInstalled(className)) return;
  RemoveReceiverService(className);
  Log(install, "stopped and removed the service " + ReceiverServiceName(className));
}

// Runs the commands, or when undoing, the opposite of each, last first.
UINT RunCommands(MSIHANDLE install, bool undo) noexcept {
  try {
    auto commands = Commands(Property(install, L"CustomActionData"));
    if (commands.empty() || commands[0].size() != 2 || commands[0][0] != "logs") return ERROR_SUCCESS;
    const std::string logsFolder = commands[0][1];
    commands.erase(commands.begin());
    if (undo) std::reverse(commands.begin(), commands.end());
    for (const auto& command : commands) {
      const std::string& verb = command[0];
      const bool creates = (verb == "create-conf") != undo;
      const bool installs = (verb == "install-receiver") != undo;
      if ((verb == "create-conf" || verb == "delete-conf") && command.size() >= 2) {
        if (creates) {
          CreateConf(install, command[1], logsFolder);
        } else {
          DeleteConf(install, command[1], undo ? std::string() : command.at(2), logsFolder);
        }
      } else if ((verb == "install-receiver" || verb == "remove-receiver") && command.size() == 4) {
        if (installs) {
          InstallReceiver(install, command);
        } else {
          RemoveReceiver(install, command[1]);
        }
      }
    }
    return ERROR_SUCCESS;
  } catch (const std::exception& error) {
    Log(install, error.what());
  } catch (...) {
    Log(install, "an unknown failure");
  }
  // A rollback goes on whatever fails; a failed installation step fails the installation.
  return undo ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// --- Planning --------------------------------------------------------------------------------

// What happens to a component in this installation: it is there afterwards, or it was there and
// goes.
struct ComponentPlan {
  bool willBeLocal = false;
  bool goes = false;
};

ComponentPlan PlanOf(MSIHANDLE install, const wchar_t* component) {
  INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
  INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
  MsiGetComponentStateW(install, component, &installed, &action);
  const bool before = installed == INSTALLSTATE_LOCAL;
  const bool goes = action == INSTALLSTATE_ABSENT || action == INSTALLSTATE_REMOVED;
  return {action == INSTALLSTATE_LOCAL || (before && !goes && action == INSTALLSTATE_UNKNOWN), goes && before};
}

struct Module {
  const wchar_t* component;
  const wchar_t* folder;
  const wchar_t* file;  // as [#File] names it
};
constexpr Module kModules[] = {{L"UdrModule", L"UDR_FOLDER", L"[#tevrak_udr.dll]"},
                               {L"LegacyModule", L"UDF_FOLDER", L"[#Tevrak.dll]"}};

std::string ReceiverLine(MSIHANDLE install, const char* verb) {
  return Line({verb, Property(install, L"RECEIVER_CLASS"), Property(install, L"RECEIVER_FILE"),
               Formatted(install, L"[#tevrak_receive.exe]")});
}

// Schedules the deferred `action` with `commands`, and before it the rollback `undo` with the
// same: a rollback runs for what was begun.
UINT Schedule(MSIHANDLE install, const wchar_t* action, const wchar_t* undo, const std::string& commands) {
  if (commands.empty()) return ERROR_SUCCESS;
  const std::string data = Line({"logs", TargetFolder(install, L"LOGS_FOLDER")}) + commands;
  SetProperty(install, undo, data);
  SetProperty(install, action, data);
  const UINT scheduled = MsiDoActionW(install, undo);
  return scheduled != ERROR_SUCCESS ? scheduled : MsiDoActionW(install, action);
}

}  // namespace

extern "C" UINT __stdcall ChooseServer(MSIHANDLE install) noexcept {
  try {
    const bool installed = !Property(install, L"Installed").empty();
    const std::string given = Property(install, L"FIREBIRD_ROOT");
    const std::string remembered = Property(install, L"TEVRAK_INSTALLED_ROOT");
    const std::string registered = Property(install, L"FIREBIRD_DEFAULT_INSTANCE");
    std::string root;
    std::string from;
    if (installed && !remembered.empty()) {
      root = remembered, from = "where this installation put the modules";
    } else if (!given.empty()) {
      root = given, from = "FIREBIRD_ROOT";
    } else if (!remembered.empty()) {
      root = remembered, from = "where the installed Tevrak put the modules";
    } else if (!registered.empty()) {
      root = registered, from = kDefaultInstance;
    }
    if (!root.empty() && !installed && !IsFolder(root)) {
      Log(install, root + " (from " + from + ") is no folder");
      root.clear();
    }
    if (root.empty()) {
      Log(install, std::string("no Firebird server found: neither FIREBIRD_ROOT=<the server's folder> nor ") +
                       kDefaultInstance + " names one");
    } else {
      Log(install, "the Firebird server in " + root + " (from " + from + ")");
    }
    SetProperty(install, L"FIREBIRD_ROOT", root.empty() ? root : WithBackslash(root));

    std::string receiver = Property(install, L"RECEIVER_CLASS");
    std::string file = Property(install, L"RECEIVER_FILE");
    if (installed || receiver.empty()) {
      receiver = Property(install, L"TEVRAK_INSTALLED_CLASS");
      file = Property(install, L"TEVRAK_INSTALLED_FILE");
    }
    if (!receiver.empty()) {
      ReceiverServiceName(receiver);
      if (file.empty()) file = DefaultReceiverFile(receiver);
      Log(install, "the receiver of class " + receiver + " appends to " + file);
    }
    SetProperty(install, L"RECEIVER_CLASS", receiver);
    SetProperty(install, L"RECEIVER_FILE", file);
    return ERROR_SUCCESS;
  } catch (const std::exception& error) {
    Log(install, error.what());
  } catch (...) {
  }
  return ERROR_INSTALL_FAILURE;
}

extern "C" UINT __stdcall PlanBeforeFiles(MSIHANDLE install) noexcept {
  try {
    std::string commands;
    if (PlanOf(install, L"ReceiverService").goes) commands += ReceiverLine(install, "remove-receiver");
    for (const Module& module : kModules) {
      const std::string folder = TargetFolder(install, module.folder);
      if (PlanOf(install, module.component).willBeLocal && !Exists(ConfOf(folder)))
        commands += Line({"create-conf", folder});
    }
    return Schedule(install, L"TevrakBeforeFiles", L"TevrakUndoBeforeFiles", commands);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" UINT __stdcall PlanAfterFiles(MSIHANDLE install) noexcept {
  try {
    std::string commands;
    const std::string logsFolder = TargetFolder(install, L"LOGS_FOLDER");
    for (const Module& module : kModules) {
      const std::string conf = ConfOf(TargetFolder(install, module.folder));
      if (!PlanOf(install, module.component).goes || !Exists(conf)) continue;
      if (IsAsInstalled(conf, logsFolder)) {
        commands += Line({"delete-conf", TargetFolder(install, module.folder), Formatted(install, module.file)});
      } else {
        Log(install, "keeps " + conf + ", which was changed");
      }
    }
    const ComponentPlan receiver = PlanOf(install, L"ReceiverService");
    if (receiver.willBeLocal && !ReceiverServiceInstalled(Property(install, L"RECEIVER_CLASS")))
      commands += ReceiverLine(install, "install-receiver");
    return Schedule(install, L"TevrakAfterFiles", L"TevrakUndoAfterFiles", commands);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" UINT __stdcall Apply(MSIHANDLE install) noexcept { return RunCommands(install, false); }

extern "C" UINT __stdcall Undo(MSIHANDLE install) noexcept { return RunCommands(install, true); }

}  // namespace tevrak::platform
