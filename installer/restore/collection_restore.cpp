/*
 * Builds a list of plans in memory from a folder, then carries them out on disk. Scanning reads,
 * parses and rewrites each candidate without writing anything, so a bad collection stops the run
 * early. The commit writes all the temporaries before the first replace, so running out of disk
 * space there leaves the collections in place. Two flags in each plan link the steps: writing and
 * replacing record what has taken effect, and undo() reverses just that.
 */
#include "installer/restore/collection_restore.h"

#include <algorithm>
#include <system_error>

#include "installer/restore/collection_file.h"
#include "installer/restore/collection_json.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "platform/platform.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 65536;

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

// Creates the temporary file new, writes the new text and flushes it to disk.
void writeTemporary(CollectionPlan& plan) {
  platform::NewFile file(plan.temporary);
  if (!file.created())
    throw Failure(text::kCreateWorkingCopy, plan.path);
  // Set only once the file is known to be new, so undo() does not delete a file that already had
  // this name.
  plan.temporaryWritten = true;
  // A write may take fewer bytes than offered, so progress follows n. A text of 150,000 bytes
  // taken in full blocks goes as 65,536, 65,536 and 18,928.
  for (std::size_t done = 0; done < plan.newText.size();) {
    std::error_code error;
    const std::size_t n =
        file.write(plan.newText.data() + done, std::min(kBlock, plan.newText.size() - done), error);
    if (error || n == 0)
      throw Failure(text::kWriteWorkingCopy, plan.path);
    done += n;
  }
  if (file.flush())
    throw Failure(text::kSaveWorkingCopy, plan.path);
  file.close();
}

// Replaces the collection file by its temporary file, keeping the previous one as the backup,
// after checking that the file still holds what the scan read.
void replaceCollection(CollectionPlan& plan) {
  bool backupExists = false;
  if (readCollection(plan.path) != plan.oldText || platform::probePath(plan.backup, backupExists) ||
      backupExists)
    throw Failure(text::kCollectionChanged, plan.path);
  const platform::BackupReplace outcome =
      platform::replaceKeepingBackup(plan.temporary, plan.path, plan.backup);
  // Recorded before the error is examined: a replace can fail after the old file has moved to the
  // backup name, and undo() must then bring it back.
  plan.replaced = outcome.replaced;
  if (outcome.error)
    throw Failure(text::kSaveFailed, plan.path.parent_path());
  plan.temporaryWritten = false;  // it has become the collection file
}

// Puts every replaced file back and deletes every temporary file, from the last plan to the
// first; returns the folder of the first file that could not be put back, empty when all were.
fs::path undo(std::vector<CollectionPlan>& plans) {
  fs::path failed;
  // A failure does not end the loop; the remaining plans are still put back, and only the first
  // folder is remembered for the message.
  for (auto plan = plans.rbegin(); plan != plans.rend(); ++plan) {
    if (plan->replaced) {
      if (platform::replaceFile(plan->backup, plan->path)) {
        if (failed.empty())
          failed = plan->path.parent_path();
      } else {
        plan->replaced = false;
      }
    }
    if (plan->temporaryWritten) {
      std::error_code error;
      // Removing a file that is already gone sets no error, so it counts as deleted.
      fs::remove(plan->temporary, error);
      if (error) {
        if (failed.empty())
          failed = plan->path.parent_path();
      } else {
        plan->temporaryWritten = false;
      }
    }
  }
  return failed;
}

}  // namespace

std::string readCollection(const fs::path& path) {
  platform::ReadOnlyFile file(path);
  if (file.status() == platform::ReadOnlyFile::Status::Link)
    throw Failure(text::kNotPlainFile, path);
  if (file.status() != platform::ReadOnlyFile::Status::Open)
    throw Failure(text::kFileBusy, path);
  std::uint64_t links = 0;
  bool plain = false;
  // With a second hard link, replacing this name would leave the other name on the old contents.
  if (file.facts(links, plain) || links != 1 || !plain)
    throw Failure(text::kNotPlainFile, path);
  std::uint64_t size = 0;
  // The bound is checked before the size is used for the allocation below.
  if (file.size(size) || size > kMaxCollectionBytes)
    throw Failure(text::kSizeUnreadable, path);

  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (std::size_t done = 0; done < bytes.size();) {
    std::error_code error;
    const std::size_t n =
        file.read(bytes.data() + done, std::min(kBlock, bytes.size() - done), error);
    // Zero bytes here means the file ended before its reported size; going on would loop forever.
    if (error || n == 0)
      throw Failure(text::kReadFailed, path);
    done += n;
  }
  return bytes;
}

void scanCollectionFolder(const fs::path& folder, bool checkOnly,
                          std::vector<CollectionPlan>& plans) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory)
      return;
    throw Failure(text::kListFailed, folder);
  }
  std::vector<fs::path> names;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (isCollectionFileName(listing->path().filename()))
      names.push_back(listing->path().filename());
  }
  // A failed increment turns the iterator into the end iterator, so an incomplete listing leaves
  // the loop normally and shows only here.
  if (error)
    throw Failure(text::kListIncomplete, folder);
  std::sort(names.begin(), names.end());

  for (const fs::path& name : names) {
    const fs::path path = folder / name;
    std::string oldText = readCollection(path);
    if (!holdsOutputMarker(oldText))
      continue;
    std::string guid;
    // Has its own try so that a GUID failure is not reported as an ambiguous collection by the
    // handler further down.
    try {
      guid = platform::newGuid();
    } catch (const std::exception&) {
      throw Failure(text::kBackupNotPrepared);
    }
    try {
      Json document = parseCollection(oldText);
      if (!restoreCollectionJson(document))
        continue;
      if (checkOnly)
        throw Failure(text::kOtherProfile, folder);
      CollectionPlan plan;
      plan.newText = collectionText(document);
      plan.path = path;
      plan.temporary = withSuffix(path, ".tallyvane-" + guid + ".tmp");
      plan.backup = withSuffix(path, ".tallyvane-" + guid + ".bak");
      plan.oldText = std::move(oldText);
      plans.push_back(std::move(plan));
    } catch (const Failure&) {
      // Failure is itself a std::exception, so without this earlier handler the other-profile
      // message would become the ambiguous one.
      throw;
    } catch (const std::exception&) {
      throw Failure(text::kAmbiguous, path);
    }
  }
}

void commitPlans(std::vector<CollectionPlan>& plans,
                 const std::function<void(const CollectionPlan&)>& beforeReplace) {
  try {
    for (CollectionPlan& plan : plans)
      writeTemporary(plan);
    for (CollectionPlan& plan : plans) {
      if (beforeReplace)
        beforeReplace(plan);
      replaceCollection(plan);
    }
  } catch (...) {
    const fs::path failed = undo(plans);
    // A failed undo outranks the original error, because the user then needs the folder holding
    // the backup.
    if (!failed.empty())
      throw Failure(text::kSaveFailed, failed);
    throw;
  }
}

std::vector<CollectionPlan> restoreCollectionFolder(const fs::path& folder) {
  std::vector<CollectionPlan> plans;
  scanCollectionFolder(folder, false, plans);
  commitPlans(plans);
  return plans;
}

}  // namespace actions
