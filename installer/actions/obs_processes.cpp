#include "installer/actions/obs_processes.h"

#include <windows.h>
// clang-format off
#include <tlhelp32.h>
// clang-format on

#include "installer/actions/win_handle.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {

bool isObsProcessName(std::wstring_view name) {
  for (const std::wstring_view obs : {L"obs64.exe", L"obs32.exe", L"obs.exe"}) {
    if (::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), obs.data(),
                               static_cast<int>(obs.size()), TRUE) == CSTR_EQUAL)
      return true;
  }
  return false;
}

void ensureObsStopped() {
  const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!snapshot || !::Process32FirstW(snapshot.get(), &entry))
    throw Failure(text::kProcessesUnavailable);
  do {
    if (isObsProcessName(entry.szExeFile))
      throw Failure(text::kCloseObs);
    entry.dwSize = sizeof entry;
  } while (::Process32NextW(snapshot.get(), &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES)
    throw Failure(text::kProcessesIncomplete);
}

}  // namespace actions
