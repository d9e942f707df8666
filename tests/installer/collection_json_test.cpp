// The rewrite of one collection document: what comes back, what goes, and which connection
// records are refused.

#include "installer/restore/collection_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "installer/restore/collection_file.h"
#include "tests/installer/support/collections.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::loadFixture;

// The sources of two-scenes-and-group.json.
constexpr char kWidget[] = "5f0b7c2e-1a43-4c8e-9d2b-7e6f1a2b3c4d";
constexpr char kOutput[] = "9c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
constexpr char kSceneA[] = "0a1b2c3d-0000-4000-8000-00000000000a";
constexpr char kSceneB[] = "0a1b2c3d-0000-4000-8000-00000000000b";
constexpr char kGroup[] = "0a1b2c3d-0000-4000-8000-00000000000c";
constexpr char kText[] = "2f3e4d5c-6b7a-4899-8a1b-2c3d4e5f6a7b";

// The sources of created-widgets.json.
constexpr char kCreatedTwice[] = "c0c0c0c0-1111-4222-8333-444455556666";
constexpr char kCreatedOnce[] = "d0d0d0d0-1111-4222-8333-444455556666";
constexpr char kMain[] = "51515151-0000-4000-8000-000000000001";

Json& sourceOf(Json& document, const std::string& uuid) {
  for (const char* key : {"sources", "groups"}) {
    for (Json& source : document[key]) {
      if (source["uuid"] == uuid)
        return source;
    }
  }
  throw std::out_of_range("no source " + uuid);
}

bool hasSource(const Json& document, const std::string& uuid) {
  for (const char* key : {"sources", "groups"}) {
    for (const Json& source : document.value(key, Json::array())) {
      if (source.value("uuid", "") == uuid)
        return true;
    }
  }
  return false;
}

bool hasOutputSource(const Json& document) {
  for (const char* key : {"sources", "groups"}) {
    for (const Json& source : document.value(key, Json::array())) {
      if (source.is_object() && source.value("id", "") == "tallyvane_output")
        return true;
    }
  }
  return false;
}

Json& itemsOf(Json& document, const std::string& uuid) {
  return sourceOf(document, uuid)["settings"]["items"];
}

void erase(Json& array, std::initializer_list<std::size_t> indexes) {
  for (auto i = std::rbegin(indexes); i != std::rend(indexes); ++i)
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(*i));
}

void expectMappingError(Json document) {
  try {
    restoreCollectionJson(document);
    ADD_FAILURE() << "the document was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), kMappingError);
  }
}

void setAudio(Json& source, bool reroute, bool shutdown, bool restart, int mixers, int monitor) {
  source["settings"]["reroute_audio"] = reroute;
  source["settings"]["shutdown"] = shutdown;
  source["settings"]["restart_when_active"] = restart;
  source["mixers"] = mixers;
  source["monitoring_type"] = monitor;
}

TEST(RestoreCollectionJson, ReturnsAWidgetToTwoScenesAndAGroupWithItsGroupCopies) {
  Json document = loadFixture("two-scenes-and-group.json");
  itemsOf(document, kSceneB)[0]["visible"] = true;  // the record says hidden: it wins
  Json expected = document;

  // Scene A: widget (1), output (2), group (3), then the group's copies: widget (4), output (5).
  Json& sceneA = itemsOf(expected, kSceneA);
  sceneA[1]["visible"] = true;
  sceneA[4]["visible"] = true;
  erase(sceneA, {2, 5});
  Json& sceneB = itemsOf(expected, kSceneB);
  sceneB[0]["visible"] = false;
  erase(sceneB, {1});
  Json& group = itemsOf(expected, kGroup);
  group[0]["visible"] = true;
  erase(group, {1});
  setAudio(sourceOf(expected, kWidget), false, true, true, 3, 1);
  erase(expected["sources"], {5});  // the output source

  ASSERT_TRUE(restoreCollectionJson(document));
  EXPECT_FALSE(hasOutputSource(document));
  EXPECT_EQ(collectionText(document), collectionText(expected));
}

