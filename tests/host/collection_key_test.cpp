#include "host/core/collection_key.h"

#include <gtest/gtest.h>

namespace {

TEST(CollectionKey, IsTheDecimalFnv1aOfTheNameBytes) {
  struct Case {
    const char* name;
    const char* key;
  };
  // Reference values of 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
  const Case cases[] = {
      {"", "14695981039346656037"},
      {"a", "12638187200555641996"},
      {"foobar", "9625390261332436968"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::collectionKey(c.name), c.key) << c.name;
}

TEST(CollectionKey, TellsCollectionsApartAndIsAPlainFileName) {
  const std::string untitled = host::collectionKey("Untitled");
  const std::string russian = host::collectionKey("Без названия");
  EXPECT_NE(untitled, russian);
  for (const std::string& name : {std::string("Untitled"), std::string("Без названия"),
                                  std::string("a/b\\c:*?\"<>|"), std::string(300, 'x')}) {
    const std::string key = host::collectionKey(name);
    EXPECT_GE(key.size(), 1u);
    EXPECT_LE(key.size(), 20u);
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    EXPECT_TRUE(key == "0" || key[0] != '0') << key;
    EXPECT_EQ(key, std::to_string(host::fnv1a(name)));
  }
  // Bytes, not characters: a name differing in one byte of a UTF-8 sequence differs.
  EXPECT_NE(host::collectionKey("\xD0\x91"), host::collectionKey("\xD0\x92"));
}

}  // namespace
