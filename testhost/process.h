// A child process of the test: started with arguments, waited for or killed.

#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/utf16.h"

namespace tvtest {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
    std::wstring line = L"\"" + platform::toWide(program) + L"\"";
    for (const std::string& arg : args)
      line += L" \"" + platform::toWide(arg) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
#else
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
#endif
  }
  ~ChildProcess() {
    if (running())
      kill();
#ifdef _WIN32
    if (process_)
      ::CloseHandle(process_);
#endif
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const {
#ifdef _WIN32
    return process_ != nullptr;
#else
    return pid_ > 0;
#endif
  }

  // Waits for the end and returns the exit code (-1 when it was killed or never started).
  int wait() {
    if (!running())
      return code_;
#ifdef _WIN32
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    code_ = static_cast<int>(code);
#else
    int status = 0;
    ::waitpid(pid_, &status, 0);
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    done_ = true;
    return code_;
  }

  // Ends the process at once, as a crash would, and reaps it.
  void kill() {
    if (!running())
      return;
#ifdef _WIN32
    ::TerminateProcess(process_, 137);
#else
    ::kill(pid_, SIGKILL);
#endif
    wait();
    code_ = -1;
  }

 private:
  bool running() const {
    return started() && !done_;
  }
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
  bool done_ = false;
  int code_ = -1;
};

}  // namespace tvtest
