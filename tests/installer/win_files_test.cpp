// Folder chains held open while the work goes on below them, and files opened so that nobody
// writes them while they are read.

#include "installer/actions/win_files.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <filesystem>

#include "installer/restore/messages.h"
#include "tests/installer/support/collections.h"
#include "tests/installer/support/wide_failure.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::expectWideFailure;
using tvtest::TempDir;
using tvtest::writeFile;

// Gives the number of handles expected for a chain: C:\a\b counts 3, the root and two folders. A
// trailing separator yields an empty part, which is not counted.
std::size_t components(const fs::path& path) {
  std::size_t count = 1;  // the root
  for (const fs::path& part : path.relative_path())
    count += part.empty() ? 0 : 1;
  return count;
}

// Wine's ntdll.dll exports this function and the one of Windows does not. The module is loaded in
// every process, so its handle needs no LoadLibrary.
bool underWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(OpenDirectoryChain, HoldsEveryFolderWhileFilesBelowChange) {
  TempDir dir;
  const fs::path folder = dir / u8"Профиль" / "scenes";
  fs::create_directories(folder);
  // Declared after `dir`, so it is destroyed first and the folders are let go before `dir` ends.
  HeldFolders held;
  ASSERT_TRUE(openDirectoryChain(folder, held));
  // One handle for each folder from the root down to `scenes`, not just for the last one.
  EXPECT_EQ(held.size(), components(folder));
  for (const Handle& handle : held)
    EXPECT_TRUE(handle);

  // Below the chain, files come and go and replace each other.
  writeFile(folder / "a.json", "a");
  writeFile(folder / "b.tmp", "b");
  // Replacing and deleting both need changes to the entries of the held folder, so holding it must
  // not lock its contents. After the move a.json is the former b.tmp, and the delete below finds
  // it under that name.
  EXPECT_TRUE(::MoveFileExW((folder / "b.tmp").c_str(), (folder / "a.json").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(::DeleteFileW((folder / "a.json").c_str()));
}

// Wine keeps no sharing modes for folders, so there a held folder can still be moved: the test
// runs on Windows only.
TEST(OpenDirectoryChain, NoFolderOfTheChainCanBeMovedOrRemovedWhileHeld) {
  if (underWine())
    GTEST_SKIP() << "Wine does not apply sharing modes to folders";
  TempDir dir;
  const fs::path folder = dir / u8"Профиль" / "scenes";
  fs::create_directories(folder);
  HeldFolders held;
  ASSERT_TRUE(openDirectoryChain(folder, held));
  EXPECT_FALSE(::MoveFileExW(folder.c_str(), (dir / "moved").c_str(), 0));
  // Moving the parent would carry `scenes` away with it, so holding the last folder alone would
  // not be enough to fix the path.
  EXPECT_FALSE(::MoveFileExW((dir / u8"Профиль").c_str(), (dir / "moved").c_str(), 0));
  // The folder is empty, so it is the open handle that makes the removal fail, not any contents.
  EXPECT_FALSE(::RemoveDirectoryW(folder.c_str()));
  // Closing the handles makes the same move succeed, which shows that they were what refused it
  // above.
  held.clear();
  EXPECT_TRUE(::MoveFileExW(folder.c_str(), (dir / "moved").c_str(), 0));
}

TEST(OpenDirectoryChain, AMissingFolderAnywhereInTheChainIsNoFailure) {
  TempDir dir;
  HeldFolders held;
  // Here the chain breaks before its last folder, in the next call at the last one. Both answer
  // false instead of throwing a Failure.
  EXPECT_FALSE(openDirectoryChain(dir / "missing" / "scenes", held));
  EXPECT_FALSE(openDirectoryChain(dir / "missing", held));
}

TEST(OpenDirectoryChain, RefusesPathsThatAreNotAbsoluteOrNotPlain) {
  TempDir dir;
  writeFile(dir / "file", "");
  // `named` is the path expected after the text in the message; left empty, the message is the
  // text alone.
  struct Case {
    fs::path path;
    const char* text;
    fs::path named;
  };
  // The first three lack a drive, a root or both: even C:obs-studio depends on the drive's current
  // folder. For `file` followed by `x` the message names `file`, the part that is not a folder,
  // and not the whole path.
  const Case cases[] = {
      {L"obs-studio\\basic", text::kNotAbsolute, {}},
      {L"\\obs-studio\\basic", text::kNotAbsolute, {}},
      {L"C:obs-studio", text::kNotAbsolute, {}},
      {dir / ".." / "x", text::kInvalidPath, {}},
      {dir / "." / "x", text::kInvalidPath, {}},
      {dir / "file" / "x", text::kNotPlainFolder, dir / "file"},
      {dir / "file", text::kNotPlainFolder, dir / "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tvtest::utf8(c.path.native()));
    HeldFolders held;
    expectWideFailure([&] { openDirectoryChain(c.path, held); }, c.text, c.named);
  }
}

// A junction in the chain: Wine 8 cannot make one (FSCTL_SET_REPARSE_POINT fails), so there the
// test does not run; on Windows it does.
TEST(OpenDirectoryChain, RefusesAJunction) {
  TempDir dir;
  fs::create_directories(dir / "target" / "scenes");
  fs::create_directory(dir / "junction");
  // A junction stores its target in the NT form of the path, with this prefix before the drive
  // letter.
  const std::wstring substitute = L"\\??\\" + (dir / "target").native();
  // Follows the layout of a mount point's reparse data: an 8-byte header (tag, data length,
  // reserved), four 2-byte offsets and lengths, then the names. Zero initialisation leaves the
  // substitute name at offset 0, the print name empty and both names ended by a NUL.
  struct {
    DWORD tag;
    WORD dataLength, reserved, substituteOffset, substituteLength, printOffset, printLength;
    wchar_t buffer[1024];
  } point{};
  point.tag = IO_REPARSE_TAG_MOUNT_POINT;
  point.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  point.printOffset = static_cast<WORD>(point.substituteLength + sizeof(wchar_t));
  substitute.copy(point.buffer, substitute.size());
  // All lengths are in bytes. For a substitute of 20 characters, substituteLength is 40,
  // printOffset 42 (after the NUL) and dataLength 8 + 42 + 2 = 52, where 8 covers the four offset
  // and length fields. The call below passes 8 more for the header, 60 in all.
  point.dataLength = static_cast<WORD>(8 + point.printOffset + sizeof(wchar_t));
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
  const Handle folder(
      ::CreateFileW((dir / "junction").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD returned = 0;
  if (!folder || !::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &point,
                                    8 + point.dataLength, nullptr, 0, &returned, nullptr))
    GTEST_SKIP() << "this system cannot make a junction (Wine)";
  HeldFolders held;
  // The failure names the junction itself, neither its target nor the `scenes` folder below it,
  // although that folder exists through the junction.
  expectWideFailure([&] { openDirectoryChain(dir / "junction" / "scenes", held); },
                    text::kNotPlainFolder, dir / "junction");
}

TEST(OpenExistingFile, OpensAPlainFileForReadingOnlyWithOthersReadingToo) {
  TempDir dir;
  writeFile(dir / "tallyvane.dll", "abc");
  const Handle file = openExistingFile(dir / "tallyvane.dll", false);
  ASSERT_TRUE(file);
  // One byte more than the file holds, so a count of 3 shows that the read reached the end.
  char bytes[4] = {};
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(file.get(), bytes, 4, &got, nullptr));
  EXPECT_EQ(std::string(bytes, got), "abc");
  // Others may read it too, but not write it.
  EXPECT_TRUE(openExistingFile(dir / "tallyvane.dll", false));
  // This open shares both reading and writing, so the refusal comes from `file`, still open, which
  // does not share writing.
  const Handle writer(::CreateFileW((dir / "tallyvane.dll").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  EXPECT_FALSE(writer);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(OpenExistingFile, AMissingFileIsNoHandleOnlyWhenAllowed) {
  TempDir dir;
  // A missing file and, in the next line, a missing folder above it both count as missing.
  EXPECT_FALSE(openExistingFile(dir / "tallyvane.dll", true));
  EXPECT_FALSE(openExistingFile(dir / "missing" / "tallyvane.dll", true));
  // When the file must exist, its absence gives the same text as a file in use.
  expectWideFailure([&] { openExistingFile(dir / "tallyvane.dll", false); }, text::kFileBusy,
                    dir / "tallyvane.dll");
}

TEST(OpenExistingFile, RefusesAFileInUseForWritingOrWithASecondLink) {
  TempDir dir;
  writeFile(dir / "written.dll", "abc");
  writeFile(dir / "linked.dll", "abc");
  // Both names now lead to one file, whose contents could be changed through second.dll while
  // linked.dll is being read.
  ASSERT_TRUE(
      ::CreateHardLinkW((dir / "second.dll").c_str(), (dir / "linked.dll").c_str(), nullptr));
  fs::create_directory(dir / "folder.dll");
  // Stays open through the loop below. It shares reading and writing itself, so the refusal comes
  // from openExistingFile not accepting a writer beside it.
  const Handle writer(::CreateFileW((dir / "written.dll").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  ASSERT_TRUE(writer);
  const std::pair<fs::path, const char*> cases[] = {
      {dir / "written.dll", text::kFileBusy},
      {dir / "linked.dll", text::kNotPlainFile},
      {dir / "folder.dll", text::kFileBusy},  // a folder does not open as a file
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(tvtest::utf8(path.native()));
    // Missing files are allowed here, yet all three cases must fail: the permission covers absence
    // and no other reason.
    expectWideFailure([&] { openExistingFile(path, true); }, text, path);
  }
}

}  // namespace
}  // namespace actions
