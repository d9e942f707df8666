// The name of a scene collection's queue folder.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// 64-bit FNV-1a over the name's bytes (offset basis 14695981039346656037, prime
// 1099511628211), written in unsigned decimal: 1 to 20 digits, safe as a file name whatever
// the collection is called. The empty name gives the offset basis itself.
std::uint64_t fnv1a(std::string_view bytes);
std::string collectionKey(std::string_view collectionName);

}  // namespace host
