// tallyvane-restore [--check] <folder>
//
// Returns one OBS collection folder (a profile's basic/scenes) to the native widgets offline,
// as the installer's restore does for a profile, but without looking up the profile or OBS: all
// or nothing across the folder, a backup "<name>.tallyvane-{GUID}.bak" beside each changed file.
//
//   stdout  the path of each file restored (with --check: each file that would change), one a line
//   stderr  the failure's message, or what was wrong with the arguments and the usage
//   exit    0 done, or nothing to restore (with --check: nothing would change)
//           1 failure: every file as it was, no file of the run left behind
//           2 wrong arguments, or no such folder
//           3 with --check: at least one file would change (nothing is changed)

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "installer/restore/collection_restore.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kWouldChange = 3;

constexpr char kUsageText[] =
    "Использование: tallyvane-restore [--check] <папка>\n"
    "  <папка>  папка коллекций сцен OBS (obs-studio/basic/scenes)\n"
    "  --check  ничего не менять: показать коллекции, которые изменились бы\n";
constexpr char kWrongArguments[] = "Неверные аргументы.";
constexpr char kNoFolder[] = "Папка не найдена: ";

void printLine(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
}

int usage(const std::string& problem) {
  printLine(stderr, problem);
  std::fputs(kUsageText, stderr);
  return kUsage;
}

bool isOption(const fs::path& argument) {
  const auto& text = argument.native();
  return !text.empty() && text[0] == '-';
}

int run(const std::vector<fs::path>& arguments) {
  bool check = false;
  std::size_t at = 0;
  if (!arguments.empty() && arguments[0].native() == fs::path("--check").native()) {
    check = true;
    at = 1;
  }
  if (arguments.size() != at + 1 || arguments[at].empty() || isOption(arguments[at]))
    return usage(kWrongArguments);
  std::error_code error;
  if (!fs::is_directory(arguments[at], error))
    return usage(kNoFolder + actions::displayPath(arguments[at]));

  try {
    const fs::path folder = fs::absolute(arguments[at]);
    std::vector<actions::CollectionPlan> plans;
    actions::scanCollectionFolder(folder, false, plans);
    if (!check)
      actions::commitPlans(plans);
    for (const actions::CollectionPlan& plan : plans)
      printLine(stdout, actions::displayPath(plan.path));
    return check && !plans.empty() ? kWouldChange : kDone;
  } catch (const actions::Failure& failure) {
    printLine(stderr, failure.what());
  } catch (const std::exception&) {
    printLine(stderr, actions::text::kRestoreFailed);
  }
  return kFailed;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  std::vector<fs::path> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return run(arguments);
}
