/*
 * Turns a name into a decimal 64-bit hash.
 */
#include "host/core/collection_key.h"

namespace host {

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    // Without the cast, a signed char above 0x7f would sign-extend.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string collectionKey(std::string_view collectionName) {
  return std::to_string(fnv1a(collectionName));
}

}  // namespace host
