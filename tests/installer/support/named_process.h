// A copy of the idle program running under a name of the test's choosing (such as
// "obs64.exe"), from its own folder; ended and removed when the object goes.

#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvtest {

#ifndef TALLYVANE_IDLE_PROGRAM
#error "TALLYVANE_IDLE_PROGRAM names the idle program"
#endif

inline std::filesystem::path idleProgram() {
  return std::filesystem::path(std::string("Z:") + TALLYVANE_IDLE_PROGRAM);
}

class NamedProcess {
 public:
  explicit NamedProcess(const std::wstring& name) {
    std::filesystem::copy_file(idleProgram(), folder_ / name);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
      return;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = L"\"" + (folder_ / name).native() + L"\"";
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    ::CloseHandle(writeEnd);
    // Blocks until the program runs (or ends, which breaks the pipe).
    char ready = 0;
    DWORD got = 0;
    running_ = process_ && ::ReadFile(readEnd, &ready, 1, &got, nullptr) && got == 1;
    ::CloseHandle(readEnd);
  }
  ~NamedProcess() {
    if (process_) {
      ::TerminateProcess(process_, 0);
      ::WaitForSingleObject(process_, INFINITE);
      ::CloseHandle(process_);
    }
  }
  NamedProcess(const NamedProcess&) = delete;
  NamedProcess& operator=(const NamedProcess&) = delete;

  bool running() const { return running_; }

 private:
  TempDir folder_;
  HANDLE process_ = nullptr;
  bool running_ = false;
};

}  // namespace tvtest
