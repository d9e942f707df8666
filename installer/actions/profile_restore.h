// Returning every collection of one Windows profile to its native widgets, offline, as the
// uninstall and the installer's restore mode do: the profile found from the access token, OBS
// checked closed, the collection folder held open and scanned, then every changed file written
// and replaced all or nothing (collection_restore.h), OBS checked again before each replace.

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "installer/actions/win_files.h"
#include "installer/actions/win_handle.h"
#include "installer/restore/collection_restore.h"

namespace actions {

// The access token to act for: the thread's (opened as the process itself), or the process's
// when the thread impersonates nobody; query, duplicate and impersonate rights. Failure:
// kNoToken.
Handle openUserToken();

// The token's user as a string SID ("S-1-5-21-..."). Failure: kTokenUnchecked.
std::wstring tokenUserSid(HANDLE token);

// The collection folder of a roaming application-data folder: obs-studio\basic\scenes.
std::filesystem::path collectionFolder(const std::filesystem::path& roaming);

// Scans the profile's collection folder (scanCollectionFolder), after holding the folder chain
// open in `held` (openDirectoryChain): a missing folder has nothing to restore.
void scanCollections(const std::filesystem::path& roaming, bool checkOnly,
                     std::vector<CollectionPlan>& plans, HeldFolders& held);

// The whole restore of the current user's profile. With a non-empty `expectedSid`, the token's
// user must be that one (without regard to case), else kOtherUser. Returns the plans done.
std::vector<CollectionPlan> restoreProfile(const std::wstring& expectedSid);

}  // namespace actions
