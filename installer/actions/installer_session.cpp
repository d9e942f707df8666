#include "installer/actions/installer_session.h"

#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "platform/utf16.h"
#include "platform/win_owners.h"

namespace actions {
namespace {

constexpr DWORD kSidCapacity = 256;  // 255 characters and the NUL

}  // namespace

std::wstring readCustomActionSid(MSIHANDLE session) {
  wchar_t sid[kSidCapacity] = {};
  DWORD length = kSidCapacity;
  if (::MsiGetPropertyW(session, L"CustomActionData", sid, &length) != ERROR_SUCCESS ||
      sid[0] == L'\0')
    throw Failure(text::kNoProfileSid);
  return sid;
}

std::wstring readCustomActionData(MSIHANDLE session) {
  wchar_t empty[1] = {};
  DWORD length = 0;
  if (::MsiGetPropertyW(session, L"CustomActionData", empty, &length) != ERROR_MORE_DATA)
    return {};
  std::wstring value(length + 1, L'\0');
  length = static_cast<DWORD>(value.size());
  if (::MsiGetPropertyW(session, L"CustomActionData", value.data(), &length) != ERROR_SUCCESS)
    return {};
  value.resize(length);
  return value;
}

std::wstring literalTemplate(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t c : text) {
    if (c == L'[' || c == L']' || c == L'{' || c == L'}') {
      escaped += L"[\\";
      escaped += c;
      escaped += L']';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void reportError(MSIHANDLE session, const std::wstring& message) {
  const platform::InstallerHandle record(::MsiCloseHandle, ::MsiCreateRecord(0));
  if (!record)
    return;
  ::MsiRecordSetStringW(record.get(), 0, literalTemplate(message).c_str());
  ::MsiProcessMessage(session, INSTALLMESSAGE_ERROR, record.get());
}

UINT runInstallerAction(MSIHANDLE session, const std::function<void()>& work) noexcept {
  try {
    try {
      work();
      return ERROR_SUCCESS;
    } catch (const Failure& failure) {
      reportError(session, failure.message());
    } catch (...) {
      reportError(session, platform::toWide(text::kCheckFailed));
    }
  } catch (...) {
    // Not even the message could be made: the failure still stops the installation.
  }
  return kInstallFailure;
}

UINT runRollbackAction(const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (...) {
    // What could not be undone stays; Windows Installer goes on rolling back.
  }
  return ERROR_SUCCESS;
}

}  // namespace actions
