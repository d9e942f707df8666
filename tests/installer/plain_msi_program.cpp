// A program that imports msi.dll plainly, as the installer program once did: Windows looks for
// the DLL beside it first, so a planted one is loaded. The planted-DLL test runs it to show that
// its marker does appear when the DLL is loaded.

// clang-format off
#include <windows.h>
#include <msi.h>
// clang-format on

int main() {
  return static_cast<int>(::MsiCloseHandle(0));
}
