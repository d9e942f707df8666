// Finds a member of an object while the document builder fills it: the position of a key among
// the members appended so far. An object of a few members is searched one by one; a larger one
// gets an index of its keys.

#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "installer/restore/collection_json.h"

namespace actions {

class MemberIndex {
 public:
  // The position of the member named `key` among `members`, or members.size() when none is.
  std::size_t find(const Json::object_t& members, const std::string& key);

  // Takes note of the member just appended to `members`, whose key find() did not find.
  void added(const Json::object_t& members);

  // The most keys that one find() or added() has compared so far.
  std::size_t longestSearch() const { return longest_; }

 private:
  void searched(std::size_t comparisons);

  std::unordered_map<std::string, std::size_t> keys_;  // filled once the object is large
  std::size_t longest_ = 0;
};

}  // namespace actions
