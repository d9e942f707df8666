// The installer program's decisions, apart from Windows: what its command line asks for, which
// properties an install passes, and what it tells the user afterwards. Texts are UTF-8 here;
// the program converts them for its message boxes.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tallyvane/version.h"

namespace setup {

inline constexpr char kTitle[] = "Tallyvane " TALLYVANE_VERSION;

struct Mode {
  bool quiet = false;         // "/quiet" or "/S": no box, no installer interface
  bool restore = false;       // "/restore-scenes": the profile's collection restore
  bool unrecognised = false;  // any other argument: usage, exit 160
};

// Classifies every argument (the program's name excluded), case-insensitively, in any order.
Mode classify(const std::vector<std::u16string>& arguments);

inline constexpr int kBadCommandLine = 160;
inline constexpr int kUserCancelled = 1602;
inline constexpr int kPackageNotWritten = 1619;
inline constexpr int kPackageNotOpened = 1620;
inline constexpr int kLibraryNotWritten = 29;
inline constexpr int kLibraryNotLoaded = 126;
inline constexpr int kNoEntryPoint = 127;
inline constexpr int kInstallerUnavailable = 1601;  // msi.dll not loadable from the system folder
inline constexpr int kInstalledState = 5;           // INSTALLSTATE_DEFAULT

// The question asked before anything happens.
std::string confirmation(const Mode& mode);

// The properties for an install: a reinstall when this product is installed already.
std::u16string installProperties(int productState);

// What the user sees after the installer returned `result`; `captured` is the last error
// message the installer reported (empty when none).
struct Report {
  enum class Kind { None, Information, Error } kind = Kind::None;
  std::string text;
};
Report report(int result, const std::string& captured);

std::string usage();
std::string packageNotWritten();

}  // namespace setup
