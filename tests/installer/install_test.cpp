// The package and the installer program for real, under Wine: Windows Installer installs,
// upgrades and removes Tallyvane on this prefix, the custom actions run inside those
// transactions, and Tallyvane-Setup-x64.exe is run as a user runs it, its message boxes read and
// answered from outside.

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <msi.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/setup/product_code.h"
#include "platform/utf16.h"
#include "tests/installer/support/collections.h"
#include "tests/installer/support/file_security.h"
#include "tests/installer/support/named_process.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kOlderCode[] = TALLYVANE_OLDER_PRODUCT_CODE;
const wchar_t kNewerCode[] = TALLYVANE_NEWER_PRODUCT_CODE;

fs::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &path);
  fs::path result = path ? path : L"";
  CoTaskMemFree(path);
  return result;
}

fs::path pluginFolder() {
  return knownFolder(FOLDERID_ProgramData) / L"obs-studio" / L"plugins" / L"tallyvane";
}

fs::path collectionFolder() {
  return knownFolder(FOLDERID_RoamingAppData) / L"obs-studio" / L"basic" / L"scenes";
}

std::wstring registeredSha256() {
  wchar_t value[128] = {};
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvellan\\Tallyvane", L"PayloadSHA256",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
  return status == ERROR_SUCCESS ? value : L"";
}

// The file's SHA-256 as 64 lowercase hexadecimal digits.
std::wstring sha256Of(const fs::path& path) {
  const std::string data = tvtest::readFile(path);
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  unsigned char digest[32] = {};
  BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
             static_cast<ULONG>(data.size()), digest, sizeof digest);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  std::wstring text;
  for (unsigned char byte : digest) {
    wchar_t pair[3];
    swprintf(pair, 3, L"%02x", byte);
    text += pair;
  }
  return text;
}

bool installed(const wchar_t* productCode) {
  return MsiQueryProductStateW(productCode) == INSTALLSTATE_DEFAULT;
}

// Runs `commandLine` and returns its exit code (the whole code, not cut to a byte).
DWORD run(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return 0xFFFFFFFF;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 0xFFFFFFFE);  // hung: fail the test, not the run
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

DWORD msiexec(const std::wstring& arguments) {
  return run(L"msiexec " + arguments);
}