TEST(RestoreCollectionJson, RemovesACreatedWidgetUnlessTheUserPlacedItElsewhere) {
  Json document = loadFixture("created-widgets.json");
  Json expected = document;
  Json& main = itemsOf(expected, kMain);
  erase(main, {0, 1, 2, 3});  // both widgets and both outputs; the caption stays
  setAudio(sourceOf(expected, kCreatedTwice), true, false, false, 1, 0);
  // sources: Main, BRB, caption, Tips (kept: BRB shows it), Goal, Tips's output, Goal's output
  erase(expected["sources"], {4, 5, 6});

  ASSERT_TRUE(restoreCollectionJson(document));
  EXPECT_TRUE(hasSource(document, kCreatedTwice));
  EXPECT_FALSE(hasSource(document, kCreatedOnce));
  EXPECT_EQ(collectionText(document), collectionText(expected));
}

// A scene of many placements: each output item finds its own widget item by a lookup, and the
// items that go leave in one pass, so the rewrite stays linear in the scene's length.
TEST(RestoreCollectionJson, ReturnsEveryPlacementOfALongScene) {
  constexpr std::int64_t kPairs = 10000;
  Json document = loadFixture("two-scenes-and-group.json");
  Json& items = itemsOf(document, kSceneB);
  const Json widgetItem = items[0];
  const Json outputItem = items[1];
  items = Json::array();
  for (std::int64_t k = 0; k < kPairs; ++k) {
    Json widget = widgetItem;
    widget["id"] = 1000 + 2 * k;
    widget["visible"] = false;
    Json output = outputItem;
    output["id"] = 1001 + 2 * k;
    output["private_settings"]["tallyvane_original_item"] = 1000 + 2 * k;
    output["private_settings"]["tallyvane_original_visible"] = k % 3 != 0;
    items.push_back(std::move(widget));
    items.push_back(std::move(output));
  }
  ASSERT_TRUE(restoreCollectionJson(document));
  const Json& restored = itemsOf(document, kSceneB);
  ASSERT_EQ(restored.size(), static_cast<std::size_t>(kPairs));
  for (std::int64_t k = 0; k < kPairs; ++k) {
    const Json& item = restored[static_cast<std::size_t>(k)];
    ASSERT_EQ(item["id"], 1000 + 2 * k);
    ASSERT_EQ(item["visible"], k % 3 != 0) << k;
  }
  EXPECT_FALSE(hasOutputSource(document));
}

TEST(RestoreCollectionJson, LeavesADocumentWithoutOutputSourcesAsItWas) {
  for (const Json& original :
       {loadFixture("no-output.json"), Json::parse(R"({"sources":"tallyvane_output"})"),
        Json::parse(R"(["tallyvane_output"])"), Json::parse(R"({"groups":[1,"x",null]})")}) {
    Json document = original;
    EXPECT_FALSE(restoreCollectionJson(document));
    EXPECT_EQ(document, original);
  }
}

TEST(RestoreCollectionJson, ACopyThatLostItsWidgetCopyAndAnItemWithoutRecordAreOnlyRemoved) {
  Json document = loadFixture("two-scenes-and-group.json");
  erase(itemsOf(document, kSceneA), {4});                   // the widget's group copy
  itemsOf(document, kSceneB)[1].erase("private_settings");  // an output item with no record
  ASSERT_TRUE(restoreCollectionJson(document));

  const Json& sceneA = itemsOf(document, kSceneA);
  ASSERT_EQ(sceneA.size(), 3u);
  EXPECT_EQ(sceneA[1]["source_uuid"], kWidget);
  EXPECT_EQ(sceneA[1]["visible"], true);
  const Json& sceneB = itemsOf(document, kSceneB);
  ASSERT_EQ(sceneB.size(), 2u);
  EXPECT_EQ(sceneB[0]["visible"], false);  // left as it stood
  EXPECT_FALSE(hasOutputSource(document));
}

TEST(RestoreCollectionJson, AppendsAMemberThatDidNotExistAtTheEndOfItsObject) {
  Json document = loadFixture("two-scenes-and-group.json");
  Json& widget = sourceOf(document, kWidget);
  widget.erase("mixers");
  widget["settings"].erase("shutdown");
  itemsOf(document, kGroup)[0].erase("visible");
  ASSERT_TRUE(restoreCollectionJson(document));

  EXPECT_EQ(widget.begin().key(), "prev_ver");
  EXPECT_EQ((--widget.end()).key(), "mixers");
  EXPECT_EQ(widget["mixers"], 3);
  EXPECT_EQ((--widget["settings"].end()).key(), "shutdown");
  const Json& item = itemsOf(document, kGroup)[0];
  EXPECT_EQ((--item.end()).key(), "visible");
  EXPECT_EQ(item["visible"], true);
}

