// The command tallyvane-restore [--check] <folder>: exit codes, output lines, backups, and every
// file as it was after a failure.

#include <gtest/gtest.h>

#include <functional>

#include "installer/restore/collection_file.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/collections.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using actions::displayPath;
using tvtest::FolderState;
using tvtest::folderState;
using tvtest::handmade;
using tvtest::nameOf;
using tvtest::runFiles;
using tvtest::TempDir;

#ifdef _WIN32
// The drive is put in front of the configured path, which therefore has to come without a drive
// letter of its own.
const std::string kCommand = std::string("Z:") + TALLYVANE_RESTORE_COMMAND;
#else
const std::string kCommand = TALLYVANE_RESTORE_COMMAND;
#endif

// The first line of the usage text. Tests compare standard error up to its end, so later lines may
// change freely.
constexpr char kUsageLine[] = "Использование: tallyvane-restore [--check] <папка>";

// What the folder must look like after the command has run, compared as a whole.
enum class Files {
  Restored,   // each listed file rewritten, its old bytes in its one backup; the rest as before
  Unchanged,  // every file as before, nothing added
};

// One run of the command in a fresh folder. The exit codes in use are 0 for done or nothing to do,
// 1 for a refused collection, 2 for wrong arguments or no such folder, and 3 when --check finds
// something to restore.
struct Case {
  const char* name;
  std::vector<const char*> fixtures;  // copied into the folder, by the same name
  std::vector<std::string> args;      // "<folder>" stands for the folder
  int code;
  // With --check these are the files that would be restored, so the list can be filled while files
  // is Unchanged.
  std::vector<std::string> out;  // names of the files listed on standard output, in order
  std::string err;               // standard error, "<folder>" standing for the folder
  Files files;
};

// "<folder>/" becomes the folder with its native separator, "<folder>" the folder itself.
std::string expand(const std::string& text, const fs::path& folder) {
  // The longer marker goes first, since the shorter one is its beginning. For a folder C:\\t,
  // "<folder>/missing" becomes C:\\t\\missing; in the other order the slash would stay and give
  // C:\\t/missing.
  std::string result = text;
  for (const auto& [marker, path] :
       {std::pair<std::string, fs::path>{"<folder>/", folder / ""}, {"<folder>", folder}}) {
    // Searches from the start after each replacement, so it ends only because the path put in does
    // not contain the marker itself.
    for (std::size_t at; (at = result.find(marker)) != std::string::npos;)
      result.replace(at, marker.size(), displayPath(path));
  }
  return result;
}

// Ends in a line break, so the comparison also proves that the usage line is complete and not just
// the start of a longer one.
std::string usageAfter(const std::string& line) {
  return line + "\n" + kUsageLine + "\n";
}

