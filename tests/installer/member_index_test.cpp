// Finding a member while an object is built: every key at its place, and no search longer than
// a balanced tree's, whatever keys the file chose.

#include "installer/restore/member_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tools/fixtures/colliding_keys.h"

namespace actions {
namespace {

// An object built as the document builder builds it, one key at a time.
struct Built {
  Json::object_t members;
  MemberIndex index;

  void add(const std::string& key) {
    ASSERT_EQ(index.find(members, key), members.size()) << key;
    members.emplace_back(key, nullptr);
    index.added(members);
  }
};

TEST(MemberIndex, FindsEveryKeyWithinLogarithmicComparisonsWhateverTheKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  // Keys that share one bucket of a std::hash table of strings reserved for 32 keys and grown
  // to hold them all, as an index of an object of that many members would be.
  const std::vector<Case> cases = {
      {"ordinary keys", tvfixtures::ordinaryKeys(1000)},
      {"colliding keys", tvfixtures::collidingKeys(1000, tvfixtures::bucketsHolding(1000, 32))},
      {"colliding keys, smaller object",
       tvfixtures::collidingKeys(300, tvfixtures::bucketsHolding(300, 32))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built object;
    for (const std::string& key : c.keys)
      object.add(key);
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      ASSERT_EQ(object.index.find(object.members, c.keys[i]), i) << c.keys[i];
    EXPECT_EQ(object.index.find(object.members, "absent"), c.keys.size());
    // A red-black tree of n keys is at most 2 log2(n + 1) deep.
    const std::size_t bound = 2 * std::bit_width(c.keys.size()) + 2;
    EXPECT_LE(object.index.longestSearch(), bound) << c.keys.size() << " keys";
  }
}

}  // namespace
}  // namespace actions
