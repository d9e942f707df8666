// Runs a program to its end with its standard output and error captured, for tests of a
// command's contract: exit code, output lines, messages. The program is a ChildProcess
// (testhost/process.h) whose output goes to files.

#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testhost/process.h"

namespace tvtest {

struct CommandResult {
  int code = -1;    // the exit code; -1 when the program did not start or did not exit
  std::string out;  // standard output
  std::string err;  // standard error

  // Standard output split into lines, without line ends ("\n" or "\r\n").
  std::vector<std::string> outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

// Runs `program` with `args` (UTF-8), its output going to files in `scratch`.
inline CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& scratch) {
  const std::filesystem::path outPath = scratch / "command.out";
  const std::filesystem::path errPath = scratch / "command.err";
  CommandResult result;
  {
    ChildProcess child(program, args, {outPath, errPath});
    result.code = child.wait();
  }
  auto slurp = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  return result;
}

}  // namespace tvtest
