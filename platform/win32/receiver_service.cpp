// SPDX-License-Identifier: MIT
// The receiver as a Windows service. A service under LocalSystem that is not interactive runs in
// the window station Service-0x0-3e7$, which every such service shares: there its window is what
// FindWindowA finds for a server that runs as a LocalSystem service, as Firebird does by default.
#include "platform/receiver_service.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/message_receive.h"

namespace tevrak::platform {
namespace {

using namespace std::chrono_literals;

// How long a service may take to start or to stop before the command gives up on it.
constexpr auto kStateChangeLimit = 30s;

// Installs, removes and runs a Windows service that appends each text reaching its window class to
// a file. InstallReceiverService stores a command line with the class and the file; the system
// later runs it, and RunReceiverService passes control through the dispatcher to ServiceMain,
// which serves until HandleControl ends its loop. These three share `running`, so its fields must
// be filled in order: the service before the dispatcher starts, the status handle before a state
// is reported, the thread id before SERVICE_RUNNING. Failures are thrown to the caller of a
// command, while the service itself puts them in the event log and its exit code.
[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Owns the handle and closes it at the end of the scope; copying is deleted because two owners
// would close it twice. It accepts null, so callers test `handle` right after construction.
struct ServiceHandle {
  SC_HANDLE handle;
  explicit ServiceHandle(SC_HANDLE opened) : handle(opened) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle != nullptr) CloseServiceHandle(handle);
  }
};

// Plain ASCII ranges, whatever the locale. Without spaces, quotes or backslashes, a class name can
// stand unquoted in the service's command line and serve as a file name.
bool IsServiceNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Escapes nothing, so the path must hold no quote of its own.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string ThisProgram() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) ThrowLastError("GetModuleFileNameA");
    // When the buffer is too small, GetModuleFileNameA cuts the path and returns the buffer's
    // size, not the size needed. A length equal to the size therefore means another try with
    // double the room.
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

DWORD CurrentState(SC_HANDLE service, DWORD& exitCode) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
    ThrowLastError("QueryServiceStatusEx");
  // ERROR_SERVICE_SPECIFIC_ERROR only says that the real code is in the second field. ServiceMain
  // reports its codes in the first.
  exitCode = status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR ? status.dwServiceSpecificExitCode
                                                                    : status.dwWin32ExitCode;
  return status.dwCurrentState;
}

// Waits until the service leaves its pending states, at most kStateChangeLimit; returns the state.
DWORD SettledState(SC_HANDLE service, DWORD& exitCode) {
  const auto giveUp = std::chrono::steady_clock::now() + kStateChangeLimit;
  for (;;) {
    const DWORD state = CurrentState(service, exitCode);
    const bool pending =
        state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING;
    // After the time limit the state returned may still be a pending one, so callers compare it
    // with the state they want.
    if (!pending || std::chrono::steady_clock::now() >= giveUp) return state;
    std::this_thread::sleep_for(50ms);
  }
}

