// The scene inventory over a real libobs collection, listed through the frontend stand-in.
// The program's end checks that libobs counts no allocation left: every item reference the
// inventory took was released exactly once.

#include "host/obs/scene_inventory.h"

#include <gtest/gtest.h>

#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/widget_source.h"

namespace {

using host::buildSceneInventory;
using host::Placement;
using host::placementsOf;
using tvtest::Frontend;
using tvtest::ObsHost;

class SceneInventory : public testing::Test {
 protected:
  void SetUp() override {
    tvtest::registerWidgetSource();
    frontend_ = &Frontend::install(ObsHost::scratch() / "config");
  }
  void TearDown() override { frontend_->clear(); }

  OBSSourceAutoRelease widget(const char* name) {
    return obs_source_create(tvtest::kWidgetSourceId, name, nullptr, nullptr);
  }

  // "scene path: source" for each placement, in order.
  static std::vector<std::string> describe(const std::vector<Placement>& placements) {
    std::vector<std::string> out;
    for (const Placement& p : placements) {
      out.push_back(p.path + ": " + obs_source_get_name(obs_sceneitem_get_source(p.item)));
    }
    return out;
  }

  Frontend* frontend_ = nullptr;
};

TEST_F(SceneInventory, NoScenesGiveThreeEmptyLists) {
  const auto inventory = buildSceneInventory();
  EXPECT_TRUE(inventory.sceneNames.empty());
  EXPECT_TRUE(inventory.visited.empty());
  EXPECT_TRUE(inventory.placements.empty());
}

TEST_F(SceneInventory, ListsScenesInFrontendOrderAndGroupsDepthFirst) {
  obs_scene_t* main = frontend_->addScene("Main");
  obs_scene_t* second = frontend_->addScene("Second");
  auto donations = widget("Donations");
  auto follows = widget("Follows");
  auto inner = widget("Deep");

  obs_scene_add(main, donations);  // bottom
  obs_sceneitem_t* alerts = obs_scene_add_group(main, "Alerts");
  obs_sceneitem_group_add_item(alerts, obs_scene_add(main, follows));
  obs_sceneitem_t* nested = obs_scene_add_group(main, "Inner");
  obs_sceneitem_t* deep = obs_scene_add(main, inner);
  obs_sceneitem_group_add_item(nested, deep);
  obs_sceneitem_group_add_item(alerts, nested);
  obs_scene_add(main, donations);  // the same source again, on top
  obs_scene_add(second, follows);

  const auto inventory = buildSceneInventory();
  EXPECT_EQ(inventory.sceneNames, (std::vector<std::string>{"Main", "Second"}));
  // libobs puts an item moved into a group at the group's bottom: Inner lies below Follows.
  EXPECT_EQ(describe(inventory.placements), (std::vector<std::string>{
                                                "Main: Donations",
                                                "Main: Alerts",
                                                "Main / Alerts: Inner",
                                                "Main / Alerts / Inner: Deep",
                                                "Main / Alerts: Follows",
                                                "Main: Donations",
                                                "Second: Follows",
                                            }));
  // Items inside a group stand in the group's inner scene.
  EXPECT_EQ(inventory.placements[0].scene, main);
  EXPECT_EQ(inventory.placements[2].scene, obs_sceneitem_group_get_scene(alerts));
  EXPECT_EQ(inventory.placements[3].scene, obs_sceneitem_group_get_scene(nested));
  EXPECT_EQ(inventory.placements[4].scene, obs_sceneitem_group_get_scene(alerts));
  EXPECT_EQ(inventory.visited.size(), 4u);  // two scenes, two groups

  // A source placed twice in one scene: two placements, same scene and path.
  const auto twice = placementsOf(inventory, donations);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0].scene, twice[1].scene);
  EXPECT_EQ(twice[0].path, "Main");
  EXPECT_NE(twice[0].item.Get(), twice[1].item.Get());
  EXPECT_EQ(describe(placementsOf(inventory, follows)),
            (std::vector<std::string>{"Main / Alerts: Follows", "Second: Follows"}));
  auto nowhere = widget("Nowhere");
  EXPECT_TRUE(placementsOf(inventory, nowhere).empty());
}

TEST_F(SceneInventory, ANestedSceneIsListedOnceUnderItsOwnName) {
  obs_scene_t* first = frontend_->addScene("First");
  obs_scene_t* shared = frontend_->addScene("Shared");
  obs_scene_t* last = frontend_->addScene("Last");
  auto donations = widget("Donations");
  obs_scene_add(shared, donations);
  obs_scene_add(first, obs_scene_get_source(shared));  // a scene shown as a source
  obs_scene_add(last, obs_scene_get_source(shared));

  const auto inventory = buildSceneInventory();
  EXPECT_EQ(describe(inventory.placements), (std::vector<std::string>{
                                                "First: Shared",
                                                "Shared: Donations",
                                                "Last: Shared",
                                            }));
  EXPECT_EQ(describe(placementsOf(inventory, donations)),
            (std::vector<std::string>{"Shared: Donations"}));
}

TEST_F(SceneInventory, HoldsItsItemsAfterTheSceneLetsGoAndReleasesThemOnce) {
  obs_scene_t* main = frontend_->addScene("Main");
  auto donations = widget("Donations");
  obs_sceneitem_t* item = obs_scene_add(main, donations);
  std::vector<Placement> kept;
  {
    const auto inventory = buildSceneInventory();
    kept = placementsOf(inventory, donations);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].item.Get(), item);
  obs_sceneitem_remove(item);  // the scene drops it; the copy's reference keeps it valid
  EXPECT_EQ(obs_sceneitem_get_source(kept[0].item), donations.Get());
  kept.clear();
}

}  // namespace
