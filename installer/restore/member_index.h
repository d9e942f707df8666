// Finds a member of an object while the document builder fills it: the position of a key among
// the members appended so far. An object of a few members is searched one by one; a larger one
// gets an index of its keys.
//
// The index is sorted, a balanced tree of member positions ordered by their keys, not a hash
// table: the keys come from a file that another user may have written, and the standard
// library's string hash is unseeded, so keys chosen to share one bucket would turn every lookup
// of a hash index into a walk over all of them. A tree's search takes at most 2 log2(n) + 1 key
// comparisons whatever the keys; it needs no random key that would have to stay secret, and it
// behaves the same on every run. The index holds only positions: the members, their order and
// the document are the same whichever index finds them.

#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string_view>

#include "installer/restore/collection_json.h"

namespace actions {

class MemberIndex {
 public:
  // The position of the member named `key` among `members`, or members.size() when none is.
  std::size_t find(const Json::object_t& members, std::string_view key);

  // Takes note of the member just appended to `members`, whose key the last find() did not find.
  void added(const Json::object_t& members);

  // The most keys that one find() or added() has compared so far.
  std::size_t longestSearch() const { return longest_; }

 private:
  struct Tree;

  // Orders member positions by their keys among the tree's members; a key itself compares as
  // its own text. Counts what it compares.
  struct ByKey {
    using is_transparent = void;
    Tree* tree;

    std::string_view keyOf(std::size_t position) const {
      return (tree->members->begin() + static_cast<std::ptrdiff_t>(position))->first;
    }
    std::string_view keyOf(std::string_view key) const { return key; }

    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      ++tree->comparisons;
      return keyOf(a) < keyOf(b);
    }
  };

  // On the heap, so that the tree's order keeps pointing at it when the builder's stack of open
  // objects moves its entries.
  struct Tree {
    Tree() : positions(ByKey{this}), next(positions.end()) {}

    const Json::object_t* members = nullptr;  // those of the last call
    std::size_t comparisons = 0;              // by the last call
    std::set<std::size_t, ByKey> positions;
    std::set<std::size_t, ByKey>::iterator next;  // where the key find() last missed goes
  };

  void searched(std::size_t comparisons);

  std::unique_ptr<Tree> tree_;  // made once the object is large
  std::size_t longest_ = 0;
};

}  // namespace actions
