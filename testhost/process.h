// A child process of the test: started with arguments, its standard output and error left to
// it or sent to files, waited for or killed.

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/utf16.h"
#ifdef _WIN32
#include "platform/win_owners.h"
#endif

namespace tvtest {

class ChildProcess {
 public:
  // Where the child's standard output and error go: each to a file created (or emptied) for
  // it, or, when its path is empty, where the test's own goes.
  struct Output {
    std::filesystem::path out;
    std::filesystem::path err;
  };

  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const Output& output = {}) {
#ifdef _WIN32
    std::wstring line = L"\"" + platform::toWide(program) + L"\"";
    for (const std::string& arg : args)
      line += L" \"" + platform::toWide(arg) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The files, closed again once the child holds its own copies.
    platform::Handle outFile, errFile;
    const bool redirected = !output.out.empty() || !output.err.empty();
    if (redirected) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      auto create = [&inherit](const std::filesystem::path& path) {
        return platform::Handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
      };
      if (!output.out.empty())
        outFile = create(output.out);
      if (!output.err.empty())
        errFile = create(output.err);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = output.out.empty() ? ::GetStdHandle(STD_OUTPUT_HANDLE) : outFile.get();
      startup.hStdError = output.err.empty() ? ::GetStdHandle(STD_ERROR_HANDLE) : errFile.get();
    }
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, redirected ? TRUE : FALSE, 0,
                         nullptr, nullptr, &startup, &info)) {
      platform::Handle thread(info.hThread);
      process_ = platform::Handle(info.hProcess);
    }
#else
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!output.out.empty())
      ::posix_spawn_file_actions_addopen(&actions, 1, output.out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!output.err.empty())
      ::posix_spawn_file_actions_addopen(&actions, 2, output.err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
#endif
  }
  ~ChildProcess() {
    if (running())
      kill();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const {
#ifdef _WIN32
    return static_cast<bool>(process_);
#else
    return pid_ > 0;
#endif
  }

  // Waits for the end and returns the exit code (-1 when it was killed or never started).
  int wait() {
    if (!running())
      return code_;
#ifdef _WIN32
    ::WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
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
    ::TerminateProcess(process_.get(), 137);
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
  platform::Handle process_;
#else
  pid_t pid_ = -1;
#endif
  bool done_ = false;
  int code_ = -1;
};

}  // namespace tvtest
