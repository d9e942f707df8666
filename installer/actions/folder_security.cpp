/*
 * Judges the security descriptors of folders and files without changing them. judgeFolder looks at
 * the owner first and then at each allowing entry, and reports the first account that should not
 * have its power. judgeExistingOwnFolder puts a stricter owner test on top of that, while
 * hasExactLock asks whether a descriptor equals a given SDDL text. windowsLocks and wineLocks
 * supply the accounts and SDDL texts for the two platforms.
 */
#include "installer/actions/folder_security.h"

#include <cstring>

// clang-format off
#include <sddl.h>
// clang-format on

#include "installer/actions/win_handle.h"

namespace actions {
namespace {

// These two SIDs stand for whoever owns the object and not for a fixed account, so judgeFolder
// puts the real owner in their place.
constexpr wchar_t kCreatorOwnerSid[] = L"S-1-3-0";
constexpr wchar_t kOwnerRightsSid[] = L"S-1-3-4";

bool sameSid(const std::wstring& a, const wchar_t* b) {
  // The -1 says that b ends in a NUL.
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// The SID as text; empty when it cannot be converted.
std::wstring sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !::IsValidSid(sid) || !::ConvertSidToStringSidW(sid, &text))
    return {};
  // The text comes from LocalAlloc; it is copied into the returned string and then freed.
  const LocalMemory<wchar_t> owned(text);
  return owned.get();
}

// Accepts three fixed accounts and, when given, self. The test for an empty self matters: sidText
// returns an empty text for an unreadable SID, and without the test the two would compare equal.
bool trusted(const std::wstring& sid, const std::wstring& self) {
  return sameSid(sid, kSystemSid) || sameSid(sid, kAdministratorsSid) ||
         sameSid(sid, kTrustedInstallerSid) || (!self.empty() && sameSid(sid, self.c_str()));
}

// The SID of an entry that allows access, or null for any other entry.
PSID allowedSid(const ACE_HEADER* header) {
  // Denying and auditing entries end in null and are passed over. They grant nothing, so leaving
  // them out can make the verdict stricter but never milder.
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
      // SidStart is only the first DWORD of the SID, so its address is what counts.
      return const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->SidStart);
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
      return const_cast<DWORD*>(
          &reinterpret_cast<const ACCESS_ALLOWED_CALLBACK_ACE*>(header)->SidStart);
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
      // The two GUIDs are there only when their flags say so; the SID follows them.
      const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
      // ObjectType is where the optional part begins. With no flag set the SID starts right here,
      // with one flag 16 bytes further on, with both 32.
      const auto* at = reinterpret_cast<const unsigned char*>(&ace->ObjectType);
      if (ace->Flags & ACE_OBJECT_TYPE_PRESENT)
        at += sizeof(GUID);
      if (ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
        at += sizeof(GUID);
      return const_cast<unsigned char*>(at);
    }
    default:
      return nullptr;
  }
}

// The descriptor's owner as a string SID; empty when it has none or it cannot be read.
std::wstring ownerOf(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!descriptor || !::IsValidSecurityDescriptor(descriptor) ||
      !::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted))
    return {};
  return sidText(owner);
}

// Every allowing entry has its mask right after its header.
ACCESS_MASK maskOf(const ACE_HEADER* header) {
  return reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
}

}  // namespace

LockPlatform windowsLocks(const std::wstring& self) {
  return {self, kSystemSid, kLockedFolderSddl, kLockedFileSddl};
}

LockPlatform wineLocks(const std::wstring& self) {
  // self takes the place that SYSTEM has in windowsLocks. Both texts give full access to SYSTEM
  // and self; the folder's entries also pass on to files and subfolders (OICI). Neither has a P
  // after "D:", so hasExactLock expects a DACL that is not protected from inheritance.
  return {self, self, L"O:" + self + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + self + L")",
          L"O:" + self + L"D:(A;;FA;;;SY)(A;;FA;;;" + self + L")"};
}