std::wstring quoted(const fs::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

// The plugin's own folders, from the outside in, and the two module copies.
std::array<fs::path, 3> ownFolders() {
  return {pluginFolder(), pluginFolder() / L"bin", pluginFolder() / L"bin" / L"64bit"};
}
std::array<fs::path, 2> moduleCopies() {
  return {pluginFolder() / L"tallyvane.dll", pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll"};
}

// How a locked folder and a locked module file read back. Windows keeps the package's lock;
// Wine keeps no descriptor and draws one from the Unix mode: the lock, which grants Everyone
// nothing, reads as the Wine user and SYSTEM alone, while a folder or file made without it also
// lets Everyone read (0x1200a9).
std::wstring lockedFolder() {
  if (!tvtest::underWine())
    return L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const std::wstring user = tvtest::processUserSid();
  return L"O:" + user + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")";
}
std::wstring lockedFile() {
  if (!tvtest::underWine())
    return L"O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
  const std::wstring user = tvtest::processUserSid();
  return L"O:" + user + L"D:(A;;FA;;;SY)(A;;FA;;;" + user + L")";
}

void expectLocked() {
  for (const fs::path& folder : ownFolders())
    EXPECT_EQ(platform::fromWide(tvtest::sddlOf(folder)), platform::fromWide(lockedFolder()))
        << platform::fromWide(folder.native());
  for (const fs::path& module : moduleCopies())
    EXPECT_EQ(platform::fromWide(tvtest::sddlOf(module)), platform::fromWide(lockedFile()))
        << platform::fromWide(module.native());
}

// Windows Installer run in this process on `package` without a user interface: its result, the
// error messages it sent, and `atStart` called with each action's name as it starts.
struct InstallHere {
  std::function<void(const std::wstring& action)> atStart;
  std::vector<std::wstring> errors;

  UINT run(const fs::path& package) {
    ::MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const INSTALLUI_HANDLERW previous = ::MsiSetExternalUIW(
        &InstallHere::handler, INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_ERROR, this);
    const UINT result = ::MsiInstallProductW(package.c_str(), L"");
    ::MsiSetExternalUIW(previous, 0, nullptr);
    return result;
  }

 private:
  // An action start reads "Action <time>: <name>. <description>".
  static int WINAPI handler(LPVOID context, UINT type, LPCWSTR message) {
    auto* self = static_cast<InstallHere*>(context);
    const std::wstring text = message ? message : L"";
    switch (type & 0xff000000u) {
      case INSTALLMESSAGE_ERROR:
        self->errors.push_back(text);
        return IDOK;
      case INSTALLMESSAGE_ACTIONSTART: {
        const std::size_t time = text.find(L": ");
        const std::size_t end = text.find(L'.', time == std::wstring::npos ? 0 : time + 2);
        if (time != std::wstring::npos && end != std::wstring::npos && self->atStart)
          self->atStart(text.substr(time + 2, end - time - 2));
        return 0;
      }
      default:
        return 0;
    }
  }
};

// Message boxes of other processes (the installer program's, and Windows Installer's own in
// its basic interface), read and answered from another thread as they appear. The program's
// boxes take the planned answers in order; any other box is confirmed.
class SetupBoxes {
 public:
  struct Box {
    std::wstring title, text;
  };

  explicit SetupBoxes(std::vector<int> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { watch(); });
  }
  ~SetupBoxes() { finish(); }
  // The texts of the installer program's boxes, in order.
  std::vector<std::wstring> texts() { return programTexts(all()); }
  static std::vector<std::wstring> programTexts(const std::vector<Box>& boxes) {
    std::vector<std::wstring> texts;
    for (const Box& box : boxes)
      if (box.title == L"Tallyvane 0.4.0")
        texts.push_back(box.text);
    return texts;
  }
  std::vector<Box> all() {
    finish();
    return boxes_;
  }

 private:
  void finish() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  static BOOL CALLBACK collect(HWND window, LPARAM param) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
        process != GetCurrentProcessId())
      reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
  }
  void watch() {
    while (!stop_) {
      std::vector<HWND> open;
      EnumWindows(collect, reinterpret_cast<LPARAM>(&open));
      for (HWND window : open) {
        if (std::find(seen_.begin(), seen_.end(), window) != seen_.end())
          continue;
        seen_.push_back(window);
        Box box;
        wchar_t text[2048] = {};
        GetWindowTextW(window, text, 2048);
        box.title = text;
        text[0] = 0;
        GetWindowTextW(GetDlgItem(window, 0xFFFF), text, 2048);
        box.text = text;
        int answer = IDOK;
        if (box.title == L"Tallyvane 0.4.0") {
          if (planned_ < answers_.size())
            answer = answers_[planned_];
          ++planned_;
        } else if (GetDlgItem(window, IDOK) == nullptr) {
          answer = GetDlgItem(window, IDYES) ? IDYES : IDCANCEL;
        }
        boxes_.push_back(box);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
      }
      Sleep(50);
    }
  }

  std::vector<int> answers_;
  std::size_t planned_ = 0;
  std::vector<Box> boxes_;
  std::vector<HWND> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class InstallTest : public testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }

  // Nothing of Tallyvane on the machine: every version removed, no profile collections.
  static void clean() {
    for (const wchar_t* code : {TALLYVANE_PRODUCT_CODE, kOlderCode, kNewerCode}) {
      if (MsiQueryProductStateW(code) != INSTALLSTATE_UNKNOWN)
        msiexec(std::wstring(L"/x ") + code + L" /qn");
    }
    std::error_code ignored;
    fs::remove_all(collectionFolder(), ignored);
    fs::remove_all(pluginFolder(), ignored);
  }

  // A connected collection in the user's profile; returns its path.
  static fs::path connectedCollection() {
    fs::create_directories(collectionFolder());
    const fs::path file = collectionFolder() / L"Стрим.json";
    fs::copy_file(tvtest::collectionFixtures() / "connected.json", file,
                  fs::copy_options::overwrite_existing);
    return file;
  }

  static std::vector<fs::path> backupsOf(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.rfind(file.filename().wstring() + L".tallyvane-", 0) == 0)
        found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(InstallTest, InstallPutsBothModuleCopiesAndTheChecksumAndUninstallRestoresTheProfile) {
  const fs::path collection = connectedCollection();
  const std::string connected = tvtest::readFile(collection);
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_PACKAGE) + L" /qn"), 0u);

  const std::string module = tvtest::readFile(TALLYVANE_MODULE);
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"tallyvane.dll") == module);
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll") == module);
  EXPECT_EQ(registeredSha256(), sha256Of(TALLYVANE_MODULE));
  EXPECT_TRUE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_TRUE(tvtest::readFile(collection) == connected);  // installing touches no collection

  ASSERT_EQ(msiexec(std::wstring(L"/x ") + TALLYVANE_PRODUCT_CODE + L" /qn"), 0u);
  EXPECT_FALSE(fs::exists(pluginFolder() / L"tallyvane.dll"));
  EXPECT_FALSE(fs::exists(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll"));
  EXPECT_EQ(registeredSha256(), L"");
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
  // The profile's collection came back to its widgets, with the old bytes beside it.
  const std::string restored = tvtest::readFile(collection);
  EXPECT_EQ(restored.find("tallyvane_output"), std::string::npos);
  const auto backups = backupsOf(collection);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(tvtest::readFile(backups[0]) == connected);
}

TEST_F(InstallTest, AFreshInstallEndsWithThePluginFoldersAndTheModuleLocked) {
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_PACKAGE) + L" /qn"), 0u);
  expectLocked();
  // OBS's own folders are as anyone makes them: every user may read them.
  EXPECT_NE(tvtest::sddlOf(pluginFolder().parent_path()), lockedFolder());
}

