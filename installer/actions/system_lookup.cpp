#include "installer/actions/system_lookup.h"

#include <shlobj.h>

#include <vector>

#include "installer/actions/win_handle.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

constexpr DWORD kMaxValueBytes = 65536;

bool notFound(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// The key's own view flag for RegOpenKeyExW, from RegGetValueW's view flags.
REGSAM viewOf(DWORD flags) {
  if (flags & RRF_SUBKEY_WOW6464KEY)
    return KEY_WOW64_64KEY;
  if (flags & RRF_SUBKEY_WOW6432KEY)
    return KEY_WOW64_32KEY;
  return 0;
}

}  // namespace

std::wstring readRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* value,
                                DWORD flags) {
  // The key is opened in the asked view first: RegGetValueW's own view flags are not honoured
  // by every implementation.
  RegistryKey key;
  LSTATUS status = ::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | viewOf(flags), key.out());
  if (notFound(status))
    return {};
  if (status != ERROR_SUCCESS)
    throw Failure(text::kRegistryUnreadable);
  const DWORD typeFlags = flags & ~(RRF_SUBKEY_WOW6464KEY | RRF_SUBKEY_WOW6432KEY);

  DWORD size = 0;
  status = ::RegGetValueW(key.get(), nullptr, value, typeFlags, nullptr, nullptr, &size);
  if (notFound(status))
    return {};
  if (status != ERROR_SUCCESS || size > kMaxValueBytes)
    throw Failure(text::kRegistryUnreadable);
  std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  status = ::RegGetValueW(key.get(), nullptr, value, typeFlags, nullptr, buffer.data(), &bytes);
  if (status != ERROR_SUCCESS)
    throw Failure(text::kRegistryUnreadable);
  buffer.back() = L'\0';
  return buffer.data();
}

std::filesystem::path knownFolderPath(REFKNOWNFOLDERID folder, HANDLE token) {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, token, &path);
  const CoTaskMemory<wchar_t> owned(path);
  if (FAILED(result) || !path)
    throw Failure(text::kKnownFolderUnknown);
  return std::filesystem::path(owned.get());
}

}  // namespace actions