FolderVerdict judgeFolder(PSECURITY_DESCRIPTOR descriptor, FolderPlace place,
                          const std::wstring& self) {
  // Returned as constructed at the end when neither the owner nor an entry gives cause for
  // refusal.
  FolderVerdict verdict;
  PSID ownerSid = nullptr;
  BOOL defaulted = FALSE;
  if (!descriptor || !::IsValidSecurityDescriptor(descriptor) ||
      !::GetSecurityDescriptorOwner(descriptor, &ownerSid, &defaulted) || !ownerSid) {
    verdict.reason = FolderVerdict::Reason::Unreadable;
    return verdict;
  }
  const std::wstring owner = sidText(ownerSid);
  if (owner.empty()) {
    verdict.reason = FolderVerdict::Reason::Unreadable;
    return verdict;
  }
  // The owner comes before the entries because an owner can normally rewrite the DACL, whatever it
  // grants at the moment.
  if (!trusted(owner, self)) {
    verdict.reason = FolderVerdict::Reason::ForeignOwner;
    verdict.account = owner;
    return verdict;
  }

  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    verdict.reason = FolderVerdict::Reason::Unreadable;
    return verdict;
  }
  // A missing or null DACL gives everyone full access. An empty one is the opposite: it grants
  // nothing, has an AceCount of 0 and passes the loop below.
  if (!present || !dacl) {
    verdict.reason = FolderVerdict::Reason::NoDacl;
    return verdict;
  }
  // The place decides only which rights count; the accepted accounts are the same for both.
  const ACCESS_MASK watched = place == FolderPlace::Own ? kChangeRights : kTakeOverRights;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) {
      verdict.reason = FolderVerdict::Reason::Unreadable;
      return verdict;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    const PSID sid = allowedSid(header);
    // An inherit-only entry applies to children and not to this folder.
    if (!sid || (header->AceFlags & INHERIT_ONLY_ACE))
      continue;
    // Only the watched bits are kept, and the same bits are later reported as verdict.rights.
    const ACCESS_MASK granted = maskOf(header) & watched;
    if (granted == 0)
      continue;
    std::wstring account = sidText(sid);
    // The owner has passed its test above, so an entry for either placeholder is not held against
    // the folder.
    if (sameSid(account, kCreatorOwnerSid) || sameSid(account, kOwnerRightsSid))
      account = owner;
    // An entry whose SID cannot be turned into text is refused too, with an empty account in the
    // verdict.
    if (account.empty() || !trusted(account, self)) {
      verdict.reason = FolderVerdict::Reason::ForeignRights;
      verdict.account = account;
      verdict.rights = granted;
      return verdict;
    }
  }
  return verdict;
}

// Narrower than trusted: an owner equal to kTrustedInstallerSid is not accepted here.
bool ownedBySystem(PSECURITY_DESCRIPTOR descriptor, const std::wstring& system) {
  const std::wstring owner = ownerOf(descriptor);
  return !owner.empty() && (sameSid(owner, kSystemSid) || sameSid(owner, kAdministratorsSid) ||
                            (!system.empty() && sameSid(owner, system.c_str())));
}

FolderVerdict judgeExistingOwnFolder(PSECURITY_DESCRIPTOR descriptor, const std::wstring& system) {
  // Above is passed although the folder is the plugin's own, so kTakeOverRights and not
  // kChangeRights decides which entries count.
  FolderVerdict verdict = judgeFolder(descriptor, FolderPlace::Above, system);
  if (verdict.reason == FolderVerdict::Reason::Unreadable)
    return verdict;
  // Replaces whatever judgeFolder found, so foreign rights on a folder with a wrong owner are
  // reported as a foreign owner. The rights go back to 0 because they belonged to the replaced
  // finding.
  if (!ownedBySystem(descriptor, system)) {
    verdict.reason = FolderVerdict::Reason::ForeignOwner;
    verdict.account = ownerOf(descriptor);
    verdict.rights = 0;
  }
  return verdict;
}

bool hasExactLock(PSECURITY_DESCRIPTOR descriptor, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  // An SDDL text that cannot be parsed counts as no match.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &parsed, nullptr))
    return false;
  const LocalMemory<void> expected(parsed);
  if (!descriptor || !::IsValidSecurityDescriptor(descriptor))
    return false;

  PSID owner = nullptr, expectedOwner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner ||
      !::GetSecurityDescriptorOwner(expected.get(), &expectedOwner, &defaulted) ||
      !expectedOwner || !::IsValidSid(owner) || !::EqualSid(owner, expectedOwner))
    return false;

  SECURITY_DESCRIPTOR_CONTROL control = 0, expectedControl = 0;
  DWORD revision = 0;
  // The protected flag keeps the parent's inheritable entries out. It is stored in the
  // descriptor's control bits and not in an entry, so the comparison below would not notice a
  // difference.
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      !::GetSecurityDescriptorControl(expected.get(), &expectedControl, &revision) ||
      (control & SE_DACL_PROTECTED) != (expectedControl & SE_DACL_PROTECTED))
    return false;

  BOOL present = FALSE, expectedPresent = FALSE;
  PACL dacl = nullptr, expectedDacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      !dacl ||
      !::GetSecurityDescriptorDacl(expected.get(), &expectedPresent, &expectedDacl,
                                   &defaulted) ||
      !expectedPresent || !expectedDacl || dacl->AceCount != expectedDacl->AceCount)
    return false;
  // The counts are equal here, so one index serves both lists. Order matters: the same entries in
  // another sequence do not match.
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    void* expectedEntry = nullptr;
    if (!::GetAce(dacl, index, &entry) || !::GetAce(expectedDacl, index, &expectedEntry))
      return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    const auto* expectedHeader = static_cast<const ACE_HEADER*>(expectedEntry);
    // Comparing the sizes first keeps memcmp inside both entries. The bytes include the flags, so
    // an inherited entry differs from an explicit one with the same rights and account.
    if (header->AceSize != expectedHeader->AceSize ||
        std::memcmp(header, expectedHeader, header->AceSize) != 0)
      return false;
  }
  return true;
}

}  // namespace actions
