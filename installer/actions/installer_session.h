// What the custom actions exchange with Windows Installer through the session handle: the
// CustomActionData property, error messages, and the one way every installer entry point ends.

#pragma once

#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include <functional>
#include <string>

namespace actions {

// The installer's failure result.
inline constexpr UINT kInstallFailure = ERROR_INSTALL_FAILURE;  // 1603

// The property "CustomActionData" (at most 255 characters): the security identifier of the user
// whom a deferred profile action concerns. Failure or an empty value: kNoProfileSid.
std::wstring readCustomActionSid(MSIHANDLE session);

// The property "CustomActionData" whole, of any length: what a deferred action was given. The
// empty text when it cannot be read.
std::wstring readCustomActionData(MSIHANDLE session);

// `text` escaped so that Windows Installer, which formats an error record's field 0 as a
// template, shows it exactly: each of [ ] { } becomes [\x].
std::wstring literalTemplate(const std::wstring& text);

// Sends `message` through the session as an error message (INSTALLMESSAGE_ERROR) in a record
// whose field 0 shows exactly `message`.
void reportError(MSIHANDLE session, const std::wstring& message);

// Runs `work`: 0 when it returns; for anything thrown, reports the Failure's message (for any
// other exception kCheckFailed) and returns kInstallFailure.
UINT runInstallerAction(MSIHANDLE session, const std::function<void()>& work) noexcept;

// A rollback action's ending: runs `work` and returns 0 whatever happens. A rollback undoes what
// it can; a message of its own would only hide the failure that started it.
UINT runRollbackAction(const std::function<void()>& work) noexcept;

}  // namespace actions