TEST(RestoreCollectionJson, AcceptsTheSavedStateAtItsBounds) {
  struct Case {
    Json mixers;
    Json monitor;
  };
  for (const Case& c : {Case{0, 0}, Case{4294967295u, 2}, Case{std::int64_t{4294967295}, 2},
                        Case{std::int64_t{255}, std::uint64_t{1}}}) {
    Json document = loadFixture("two-scenes-and-group.json");
    Json& settings = sourceOf(document, kOutput)["settings"];
    settings["original_mixers"] = c.mixers;
    settings["original_monitor"] = c.monitor;
    ASSERT_TRUE(restoreCollectionJson(document)) << c.mixers << " " << c.monitor;
    EXPECT_EQ(sourceOf(document, kWidget)["mixers"], c.mixers);
    EXPECT_EQ(sourceOf(document, kWidget)["monitoring_type"], c.monitor);
  }
}

// Each case breaks one requirement of the connection record in the two-scenes document.
TEST(RestoreCollectionJson, RefusesAnIncompleteOrAmbiguousRecord) {
  auto output = [](Json& d) -> Json& { return sourceOf(d, kOutput); };
  auto settings = [&](Json& d) -> Json& { return output(d)["settings"]; };
  auto record = [](Json& d) -> Json& { return itemsOf(d, kSceneB)[1]["private_settings"]; };
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
      {"output without uuid", [&](Json& d) { output(d)["uuid"] = ""; }},
      {"output uuid twice", [&](Json& d) { sourceOf(d, kText)["uuid"] = kOutput; }},
      {"widget uuid twice", [&](Json& d) { sourceOf(d, kText)["uuid"] = kWidget; }},
      {"no original_uuid", [&](Json& d) { settings(d).erase("original_uuid"); }},
      {"widget not a browser source", [&](Json& d) { settings(d)["original_uuid"] = kText; }},
      {"reroute missing", [&](Json& d) { settings(d).erase("original_reroute"); }},
      {"shutdown not boolean", [&](Json& d) { settings(d)["original_shutdown"] = 0; }},
      {"restart not boolean", [&](Json& d) { settings(d)["original_restart"] = "true"; }},
      {"mixers negative", [&](Json& d) { settings(d)["original_mixers"] = -1; }},
      {"mixers above 32 bits", [&](Json& d) { settings(d)["original_mixers"] = 4294967296u; }},
      {"mixers fractional", [&](Json& d) { settings(d)["original_mixers"] = 3.0; }},
      {"monitor 3", [&](Json& d) { settings(d)["original_monitor"] = 3; }},
      {"monitor missing", [&](Json& d) { settings(d).erase("original_monitor"); }},
      {"settings not an object", [&](Json& d) { output(d)["settings"] = Json::array(); }},
      {"item id not an integer", [&](Json& d) { record(d)["tallyvane_original_item"] = "1"; }},
      {"visible missing", [&](Json& d) { record(d).erase("tallyvane_original_visible"); }},
      {"created not boolean", [&](Json& d) { record(d)["tallyvane_created"] = 1; }},
      {"widget item gone", [&](Json& d) { record(d)["tallyvane_original_item"] = 7; }},
      {"widget item twice",
       [&](Json& d) {
         Json& items = itemsOf(d, kSceneB);
         items.push_back(items[0]);
       }},
      {"widget item shows another source",
       [&](Json& d) { itemsOf(d, kSceneB)[0]["source_uuid"] = kText; }},
      {"widget without settings", [&](Json& d) { sourceOf(d, kWidget)["settings"] = 1; }},
  };
  for (const auto& [name, breakIt] : cases) {
    SCOPED_TRACE(name);
    Json document = loadFixture("two-scenes-and-group.json");
    breakIt(document);
    expectMappingError(document);
  }
}

TEST(RestoreCollectionJson, AnOutputSourceWithoutSettingsIsAJsonError) {
  Json document = loadFixture("two-scenes-and-group.json");
  sourceOf(document, kOutput).erase("settings");
  EXPECT_THROW(restoreCollectionJson(document), Json::out_of_range);
}

