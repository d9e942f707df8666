// The SHA-256 of an open file through Windows' cryptography primitives (CNG).

#pragma once

#include <windows.h>

#include <string>

namespace actions {

// Reads `file` from its current position in blocks of 64 KiB until a read returns 0 bytes and
// returns its digest as 64 lower-case hexadecimal digits.
//   the algorithm or hash object cannot be opened    kChecksumUnavailable
//   a read or hash step fails                        kModuleUnreadable
//   the digest cannot be finished                    kModuleUnchecked
std::wstring sha256Hex(HANDLE file);

}  // namespace actions