// Someone else's plugin folder, there before the install or made while it runs, right after
// the deferred check: the install stops, everything is rolled back, and nothing of ours stays in
// it. (The script runs when InstallFinalize starts; its first action that starts after the
// deferred check is where the folder appears.)
TEST_F(InstallTest, APluginFolderOfAnotherAccountStopsTheInstallWithNothingOfOursInIt) {
  if (!tvtest::underWine())
    GTEST_SKIP() << "stages another account's folder with Wine's Unix owners";
  const std::wstring refused =
      platform::toWide("Папку могут изменить обычные пользователи. Исправьте её владельца и "
                       "права доступа и повторите: ") +
      pluginFolder().native();
  const auto makeForeignFolder = [] {
    fs::create_directories(pluginFolder());
    ASSERT_TRUE(tvtest::giveToAnotherAccount(pluginFolder()));
    ASSERT_EQ(tvtest::sddlOf(pluginFolder()).rfind(L"O:AN", 0), 0u);
  };
  for (const bool beforeInstall : {true, false}) {
    SCOPED_TRACE(beforeInstall ? "made before the install" : "made after the deferred check");
    clean();
    InstallHere install;
    if (beforeInstall)
      makeForeignFolder();
    bool running = false, checked = false, made = beforeInstall;
    install.atStart = [&](const std::wstring& action) {
      if (made)
        return;
      if (checked) {
        made = true;
        makeForeignFolder();
      }
      running = running || action == L"InstallFinalize";
      checked = running && action == L"TVCheckInstallAgain";
    };
    EXPECT_EQ(install.run(TALLYVANE_PACKAGE), 1603u);
    EXPECT_TRUE(made);
    ASSERT_FALSE(install.errors.empty());
    EXPECT_EQ(platform::fromWide(install.errors.back()), platform::fromWide(refused));
    EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
    EXPECT_EQ(registeredSha256(), L"");
    // The folder as its owner made it, nothing of the package's in it. (Wine rolls a failed
    // script back by running the removal's actions too, whose RemoveFolders takes the empty
    // folder away; Windows undoes only what the script did, which left it alone.)
    if (!beforeInstall && !fs::exists(pluginFolder()))
      continue;
    EXPECT_EQ(tvtest::sddlOf(pluginFolder()).rfind(L"O:AN", 0), 0u);
    std::vector<std::string> inside;
    for (const auto& entry : fs::recursive_directory_iterator(pluginFolder()))
      inside.push_back(platform::fromWide(entry.path().native()));
    EXPECT_EQ(inside, std::vector<std::string>());
  }
}

// An upgrade over an earlier build, whose folders and module Windows Installer made without
// any lock: they end locked.
TEST_F(InstallTest, AnUpgradeOverAnEarlierBuildsUnlockedFoldersEndsWithThemLocked) {
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_OLDER_PACKAGE) + L" /qn"), 0u);
  for (const fs::path& folder : ownFolders())
    ASSERT_NE(tvtest::sddlOf(folder), lockedFolder()) << platform::fromWide(folder.native());
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_PACKAGE) + L" /qn"), 0u);
  EXPECT_FALSE(installed(kOlderCode));
  EXPECT_TRUE(installed(TALLYVANE_PRODUCT_CODE));
  expectLocked();
}

