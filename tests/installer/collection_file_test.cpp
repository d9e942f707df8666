// Which files are collections, how their text is read, and the exact text a rewritten document
// is saved as.

#include "installer/restore/collection_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/installer/support/collections.h"
#include "tools/fixtures/colliding_keys.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

TEST(CollectionFileName, EndsInJsonOrJsonBakWithoutRegardToCase) {
  const std::vector<std::pair<fs::path, bool>> cases = {
      {"Untitled.json", true},
      {"x.json", true},  // 6 characters
      {"STREAM.JSON", true},
      {"Stream.Json.Bak", true},
      {"x.json.bak", true},  // 10 characters
      {fs::path(u8"Сцены.json"), true},
      {".json", false},
      {".json.bak", false},
      {"Untitled.json.tallyvane-{8F0C2C1A-3B5D-4E6F-9A7B-0C1D2E3F4A5B}.bak", false},
      {"Untitled.json.tallyvane-{8F0C2C1A-3B5D-4E6F-9A7B-0C1D2E3F4A5B}.tmp", false},
      {"Untitled.json.old", false},
      {"Untitled.jsonx", false},
      {"Untitled.bak", false},
      {"json", false},
      {"Untitled.json.bak.bak", false},
  };
  for (const auto& [name, collection] : cases)
    EXPECT_EQ(isCollectionFileName(name), collection) << name;
}

TEST(CollectionText, IndentsTwoSpacesKeepsOrderAndUtf8AndEndsWithOneLineFeed) {
  Json document = parseCollection(
      "{\"name\":\"Стрим · 1\",\"b\":1,\"a\":{\"x\":[1,-2,3.5],\"e\":{},\"l\":[]},"
      "\"t\":true,\"n\":null,\"big\":18446744073709551615,\"q\":\"\\\"\\\\\\n\\u0001\"}");
  document["added"] = "конец";
  EXPECT_EQ(collectionText(document),
            "{\n"
            "  \"name\": \"Стрим · 1\",\n"
            "  \"b\": 1,\n"
            "  \"a\": {\n"
            "    \"x\": [\n"
            "      1,\n"
            "      -2,\n"
            "      3.5\n"
            "    ],\n"
            "    \"e\": {},\n"
            "    \"l\": []\n"
            "  },\n"
            "  \"t\": true,\n"
            "  \"n\": null,\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"q\": \"\\\"\\\\\\n\\u0001\",\n"
            "  \"added\": \"конец\"\n"
            "}\n");
}

TEST(CollectionText, RefusesAStringThatIsNotUtf8) {
  Json document = {{"name", std::string("bad \xC3\x28 bytes")}};
  EXPECT_THROW(collectionText(document), Json::type_error);
}

TEST(ParseCollection, IsStrict) {
  for (const char* text : {
           "{\"a\": 1 // comment\n}",
           "{\"a\": 1 /* comment */}",
           "{\"a\": [1, 2,]}",
           "{\"a\": 1,}",
           "{'a': 1}",
           "{\"a\": \"\xC3\x28\"}",  // invalid UTF-8
           "{\"a\": 1} {}",
           "{\"a\": NaN}",
           "{\"a\": 1e400}",
           "",
       }) {
    EXPECT_THROW(parseCollection(text), std::exception) << text;
  }
}

// Writing and comparing documents recurse; OBS's own reader stops at the same depth.
TEST(ParseCollection, RefusesNestingDeeperThanObsReads) {
  auto nested = [](int depth) {
    std::string text = "{\"sources\":[],\"deep\":";
    for (int i = 1; i < depth; ++i)
      text += i % 2 ? "[" : "{\"k\":";
    text += "0";
    for (int i = depth - 1; i >= 1; --i)
      text += i % 2 ? "]" : "}";
    return text + "}";
  };
  EXPECT_NO_THROW(parseCollection(nested(kMaxNesting)));
  EXPECT_THROW(parseCollection(nested(kMaxNesting + 1)), std::runtime_error);
  EXPECT_THROW(parseCollection(nested(1000000)), std::runtime_error);
}

// An object of `members` members "k0", "k1", ... with the value 0, as one line of text.
std::string wideObject(std::size_t members) {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// No collection OBS writes holds an object this large; refusing it before it is built keeps
// the parse linear in the text, whatever the file holds.
TEST(ParseCollection, RefusesAnObjectOfMoreMembersThanAnyCollectionHolds) {
  const Json largest = parseCollection("{\"settings\":" + wideObject(kMaxMembers) + "}");
  ASSERT_EQ(largest["settings"].size(), kMaxMembers);
  EXPECT_EQ(largest["settings"].back(), 0);
  EXPECT_EQ(std::prev(largest["settings"].end()).key(), "k" + std::to_string(kMaxMembers - 1));
  for (const std::string& text : {
           "{\"settings\":" + wideObject(kMaxMembers + 1) + "}",
           wideObject(kMaxMembers + 1),
           "[1,{\"a\":" + wideObject(200000) + "}]",
       }) {
    try {
      parseCollection(text);
      ADD_FAILURE() << "accepted " << text.size() << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "collection object has too many members");
    }
  }
}

// The document is the one nlohmann's own reader builds: the same members in the same order,
// the same kinds of numbers, and a key met twice keeps its first place with the later value.
TEST(ParseCollection, BuildsTheSameDocumentAsTheLibrarysReader) {
  std::vector<std::string> texts = {
      "{\"b\":1,\"a\":2,\"b\":3}",
      "{\"x\":{\"k\":[1,-2,2.5,18446744073709551615,-9223372036854775808]},\"x\":null}",
      "[{}, [], \"\", true, false, null, {\"\":{\"\":[]}}]",
      "\"top\"",
      "0.5",
      wideObject(40) + "",  // past the size where keys get an index
  };
  // Duplicates of a large object's first, middle and last keys.
  std::string large = wideObject(100);
  large.pop_back();
  texts.push_back(large + ",\"k0\":\"first\",\"k50\":\"middle\",\"k99\":\"last\",\"new\":1}");
  // Keys that share one bucket of std::hash, with duplicates of the first, middle and last.
  const std::vector<std::string> colliding =
      tvfixtures::collidingKeys(500, tvfixtures::bucketsHolding(500, 32));
  std::string flooded = "{";
  for (const std::string& key : colliding)
    flooded += "\"" + key + "\":0,";
  for (const std::size_t i : {0, 250, 499})
    flooded += "\"" + colliding[i] + "\":" + std::to_string(i) + ",";
  texts.push_back(flooded + "\"new\":1}");
  for (const auto& entry : fs::directory_iterator(tvtest::collectionFixtures() / "handmade"))
    texts.push_back(tvtest::readFile(entry.path()));
  for (const std::string& text : texts) {
    const Json ours = parseCollection(text);
    const Json theirs = Json::parse(text);
    EXPECT_EQ(ours, theirs) << text.substr(0, 200);
    EXPECT_EQ(ours.dump(), theirs.dump()) << text.substr(0, 200);
  }
}

TEST(OutputMarker, IsTheTypeNameAnywhereInTheBytes) {
  EXPECT_TRUE(holdsOutputMarker("{\"id\":\"tallyvane_output\"}"));
  EXPECT_TRUE(holdsOutputMarker("xtallyvane_outputx"));
  EXPECT_FALSE(holdsOutputMarker("{\"id\":\"tallyvane_outpu\"}"));
  EXPECT_FALSE(holdsOutputMarker("{\"id\":\"TALLYVANE_OUTPUT\"}"));
  EXPECT_FALSE(holdsOutputMarker(""));
}

}  // namespace
}  // namespace actions
