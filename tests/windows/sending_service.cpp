// SPDX-License-Identifier: MIT
// tevrak_sending_service RESULTS MODULE SERVER_FOLDER CLASS TEXT [CLASS TEXT]...: a service, as a
// server started as a service is one, that loads the module as the server does (its ib_util.dll
// and gds32.dll from SERVER_FOLDER), calls SendData(CLASS, TEXT) for each pair and stops. RESULTS
// gets the name of the window station it ran in, then each SendData result, a line each.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

int argumentCount = 0;
char** arguments = nullptr;
SERVICE_STATUS_HANDLE status = nullptr;

void ReportState(DWORD state) {
  SERVICE_STATUS report{};
  report.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  report.dwCurrentState = state;
  SetServiceStatus(status, &report);
}

DWORD WINAPI HandleControl(DWORD, DWORD, void*, void*) { return NO_ERROR; }

std::string WindowStation() {
  char name[256] = {};
  GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, name, sizeof name - 1, nullptr);
  return name;
}

std::string SendAll() {
  std::string results = WindowStation() + "\n";
  SetDllDirectoryA(arguments[3]);
  HMODULE module = LoadLibraryA(arguments[2]);
  if (module == nullptr) return results + "cannot load the module: error " + std::to_string(GetLastError()) + "\n";
  const auto send = reinterpret_cast<std::int32_t (*)(const char*, const char*)>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "SendData")));
  for (int i = 4; send != nullptr && i + 1 < argumentCount; i += 2)
    results += std::to_string(send(arguments[i], arguments[i + 1])) + "\n";
  FreeLibrary(module);
  return results;
}

void WINAPI ServiceMain(DWORD, char**) {
  status = RegisterServiceCtrlHandlerExA("tevrak-test-sender", HandleControl, nullptr);
  ReportState(SERVICE_RUNNING);
  const std::string results = SendAll();
  HANDLE file = CreateFileA(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, results.data(), static_cast<DWORD>(results.size()), &written, nullptr);
  CloseHandle(file);
  ReportState(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  argumentCount = argc;
  arguments = argv;
  char name[] = "tevrak-test-sender";
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
