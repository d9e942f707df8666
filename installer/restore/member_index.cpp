#include "installer/restore/member_index.h"

#include <algorithm>

namespace actions {
namespace {

// Up to this many members an object's keys are compared one by one; a larger object gets a
// hash index of its keys.
constexpr std::size_t kIndexFrom = 16;

}  // namespace

void MemberIndex::searched(std::size_t comparisons) {
  longest_ = std::max(longest_, comparisons);
}

std::size_t MemberIndex::find(const Json::object_t& members, const std::string& key) {
  if (members.size() < kIndexFrom) {
    std::size_t compared = 0;
    for (auto member = members.begin(); member != members.end(); ++member) {
      ++compared;
      if (member->first == key) {
        searched(compared);
        return static_cast<std::size_t>(member - members.begin());
      }
    }
    searched(compared);
    return members.size();
  }
  if (keys_.empty()) {
    keys_.reserve(members.size() * 2);
    for (auto member = members.begin(); member != members.end(); ++member)
      keys_.emplace(member->first, static_cast<std::size_t>(member - members.begin()));
  }
  searched(keys_.bucket_size(keys_.bucket(key)));
  const auto found = keys_.find(key);
  return found != keys_.end() ? found->second : members.size();
}

void MemberIndex::added(const Json::object_t& members) {
  if (keys_.empty())
    return;
  const std::string& key = members.back().first;
  searched(keys_.bucket_size(keys_.bucket(key)));
  keys_.emplace(key, members.size() - 1);
}

}  // namespace actions