TEST(RestoreCollectionJson, RefusesEveryRefusedFixture) {
  int refused = 0;
  for (const auto& entry : fs::directory_iterator(tvtest::collectionFixtures() / "handmade")) {
    const std::string name = tvtest::nameOf(entry.path());
    if (name.rfind("refused-", 0) != 0)
      continue;
    SCOPED_TRACE(name);
    expectMappingError(parseCollection(tvtest::readFile(entry.path())));
    ++refused;
  }
  EXPECT_EQ(refused, 3);
}

// An output item that no source_uuid names and whose name another source bears too would be
// kept, and once the output source is gone OBS would show that other source in its place,
// while the widget stayed hidden. Such a collection is refused.
TEST(RestoreCollectionJson, RefusesAnOutputItemThatResolvesToNoSourceButBearsItsName) {
  Json document = loadFixture("two-scenes-and-group.json");
  itemsOf(document, kSceneB)[1].erase("source_uuid");
  Json resolvable = document;  // the name is still unique: the item resolves by name
  ASSERT_TRUE(restoreCollectionJson(resolvable));
  EXPECT_EQ(itemsOf(resolvable, kSceneB).size(), 2u);
  EXPECT_EQ(itemsOf(resolvable, kSceneB)[0]["visible"], false);

  sourceOf(document, kText)["name"] = sourceOf(document, kOutput)["name"];
  expectMappingError(document);
}

// The same for an item of a widget the plugin created: once the widget is gone, OBS would show
// the other source of its name there.
TEST(RestoreCollectionJson, RefusesAnItemThatResolvesToNoSourceButBearsAGoneWidgetsName) {
  Json document = loadFixture("created-widgets.json");
  Json& brb = itemsOf(document, "52525252-0000-4000-8000-000000000002");
  Json placed = brb[0];
  placed["source_uuid"] = "";
  placed["name"] = "Goal";
  brb.push_back(placed);
  sourceOf(document, kText)["name"] = "Goal";  // Goal is the once-placed widget's name
  expectMappingError(document);
}

TEST(ResolveItemSource, UsesTheSourceUuidThenTheOneSourceOfTheName) {
  Json document = Json::parse(R"({
    "sources": [{"name": "A", "uuid": "ua"}, {"name": "B", "uuid": "ub"}, {"name": "B", "uuid": "ub2"},
                {"name": "N", "uuid": ""}, {"name": "", "uuid": "ue"}],
    "groups": [{"name": "G", "uuid": "ug"}]})");
  const SourceIndex index(document);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"source_uuid": "ub", "name": "A"})", "ub"},  // the UUID wins over the name
      {R"({"source_uuid": "ue"})", "ue"},               // a source without a name
      {R"({"source_uuid": "ug"})", "ug"},               // a group
      {R"({"source_uuid": "", "name": "A"})", "ua"},
      {R"({"source_uuid": "zz", "name": "A"})", "ua"},  // an unknown UUID falls back to the name
      {R"({"source_uuid": 5, "name": "G"})", "ug"},
      {R"({"name": "B"})", ""},  // two sources bear it
      {R"({"name": "C"})", ""},  // none does
      {R"({"name": "N"})", ""},  // its one source has no UUID
      {R"({"source_uuid": "zz"})", ""},
      {R"([1, 2])", ""},
  };
  for (const auto& [item, uuid] : cases)
    EXPECT_EQ(resolveItemSource(index, Json::parse(item)), uuid) << item;
}

// Every collection fixture, hand-made or written by libobs: a refused one throws the mapping
// error; any other comes back without output sources, writes and reads back as the same
// document, and has nothing left to restore.
TEST(RestoreCollectionJson, HoldsForEveryCollectionFixture) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tvtest::collectionFixtures())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json")
      continue;
    const std::string name = tvtest::nameOf(entry.path());
    SCOPED_TRACE(name);
    ++count;
    Json document = parseCollection(tvtest::readFile(entry.path()));
    if (name.rfind("refused-", 0) == 0) {
      expectMappingError(document);
      continue;
    }
    const Json original = document;
    if (!restoreCollectionJson(document)) {
      EXPECT_EQ(document, original);
      continue;
    }
    EXPECT_FALSE(hasOutputSource(document));
    Json again = parseCollection(collectionText(document));
    EXPECT_EQ(again, document);
    EXPECT_FALSE(restoreCollectionJson(again));
  }
  EXPECT_GE(count, 6);
}

}  // namespace
}  // namespace actions
