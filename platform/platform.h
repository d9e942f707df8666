// The operating-system seam: the few calls that the standard library cannot make portably.
// Each has a Windows and a POSIX implementation; nothing else in the engine or the host calls
// the operating system for these.

#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

// Bytes available to the current user on the volume that holds `folder`. Throws
// std::system_error when the query fails.
std::uint64_t availableSpace(const std::filesystem::path& folder);

// Replaces `target` by `source` in one step, overwriting it, and returns only once the move is
// on disk. Returns the error, empty on success; on failure `source` is left where it was.
std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target);

}  // namespace platform
