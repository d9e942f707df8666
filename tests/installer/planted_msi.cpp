// A DLL named msi.dll as someone would plant it beside the installer program in a Downloads
// folder. Loading it leaves a mark: DllMain creates the file that TV_PLANTED_MARKER names. It
// exports the one function plain_msi_program imports, so that a program that does load it runs.

#include <windows.h>

extern "C" __declspec(dllexport) UINT WINAPI MsiCloseHandle(ULONG) {
  return ERROR_SUCCESS;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t marker[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"TV_PLANTED_MARKER", marker, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return TRUE;
  const HANDLE file =
      ::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE)
    ::CloseHandle(file);
  return TRUE;
}
