// SPDX-License-Identifier: MIT
// Programs the Windows tests start and watch: the folder of this test program, where the build
// puts every program and DLL, and a child with its standard output and error into a pipe.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace tevrak::test {

inline std::filesystem::path ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// A child still running when it goes out of scope (a test that failed before it ended) is ended,
// so that no test leaves a program behind.
struct Child {
  PROCESS_INFORMATION process{};
  HANDLE output = nullptr;  // the pipe's read end

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    End();
    if (output) CloseHandle(output);
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
  }
  void End() const {
    if (process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 10000);
    }
  }
  // What the child wrote until the pipe ends, which is when it and every holder of the write end
  // are gone.
  std::string ReadToEnd() const {
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(output, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    return text;
  }
};

// Starts `program` (a relative one from this program's folder) with `arguments`.
inline bool StartWithOutputPipe(const std::filesystem::path& program, const std::string& arguments, Child& child) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&child.output, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  const std::filesystem::path file = program.is_absolute() ? program : ProgramFolder() / program;
  std::string command = "\"" + file.string() + "\" " + arguments;
  const bool started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.process);
  CloseHandle(writeEnd);
  return started;
}

}  // namespace tevrak::test