// The system holds its service database locked while it starts services of its own (as at its
// start): a start waits for it, at most kStateChangeLimit.
bool StartWhenTheDatabaseIsFree(SC_HANDLE service) {
  const auto giveUp = std::chrono::steady_clock::now() + kStateChangeLimit;
  for (;;) {
    // True means that the system accepted the start, not that the service runs; SettledState tells
    // that. After false the caller reads GetLastError, so nothing that changes it may come in
    // between.
    if (StartServiceA(service, 0, nullptr)) return true;
    if (GetLastError() != ERROR_SERVICE_DATABASE_LOCKED || std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(100ms);
  }
}

void CreateFolders(const std::string& folder) {
  if (folder.empty() || GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  const std::size_t parent = folder.find_last_of("\\/");
  // Parents are made first: for C:\a\b the calls go down to C:, which exists, and then C:\a and
  // C:\a\b are created on the way back. The test for 0 stops at a path such as \logs.
  if (parent != std::string::npos && parent > 0) CreateFolders(folder.substr(0, parent));
  // Another process may create the folder after the check above, which is as good as creating it
  // here.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    ThrowLastError("CreateDirectoryA " + folder);
}

void ReportToEventLog(WORD type, const std::string& text) noexcept {
  // Goes out before the event log is opened, so that a debugger shows the text even when the log
  // cannot be reached.
  OutputDebugStringA(text.c_str());
  HANDLE log = RegisterEventSourceA(nullptr, "tevrak-receive");
  if (log == nullptr) return;
  const char* strings[] = {text.c_str()};
  ReportEventA(log, type, 0, 1, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

// One line per text, opened and closed for each, so that a file moved away or a full disk
// costs that text alone.
void AppendLine(const std::string& file, std::string_view text) {
  // With FILE_APPEND_DATA and no general write right, the system puts each write at the file's
  // current end, even when others write to it too. FILE_SHARE_DELETE lets the file be renamed or
  // deleted while it is open here.
  HANDLE handle = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("CreateFileA " + file);
  std::string line(text);
  // The line end joins the text before writing, so that both go out in one append and no other
  // writer's text can come between them.
  line += "\r\n";
  DWORD written = 0;
  const bool wrote =
      WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
  // Read before CloseHandle, which may set an error of its own.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!wrote) throw std::system_error(static_cast<int>(error), std::system_category(), "WriteFile " + file);
}

// The one service of this process, as the system runs it.
struct Running {
  // Points at the argument of RunReceiverService, which has to live until the dispatcher returns.
  const ReceiverService* service = nullptr;
  SERVICE_STATUS_HANDLE status = nullptr;
  // Atomic because ServiceMain writes it on the service's thread and HandleControl reads it on the
  // dispatcher's.
  std::atomic<DWORD> servingThread = 0;
};
Running running;

void ReportState(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // While the service starts or stops it accepts no controls, so a stop cannot arrive before there
  // is a thread to post to.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode;
  // The hint is in milliseconds: the system may expect the next report within 10 seconds of a
  // pending one.
  status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 10000 : 0;
  SetServiceStatus(running.status, &status);
}

// Stop and shutdown end the serving thread's message loop. They are accepted only once the
// window exists, so that thread has a message queue to take the WM_QUIT.
DWORD WINAPI HandleControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return ERROR_CALL_NOT_IMPLEMENTED;
  // Reported before the WM_QUIT is posted: the other way round, ServiceMain could report
  // SERVICE_STOPPED first and this call would then set the state back to pending.
  ReportState(SERVICE_STOP_PENDING);
  PostThreadMessageA(running.servingThread, WM_QUIT, 0, 0);
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char**) {
  const ReceiverService& service = *running.service;
  const std::string name = ReceiverServiceName(service.className);
  running.status = RegisterServiceCtrlHandlerExA(name.c_str(), HandleControl, nullptr);
  // Without a status handle no state can be reported, so there is nothing left to do but return.
  if (running.status == nullptr) return;
  ReportState(SERVICE_START_PENDING);
  DWORD exitCode = NO_ERROR;
  try {
    const std::size_t folderEnd = service.file.find_last_of("\\/");
    // AppendLine creates a missing file but not its folders. A bare file name has no separator and
    // skips this.
    if (folderEnd != std::string::npos) CreateFolders(service.file.substr(0, folderEnd));
    ReceiverBinding binding = BindClass(service.className);
    // Stored before SERVICE_RUNNING is reported, because from that report on HandleControl may
    // post to this thread.
    running.servingThread = GetCurrentThreadId();
    ReportState(SERVICE_RUNNING);
    Serve(binding, [&](const CopyDataMessage& message) {
      // Caught for each text, so that a failed write does not leave Serve and end the service.
      try {
        AppendLine(service.file, TextOf(message));
      } catch (const std::exception& error) {
        ReportToEventLog(EVENTLOG_ERROR_TYPE, name + ": a text was lost: " + error.what());
      }
      return Reply{};
    });
  } catch (const ClassTaken& taken) {
    ReportToEventLog(EVENTLOG_ERROR_TYPE, name + ": " + taken.what());
    // The installing command gets this code back through SettledState and puts it in its own
    // error.
    exitCode = ERROR_ALREADY_EXISTS;
  } catch (const std::system_error& error) {
    // system_error is derived from std::exception, so it has to be caught first or its code would
    // be lost.
    ReportToEventLog(EVENTLOG_ERROR_TYPE, name + ": " + error.what());
    exitCode = static_cast<DWORD>(error.code().value());
  } catch (const std::exception& error) {
    ReportToEventLog(EVENTLOG_ERROR_TYPE, name + ": " + error.what());
    exitCode = ERROR_INVALID_FUNCTION;
  }
  // Comes last, when the binding is already destroyed: once SERVICE_STOPPED is reported, the
  // dispatcher can return and the process can end.
  ReportState(SERVICE_STOPPED, exitCode);
}

}  // namespace

bool HasReceiverServices() noexcept { return true; }

std::string ReceiverServiceName(const std::string& className) {
  // With the prefix of 15 characters the longest name has 115, below the 256 that Windows allows
  // for a service.
  const bool valid = !className.empty() && className.size() <= 100 &&
                     std::all_of(className.begin(), className.end(), IsServiceNameCharacter);
  if (!valid)
    throw std::invalid_argument("the class '" + className +
                                "' cannot name a service: use 1 to 100 letters, digits, '.', '_' or '-'");
  return "tevrak-receive-" + className;
}

std::string DefaultReceiverFile(const std::string& className) {
  // Called for its check alone: it throws on a class that could not stand as a file name in the
  // path below.
  ReceiverServiceName(className);
  char folder[MAX_PATH] = {};
  // This folder is common to all users, so the path does not depend on which account runs the
  // command.
  const HRESULT found = SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  if (FAILED(found))
    throw std::system_error(static_cast<int>(found), std::system_category(), "SHGetFolderPathA CommonAppData");
  return std::string(folder) + "\\Tevrak\\receive\\" + className + ".log";
}

void InstallReceiverService(const ReceiverService& service, const std::string& program) {
  const std::string name = ReceiverServiceName(service.className);
  // The default is settled at installation and written into the command line, so the service is
  // told its file outright.
  const std::string file = service.file.empty() ? DefaultReceiverFile(service.className) : service.file;
  // A quote would end the quoted argument early and split the rest of the command line.
  if (file.find('"') != std::string::npos) throw std::invalid_argument("a file name holds no '\"': " + file);
  // Gives, for example, "C:\My Tools\r.exe" service Log --file "D:\log.txt"; unquoted, the path
  // would be split at its space.
  const std::string command =
      Quoted(program.empty() ? ThisProgram() : program) + " service " + service.className + " --file " + Quoted(file);
  const std::string displayName = "Tevrak receiver of class " + service.className;

  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (manager.handle == nullptr) ThrowLastError("OpenSCManagerA");
  // No account: LocalSystem, the account of a Firebird service.
  ServiceHandle created(CreateServiceA(manager.handle, name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (created.handle == nullptr) {
    if (GetLastError() == ERROR_SERVICE_EXISTS)
      throw std::runtime_error("the service " + name + " is installed already: remove it first");
    ThrowLastError("CreateServiceA " + name);
  }
  // Not const, since SERVICE_DESCRIPTIONA takes a char*. A failure to set the description is
  // ignored: the service runs without one.
  std::string description = "Appends each text that SendData('" + service.className + "', ...) hands it to " + file;
  SERVICE_DESCRIPTIONA describe{description.data()};
  ChangeServiceConfig2A(created.handle, SERVICE_CONFIG_DESCRIPTION, &describe);

  // A service that cannot run is not left behind.
  DWORD exitCode = NO_ERROR;
  if (!StartWhenTheDatabaseIsFree(created.handle)) {
    // Saved before DeleteService, which can change the last error.
    const DWORD error = GetLastError();
    DeleteService(created.handle);
    throw std::system_error(static_cast<int>(error), std::system_category(), "StartServiceA " + name);
  }
  // A service still starting when the time runs out counts as failed too. Otherwise exitCode holds
  // what ServiceMain reported, such as ERROR_ALREADY_EXISTS for a taken class.
  if (SettledState(created.handle, exitCode) != SERVICE_RUNNING) {
    DeleteService(created.handle);
    throw std::system_error(static_cast<int>(exitCode), std::system_category(), name + " did not start");
  }
}

void RemoveReceiverService(const std::string& className) {
  const std::string name = ReceiverServiceName(className);
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.handle == nullptr) ThrowLastError("OpenSCManagerA");
  // Asks for just the rights used below: to stop the service, to query its state and to delete it.
  ServiceHandle service(OpenServiceA(manager.handle, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service.handle == nullptr) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
      throw std::runtime_error("no service " + name + " is installed");
    ThrowLastError("OpenServiceA " + name);
  }
  SERVICE_STATUS status{};
  DWORD exitCode = NO_ERROR;
  // A service that is not running can go straight to deletion. Other errors throw, for instance
  // when it is still starting and accepts no stop.
  if (!ControlService(service.handle, SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
    ThrowLastError("ControlService " + name);
  const bool stopped = SettledState(service.handle, exitCode) == SERVICE_STOPPED;
  // Done even when the stop took too long: the system marks the service and removes it once it has
  // stopped and its handles are closed. A service marked earlier is no error.
  if (!DeleteService(service.handle) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
    ThrowLastError("DeleteService " + name);
  if (!stopped) throw std::runtime_error(name + " did not stop in time; it goes once it stops");
}

bool ReceiverServiceInstalled(const std::string& className) {
  const std::string name = ReceiverServiceName(className);
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.handle == nullptr) ThrowLastError("OpenSCManagerA");
  ServiceHandle service(OpenServiceA(manager.handle, name.c_str(), SERVICE_QUERY_STATUS));
  return service.handle != nullptr;
}

void RunReceiverService(const ReceiverService& service) {
  // Not const, because the service table takes a char* to the name.
  std::string name = ReceiverServiceName(service.className);
  // Set before the dispatcher starts, as ServiceMain reads it in its first line.
  running.service = &service;
  SERVICE_TABLE_ENTRYA table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has reported SERVICE_STOPPED, which keeps `name`, `table` and
  // `service` alive for as long as ServiceMain needs them.
  if (!StartServiceCtrlDispatcherA(table)) {
    // This error means that the process was not started by the service control manager, as when
    // someone types the command in a console.
    if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
      throw std::runtime_error("'service' is the command the system runs for the installed service " + name +
                               "; to receive in this console, run tevrak-receive " + service.className);
    ThrowLastError("StartServiceCtrlDispatcherA");
  }
}

}  // namespace tevrak::platform
