// The exports of actions.dll (actions.def names them undecorated): seven custom actions that
// Windows Installer calls with its session handle, and the installer program's interactive
// restore of the current profile.

#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include "installer/actions/checks.h"
#include "installer/actions/installer_session.h"
#include "installer/actions/obs_processes.h"
#include "installer/actions/plugin_locks.h"
#include "installer/actions/profile_restore.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "platform/utf16.h"

namespace {

// A box captioned "Tallyvane" with an OK button.
void showBox(const std::wstring& text, UINT icon) {
  ::MessageBoxW(nullptr, text.c_str(), platform::toWide(actions::text::kCaption).c_str(),
                MB_OK | icon);
}

// The ProgramData folder above the plugin folder Windows Installer installs into, as the
// deferred action's CustomActionData names it.
std::filesystem::path programDataOf(MSIHANDLE session) {
  return actions::programDataOfPluginFolder(actions::readCustomActionData(session));
}

}  // namespace

extern "C" {

// OBS closed, and no foreign module file where the package installs the module.
UINT __stdcall CheckInstall(MSIHANDLE session) {
  return actions::runInstallerAction(session, [] { actions::checkInstall(); });
}

// OBS closed: the last check before the installation is committed.
UINT __stdcall CheckStopped(MSIHANDLE session) {
  return actions::runInstallerAction(session, [] { actions::ensureObsStopped(); });
}

// OBS closed, and no other profile than the uninstalling user's (CustomActionData) still holds
// connected collections.
UINT __stdcall CheckProfiles(MSIHANDLE session) {
  return actions::runInstallerAction(session, [session] {
    actions::ensureObsStopped();
    actions::checkProfiles(actions::readCustomActionSid(session));
  });
}

// Every collection of the uninstalling user's profile (CustomActionData) back to its widgets.
UINT __stdcall RestoreScenes(MSIHANDLE session) {
  return actions::runInstallerAction(
      session, [session] { actions::restoreProfile(actions::readCustomActionSid(session)); });
}

// The plugin's own folders made locked, or found fit to be locked again (plugin_locks.h), in
// the folder Windows Installer installs into (CustomActionData).
UINT __stdcall MakePluginFolders(MSIHANDLE session) {
  return actions::runInstallerAction(session, [session] {
    const auto programData = programDataOf(session);  // refused before the platform is asked
    actions::makePluginFolders(programData, actions::currentLockPlatform());
  });
}

// MakePluginFolders' rollback: the locked folders left empty are removed. Always 0.
UINT __stdcall UndoPluginFolders(MSIHANDLE session) {
  return actions::runRollbackAction([session] {
    const auto programData = programDataOf(session);  // refused before the platform is asked
    actions::undoPluginFolders(programData, actions::currentLockPlatform());
  });
}

// Once the files are in place: the folders exactly locked and holding only the package's own,
// both module copies locked.
UINT __stdcall CheckPluginLocks(MSIHANDLE session) {
  return actions::runInstallerAction(session, [session] {
    const auto programData = programDataOf(session);  // refused before the platform is asked
    actions::checkPluginLocks(programData, actions::currentLockPlatform());
  });
}

// The current user's collections back to their widgets, with a result box unless `quiet`:
// 0 done, 1603 failed.
UINT __stdcall RestoreInteractive(int quiet) {
  try {
    try {
      actions::restoreProfile(std::wstring());
      if (!quiet)
        showBox(platform::toWide(actions::text::kRestoreDone), MB_ICONINFORMATION);
      return ERROR_SUCCESS;
    } catch (const actions::Failure& failure) {
      if (!quiet)
        showBox(failure.message(), MB_ICONERROR);
    } catch (...) {
      if (!quiet)
        showBox(platform::toWide(actions::text::kRestoreFailed), MB_ICONERROR);
    }
  } catch (...) {
    // The box could not be shown; the result still tells.
  }
  return actions::kInstallFailure;
}

}  // extern "C"