// A reinstall over folders and a module left unlocked (as an earlier build of this product left
// them): they end locked.
TEST_F(InstallTest, AReinstallOverFoldersLeftUnlockedEndsWithThemLocked) {
  ASSERT_EQ(run(quoted(TALLYVANE_SETUP) + L" /quiet"), 0u);
  // Everyone may read them, as Windows Installer leaves what it makes without a lock.
  for (const fs::path& path : {ownFolders()[0], ownFolders()[1], ownFolders()[2],
                               moduleCopies()[0], moduleCopies()[1]}) {
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        fs::is_directory(path) ? L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)"
                               : L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)",
        SDDL_REVISION_1, &open, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(open, &present, &dacl, &defaulted);
    EXPECT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
              0u);
    LocalFree(open);
    ASSERT_NE(tvtest::sddlOf(path), fs::is_directory(path) ? lockedFolder() : lockedFile());
  }
  EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + L" /S"), 0u);
  EXPECT_TRUE(installed(TALLYVANE_PRODUCT_CODE));
  expectLocked();
}

TEST_F(InstallTest, AnOlderVersionIsReplacedByTheNewOne) {
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_OLDER_PACKAGE) + L" /qn"), 0u);
  ASSERT_TRUE(installed(kOlderCode));
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_PACKAGE) + L" /qn"), 0u);
  EXPECT_FALSE(installed(kOlderCode));
  EXPECT_TRUE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"tallyvane.dll") ==
              tvtest::readFile(TALLYVANE_MODULE));
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll") ==
              tvtest::readFile(TALLYVANE_MODULE));
  EXPECT_EQ(registeredSha256(), sha256Of(TALLYVANE_MODULE));
}

// Windows removes the older product inside the upgrade with UPGRADINGPRODUCTCODE set (Wine's
// RemoveExistingProducts starts a plain removal instead, so the removal is run here as Windows
// runs it): the connections stay. A removal of its own returns them.
TEST_F(InstallTest, ARemovalForAnUpgradeKeepsTheConnectionsAndAPlainOneReturnsThem) {
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_OLDER_PACKAGE) + L" /qn"), 0u);
  const fs::path collection = connectedCollection();
  const std::string connected = tvtest::readFile(collection);
  ASSERT_EQ(msiexec(std::wstring(L"/x ") + kOlderCode + L" UPGRADINGPRODUCTCODE=" +
                    TALLYVANE_PRODUCT_CODE + L" /qn"),
            0u);
  EXPECT_FALSE(installed(kOlderCode));
  EXPECT_TRUE(tvtest::readFile(collection) == connected);
  EXPECT_TRUE(backupsOf(collection).empty());

  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_OLDER_PACKAGE) + L" /qn"), 0u);
  ASSERT_EQ(msiexec(std::wstring(L"/x ") + kOlderCode + L" /qn"), 0u);
  EXPECT_TRUE(tvtest::readFile(collection).find("tallyvane_output") == std::string::npos);
  EXPECT_EQ(backupsOf(collection).size(), 1u);
}

TEST_F(InstallTest, ANewerVersionStopsTheInstallWithItsMessage) {
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_NEWER_PACKAGE) + L" /qn"), 0u);
  SetupBoxes boxes({IDYES});
  const DWORD code = run(quoted(TALLYVANE_SETUP));
  EXPECT_EQ(code, 1603u);
  // The launch condition's text reaches the user: Windows hands it to the program, which shows
  // it with the code; Wine's Windows Installer shows it in a box of its own instead, and the
  // program then reports the code with its general text.
  const std::wstring message = platform::toWide("Уже установлена более новая версия Tallyvane.");
  const std::wstring code1603 = L"\n" + platform::toWide("Код Windows Installer: 1603");
  const auto all = boxes.all();
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const SetupBoxes::Box& box) {
    return box.text == message || box.text == message + code1603;
  }));
  const auto texts = SetupBoxes::programTexts(all);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].size() > code1603.size() &&
              texts[1].compare(texts[1].size() - code1603.size(), code1603.size(), code1603) == 0);
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_TRUE(installed(kNewerCode));
}

