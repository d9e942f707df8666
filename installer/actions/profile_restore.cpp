#include "installer/actions/profile_restore.h"

#include <windows.h>
// clang-format off
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <memory>

#include "installer/actions/obs_processes.h"
#include "installer/actions/system_lookup.h"
#include "installer/actions/win_handle.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

constexpr DWORD kTokenRights = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE;

bool equalIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

Handle openUserToken() {
  HANDLE token = nullptr;
  if (::OpenThreadToken(::GetCurrentThread(), kTokenRights, TRUE, &token))
    return Handle(token);
  if (::GetLastError() == ERROR_NO_TOKEN &&
      ::OpenProcessToken(::GetCurrentProcess(), kTokenRights, &token))
    return Handle(token);
  throw Failure(text::kNoToken);
}

std::wstring tokenUserSid(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0)
    throw Failure(text::kTokenUnchecked);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
    throw Failure(text::kTokenUnchecked);
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text))
    throw Failure(text::kTokenUnchecked);
  const LocalMemory<wchar_t> owned(text);
  return owned.get();
}

std::filesystem::path collectionFolder(const std::filesystem::path& roaming) {
  return roaming / L"obs-studio" / L"basic" / L"scenes";
}

void scanCollections(const std::filesystem::path& roaming, bool checkOnly,
                     std::vector<CollectionPlan>& plans, HeldFolders& held) {
  const std::filesystem::path folder = collectionFolder(roaming);
  if (!openDirectoryChain(folder, held))
    return;
  scanCollectionFolder(folder, checkOnly, plans);
}

std::vector<CollectionPlan> restoreProfile(const std::wstring& expectedSid) {
  ensureObsStopped();
  const Handle token = openUserToken();
  if (!expectedSid.empty() && !equalIgnoringCase(tokenUserSid(token.get()), expectedSid))
    throw Failure(text::kOtherUser);
  const std::filesystem::path roaming = knownFolderPath(FOLDERID_RoamingAppData, token.get());

  // The folder chain stays held until every file is replaced or put back.
  HeldFolders held;
  std::vector<CollectionPlan> plans;
  scanCollections(roaming, false, plans, held);
  commitPlans(plans, [](const CollectionPlan&) { ensureObsStopped(); });
  return plans;
}

}  // namespace actions
