// The shipped level's popup UI, as loaded: one popup of the right kind for every building, each
// with the card's texts, every button bound to a handler that exists, and every popup closed at
// the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/ui/button.h"
#include "ui/BarrackPopupUI.h"
#include "ui/IPopup.h"
#include "ui/PopupInfo.h"
#include "ui/UIManager.h"
#include "ui/UpgradeAd.h"
#include "ui/WatchTowerPopupUI.h"

using namespace bf;

namespace {

// Loads the real scene at build index 1 from the source tree's assets and checks its popup wiring
// without playing it. SetUp installs an empty store and a world, loads, runs one frame and looks
// up the popup root and its UIManager. One test then goes from each building kind through the
// manager's info list to the popup behind it. The other collects the buttons under the root and
// matches their calls against the messages that the target's components register.
class ShippedPopups : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStore(&store);
    World::SetCurrent(&world);
    SceneLoadResult r = loader.LoadBuildIndex(1);
    // A failed assertion here skips the test body, though TearDown still runs. The empty() guard
    // is needed because front() on an empty list is undefined.
    ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front());
    world.Step(1.0f / 60);
    ui = world.FindByPath("/PopupUI");
    ASSERT_NE(ui, nullptr);
    manager = ui->GetComponent<UIManager>();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // Cleared while `world` still exists, so the global pointer never refers to a destroyed
    // member.
    World::SetCurrent(nullptr);
    SetStore(nullptr);
  }

  static bool Handles(const Component& c, const std::string& message) {
    // Climbs from the component's own type through its bases, so a handler registered on a base
    // class counts for the derived one too.
    for (const ComponentType* t = c.type(); t; t = t->base)
      for (const auto& [name, handler] : t->messages)
        if (name == message) return true;
    return false;
  }

  MemoryKeyValueStore store;
  World world;
  // Has to be declared after `world`, which it takes at construction.
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  GameObject* ui = nullptr;
  UIManager* manager = nullptr;
};

TEST_F(ShippedPopups, EveryBuildingKindHasItsOwnPopupWithTheCardsTexts) {
  struct Expect {
    BaseType kind;
    const char* type;
  };
  const std::vector<Expect> kinds = {
      {BaseType::PlayerTownHall, "TownHallPopupUI"},
      {BaseType::Marketplace, "MarketPopupUI"},
      {BaseType::AutoMiner, "AutoMinePopupUI"},
      {BaseType::Blacksmith, "BlackSmithPopupUI"},
      {BaseType::Hospital, "HospitalPopupUI"},
      {BaseType::BarrackSwordsman, "BarrackPopupUI"},
      {BaseType::BarrackArcher, "BarrackPopupUI"},
      {BaseType::BarrackStables, "BarrackPopupUI"},
      {BaseType::WatchTower, "WatchTowerPopupUI"},
      {BaseType::WatchTower2, "WatchTowerPopupUI"},
      {BaseType::Tank, "BarrackPopupUI"},
      {BaseType::Fighter, "BarrackPopupUI"},
  };
  // Makes a newly added kind fail here until the table has a row for it; the rows now number
  // twelve.
  ASSERT_EQ(kinds.size(), static_cast<size_t>(kBaseTypeCount));
  for (const Expect& e : kinds) {
    SCOPED_TRACE(EnumName(e.kind));
    int entries = 0;
    // Adds one per matching entry and skips null references. Counting separately from InfoFor()
    // exposes duplicates, which a single lookup would not show.
    for (const Ref<PopupInfo>& info : manager->popupInfos) entries += info && info->baseType == e.kind;
    EXPECT_EQ(entries, 1);
    PopupInfo* info = manager->InfoFor(e.kind);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->title.empty());
    EXPECT_FALSE(info->desc.empty());
    IPopup* popup = info->popup.get();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ClassOf(*popup)->type->name, e.type);
    // The barrack kinds sell their own soldiers; each tower raises its own level.
    if (auto* barrack = dynamic_cast<BarrackPopupUI*>(popup)) {
      // Indexed by the soldier type's numeric value, so the order must follow that enum: value 0
      // expects the swordsman barrack, value 3 the tank. A new soldier type needs an entry here.
      const BaseType forKind[] = {BaseType::BarrackSwordsman, BaseType::BarrackArcher, BaseType::BarrackStables,
                                  BaseType::Tank, BaseType::Fighter};
      EXPECT_EQ(forKind[static_cast<int>(barrack->npcType)], e.kind);
    }
    if (auto* tower = dynamic_cast<WatchTowerPopupUI*>(popup)) {
      EXPECT_EQ(tower->baseType, e.kind);
    }
    EXPECT_EQ(popup->transform()->localScale(), Vector3::zero()) << "every popup starts closed";
    EXPECT_FALSE(popup->isOpened);
  }
  EXPECT_NE(manager->baseInfoPopup.get(), nullptr);
  ASSERT_NE(manager->respawnUI.get(), nullptr);
  EXPECT_FALSE(manager->respawnUI->activeSelf());
  EXPECT_NE(manager->joystick.get(), nullptr);
}

TEST_F(ShippedPopups, EveryButtonIsBoundToAHandlerItsTargetHas) {
  std::vector<Button*> buttons;
  // `true` takes in inactive objects too, so buttons that are hidden at the start are checked as
  // well.
  ui->GetComponentsInChildren<Button>(buttons, true);
  // Keeps the loop from passing on an empty or nearly empty list.
  EXPECT_GT(buttons.size(), 30u);
  for (Button* b : buttons) {
    SCOPED_TRACE(b->gameObject()->Path());
    // A video-upgrade button adds its own handler at creation, when it is first shown.
    if (b->GetComponent<UpgradeAd>()) {
      b->gameObject()->SetActive(true);
      // Exactly one handler, so a click cannot grant twice. The scene-call checks below are
      // skipped for this button.
      EXPECT_EQ(b->onClick.Count(), 1);
      continue;
    }
    ASSERT_FALSE(b->onClickCalls.empty());
    for (const ButtonCall& call : b->onClickCalls) {
      ASSERT_NE(call.target.get(), nullptr);
      bool handled = false;
      // One component that knows the message is enough; the others on the target may lack it.
      for (const auto& c : call.target->components()) handled = handled || Handles(*c, call.message);
      EXPECT_TRUE(handled) << call.message << " on " << call.target->Path();
    }
  }
}

}  // namespace