TEST_F(InstallTest, ARunningOBSRollsTheInstallBackAndTheProgramShowsWhy) {
  const tvtest::NamedProcess obs(L"obs64.exe");
  ASSERT_TRUE(obs.running());
  SetupBoxes boxes({IDYES});
  const DWORD code = run(quoted(TALLYVANE_SETUP));
  const auto texts = boxes.texts();
  EXPECT_EQ(code, 1603u);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            platform::toWide("Закройте OBS Studio. Tallyvane установит очередь алертов для всех "
                             "пользователей этого компьютера.\n\nПри обновлении сохранятся "
                             "подключения и настройки. Продолжить?"));
  EXPECT_EQ(texts[1], platform::toWide(
                          "Закройте OBS Studio во всех сеансах Windows и повторите.\nКод Windows "
                          "Installer: 1603"));
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_FALSE(fs::exists(pluginFolder() / L"tallyvane.dll"));
  EXPECT_EQ(registeredSha256(), L"");
}

TEST_F(InstallTest, AForeignModuleFileStopsTheInstallAndStaysAsItWas) {
  fs::create_directories(pluginFolder());
  const fs::path foreign = pluginFolder() / L"tallyvane.dll";
  std::ofstream(foreign, std::ios::binary) << "not the module";
  ASSERT_EQ(msiexec(L"/i " + quoted(TALLYVANE_PACKAGE) + L" /qn"), 1603u);
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_TRUE(tvtest::readFile(foreign) == "not the module");
  EXPECT_FALSE(fs::exists(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll"));
}

TEST_F(InstallTest, TheProgramInstallsQuietlyAndThenReinstalls) {
  EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + L" /quiet"), 0u);
  EXPECT_TRUE(installed(TALLYVANE_PRODUCT_CODE));
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll") ==
              tvtest::readFile(TALLYVANE_MODULE));
  // The same product again: a reinstall, which puts back a missing copy.
  fs::remove(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll");
  EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + L" /S"), 0u);
  EXPECT_TRUE(tvtest::readFile(pluginFolder() / L"bin" / L"64bit" / L"tallyvane.dll") ==
              tvtest::readFile(TALLYVANE_MODULE));
}

TEST_F(InstallTest, TheProgramsCommandLine) {
  const fs::path temp = fs::temp_directory_path();
  const auto workFolders = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(temp))
      count += entry.path().filename().wstring().rfind(L"Tallyvane-{", 0) == 0 ? 1 : 0;
    return count;
  };
  const int before = workFolders();
  struct Case {
    const wchar_t* arguments;
    std::vector<int> answers;
    DWORD code;
    std::vector<std::string> boxes;
  } cases[] = {
      {L" /help",
       {},
       160,
       {"Параметры: /quiet — без окон, /restore-scenes — вернуть родные источники текущего "
        "профиля."}},
      {L" /QUIET /help", {}, 160, {}},
      {L" /restore-scenes /nonsense /S", {}, 160, {}},
      {L"",
       {IDNO},
       1602,
       {"Закройте OBS Studio. Tallyvane установит очередь алертов для всех пользователей этого "
        "компьютера.\n\nПри обновлении сохранятся подключения и настройки. Продолжить?"}},
      {L" /restore-scenes",
       {IDNO},
       1602,
       {"Закройте OBS Studio. Вернуть родные источники во всех коллекциях этого профиля Windows?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "arguments: \"" << std::string(c.arguments, c.arguments + wcslen(c.arguments))
                 << "\"");
    SetupBoxes boxes(c.answers);
    EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + c.arguments), c.code);
    std::vector<std::wstring> expected;
    for (const std::string& text : c.boxes)
      expected.push_back(platform::toWide(text));
    EXPECT_EQ(boxes.texts(), expected);
  }
  EXPECT_EQ(workFolders(), before);  // nothing left behind, nothing made when cancelled
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
}

TEST_F(InstallTest, QuietRestoreModeReturnsTheProfileWithoutInstalling) {
  const fs::path collection = connectedCollection();
  const std::string connected = tvtest::readFile(collection);
  EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + L" /restore-scenes /quiet"), 0u);
  EXPECT_TRUE(tvtest::readFile(collection).find("tallyvane_output") == std::string::npos);
  ASSERT_EQ(backupsOf(collection).size(), 1u);
  EXPECT_FALSE(installed(TALLYVANE_PRODUCT_CODE));
  // A second run has nothing to do.
  EXPECT_EQ(run(quoted(TALLYVANE_SETUP) + L" /S /restore-scenes"), 0u);
  EXPECT_EQ(backupsOf(collection).size(), 1u);
}

}  // namespace
