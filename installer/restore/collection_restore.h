// Restoring one OBS collection folder offline, all or nothing: every collection file that holds
// an output source is rewritten, or none is.
//
//   scan     every collection file is read (at most 512 MiB, with no writer and no link) and
//            rewritten in memory; any problem stops the restore before a file is written;
//   write    each new text goes to a temporary file beside its collection, created new,
//            written in blocks of at most 64 KiB and flushed to disk;
//   replace  each collection file is read again and must still hold the bytes of the scan,
//            with nothing at its backup name; then the temporary file replaces it in one step
//            and the previous file stays as the backup;
//   undo     any failure of write or replace puts every replaced file back from its backup,
//            from the last plan to the first, and deletes every temporary file of the run.
//
// After success each rewritten file has its backup "<name>.tallyvane-{GUID}.bak" beside it
// (never removed here); files without output sources are not touched. After a failure every
// collection file holds what it held and no file of the run remains. Every failure is a Failure
// with one of the texts of messages.h.

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace actions {

// The largest collection file the restore reads: 512 MiB.
inline constexpr std::uint64_t kMaxCollectionBytes = 512ull * 1024 * 1024;

// One collection file that has to change.
struct CollectionPlan {
  std::filesystem::path path;
  std::filesystem::path temporary;  // path + ".tallyvane-{GUID}.tmp"
  std::filesystem::path backup;     // path + ".tallyvane-{GUID}.bak", the same GUID
  std::string oldText;              // the file's bytes as the scan read them
  std::string newText;              // the rewritten document
  bool temporaryWritten = false;    // the temporary file exists and belongs to this run
  bool replaced = false;            // the previous file lies under the backup name
};

// The file's bytes.
std::string readCollection(const std::filesystem::path& path);

// Appends a plan for each collection file of `folder` that would change, in the order of their
// names. A folder that does not exist has nothing to restore. In check-only mode the first
// such file fails with the other-profile message naming the folder instead.
void scanCollectionFolder(const std::filesystem::path& folder, bool checkOnly,
                          std::vector<CollectionPlan>& plans);

// Writes and replaces every plan, undoing all on failure. `beforeReplace` runs before each
// plan's replace (the Windows shell checks there that OBS is still closed); what it throws is
// a failure of that step. When the undo itself fails, the failure becomes the save message
// naming the folder of the file that could not be put back (its backup lies there).
void commitPlans(std::vector<CollectionPlan>& plans,
                 const std::function<void(const CollectionPlan&)>& beforeReplace = {});

// scanCollectionFolder, then commitPlans: the plans of the files restored.
std::vector<CollectionPlan> restoreCollectionFolder(const std::filesystem::path& folder);

}  // namespace actions