TEST(RestoreCommand, KeepsItsContract) {
  const std::string twoScenes = "two-scenes-and-group.json";
  const std::string created = "created-widgets.json";
  const std::string clean = "no-output.json";
  const std::string refused = "refused-deleted-widget.json";
  // The placeholder is expanded for each case, when the temporary folder is known; the file name
  // is added in the table.
  const std::string ambiguous = std::string(actions::text::kAmbiguous) + "<folder>/";
  // Expected names follow the order of the output, not of the copying: created-widgets.json is
  // listed before two-scenes-and-group.json although it is copied second. A refused collection
  // leaves the output empty, even beside one that could be restored.
  const std::vector<Case> cases = {
      {"restores",
       {"two-scenes-and-group.json", "created-widgets.json", "no-output.json"},
       {"<folder>"},
       0,
       {created, twoScenes},
       "",
       Files::Restored},
      {"nothing to restore", {"no-output.json"}, {"<folder>"}, 0, {}, "", Files::Unchanged},
      {"an empty folder", {}, {"<folder>"}, 0, {}, "", Files::Unchanged},
      {"check finds files to restore",
       {"two-scenes-and-group.json", "no-output.json"},
       {"--check", "<folder>"},
       3,
       {twoScenes},
       "",
       Files::Unchanged},
      {"check finds nothing",
       {"no-output.json"},
       {"--check", "<folder>"},
       0,
       {},
       "",
       Files::Unchanged},
      {"an ambiguous collection",
       {"two-scenes-and-group.json", "refused-deleted-widget.json"},
       {"<folder>"},
       1,
       {},
       ambiguous + refused + "\n",
       Files::Unchanged},
      {"check meets an ambiguous collection",
       {"refused-same-name.json", "two-scenes-and-group.json"},
       {"--check", "<folder>"},
       1,
       {},
       ambiguous + "refused-same-name.json\n",
       Files::Unchanged},
      {"a missing folder",
       {},
       {"<folder>/missing"},
       2,
       {},
       usageAfter("Папка не найдена: <folder>/missing"),
       Files::Unchanged},
      {"a file for a folder",
       {"no-output.json"},
       {"<folder>/no-output.json"},
       2,
       {},
       usageAfter("Папка не найдена: <folder>/no-output.json"),
       Files::Unchanged},
      {"no arguments", {}, {}, 2, {}, usageAfter("Неверные аргументы."), Files::Unchanged},
      {"only --check", {}, {"--check"}, 2, {}, usageAfter("Неверные аргументы."), Files::Unchanged},
      {"two folders",
       {},
       {"<folder>", "<folder>"},
       2,
       {},
       usageAfter("Неверные аргументы."),
       Files::Unchanged},
      {"an unknown option",
       {"two-scenes-and-group.json"},
       {"--force", "<folder>"},
       2,
       {},
       usageAfter("Неверные аргументы."),
       Files::Unchanged},
      {"--check after the folder",
       {"two-scenes-and-group.json"},
       {"<folder>", "--check"},
       2,
       {},
       usageAfter("Неверные аргументы."),
       Files::Unchanged},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept apart from dir, so that nothing the run leaves there can show up in the comparison of
    // the folder.
    TempDir scratch;
    TempDir dir;
    for (const char* fixture : c.fixtures)
      fs::copy_file(handmade(fixture), dir / fixture);
    // Taken after the fixtures are copied and before the command runs; both the expected texts and
    // the backups are derived from it.
    const FolderState before = folderState(dir.path());
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
      args.push_back(expand(arg, dir.path()));

    const tvtest::CommandResult result = tvtest::runCommand(kCommand, args, scratch.path());
    EXPECT_EQ(result.code, c.code);
    std::vector<std::string> expectedOut;
    for (const std::string& name : c.out)
      expectedOut.push_back(displayPath(dir / name));
    EXPECT_EQ(result.outLines(), expectedOut);
    std::string err = result.err;
    // Standard error may have Windows line ends, while the expected text has plain ones.
    for (std::size_t at; (at = err.find("\r\n")) != std::string::npos;)
      err.replace(at, 2, "\n");
    if (c.code == 2)  // the usage goes on after its first line
      EXPECT_EQ(err.substr(0, expand(c.err, dir.path()).size()), expand(c.err, dir.path()));
    else
      EXPECT_EQ(err, expand(c.err, dir.path()));

    FolderState expected = before;
    if (c.files == Files::Restored) {
      for (const std::string& name : c.out) {
        expected[name] = tvtest::restoredText(before.at(name));
        const std::vector<std::string> made = runFiles(dir.path());
        const auto backup = std::find_if(made.begin(), made.end(), [&](const std::string& file) {
          // The name is followed by 53 characters: 12 for ".tallyvane-{", 4 for ".bak" and 37
          // between them, which fits a GUID of 36 and its closing brace. For
          // two-scenes-and-group.json, 25 long, that makes 78.
          return file.rfind(name + ".tallyvane-{", 0) == 0 && file.size() == name.size() + 53;
        });
        // Fatal because the iterator is dereferenced next.
        ASSERT_NE(backup, made.end()) << name;
        EXPECT_EQ(backup->substr(backup->size() - 4), ".bak");
        expected[*backup] = before.at(name);
      }
    }
    // A second backup of the same file, or one for a file not listed, is missing from expected and
    // fails here.
    EXPECT_EQ(folderState(dir.path()), expected);
  }
}

// A second run over a restored folder has nothing left to do.
TEST(RestoreCommand, RunsAgainWithNothingToDo) {
  TempDir scratch;
  TempDir dir;
  // A name outside ASCII also checks that the command handles such a file.
  fs::copy_file(handmade("two-scenes-and-group.json"), dir / u8"Стрим.json");
  ASSERT_EQ(tvtest::runCommand(kCommand, {displayPath(dir.path())}, scratch.path()).code, 0);
  const FolderState restored = folderState(dir.path());
  // The collection and its one backup.
  EXPECT_EQ(restored.size(), 2u);
  const auto check =
      tvtest::runCommand(kCommand, {"--check", displayPath(dir.path())}, scratch.path());
  // 0 and not 3, although the backup still holds the unrestored bytes: backups do not count as
  // collections to restore.
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.out, "");
  const auto again = tvtest::runCommand(kCommand, {displayPath(dir.path())}, scratch.path());
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "");
  // The second run neither rewrote the collection nor added another backup.
  EXPECT_EQ(folderState(dir.path()), restored);
}

}  // namespace
