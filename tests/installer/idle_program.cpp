// A program that only waits until it is ended. Tests start copies of it under OBS Studio's
// executable names; it writes one byte to its standard output once it runs, so the test knows
// that Windows lists it by its name.

#include <windows.h>

int main() {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "1", 1, &written, nullptr);
  ::Sleep(INFINITE);
  return 0;
}
