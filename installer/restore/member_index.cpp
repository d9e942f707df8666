#include "installer/restore/member_index.h"

#include <algorithm>

namespace actions {
namespace {

// Up to this many members an object's keys are compared one by one; a larger object gets a
// sorted index of its keys.
constexpr std::size_t kIndexFrom = 16;

}  // namespace

void MemberIndex::searched(std::size_t comparisons) {
  longest_ = std::max(longest_, comparisons);
}

std::size_t MemberIndex::find(const Json::object_t& members, std::string_view key) {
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
  if (!tree_) {
    // The members so far have distinct keys: the builder appends only keys it did not find.
    tree_ = std::make_unique<Tree>();
    tree_->members = &members;
    for (std::size_t position = 0; position < members.size(); ++position)
      tree_->positions.insert(tree_->positions.end(), position);
  }
  Tree& tree = *tree_;
  tree.members = &members;
  tree.comparisons = 0;
  tree.next = tree.positions.lower_bound(key);
  const bool found =
      tree.next != tree.positions.end() && !tree.positions.key_comp()(key, *tree.next);
  searched(tree.comparisons);
  return found ? *tree.next : members.size();
}

void MemberIndex::added(const Json::object_t& members) {
  if (!tree_)
    return;
  Tree& tree = *tree_;
  tree.members = &members;
  tree.comparisons = 0;
  tree.next = tree.positions.emplace_hint(tree.next, members.size() - 1);
  searched(tree.comparisons);
}

}  // namespace actions
