// A level's popup UI in small: a canvas with the UIManager, the joystick, the respawn panel and
// the popups a test adds, beside the player's health (DataManager) and the camera rig. The event
// hub's traffic that the popups cause is written into `events`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/PlayerLife.h"
#include "feedback_recorder.h"
#include "platform/base/kv_store.h"
#include "platform/base/log.h"
#include "platform/scene/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "platform/ui/input.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect.h"
#include "player/FollowTarget.h"
#include "ui/IPopup.h"
#include "ui/PopupInfo.h"
#include "ui/UIManager.h"

namespace bf::testing {

// Builds a small live UI in memory and records what it does. SetUp puts in the fixture's own
// store, log sink and world, then makes the player, data, rig and UI objects detached. A test
// hangs its popups under the UI, and Begin() spawns everything and runs one frame. From there the
// test raises zone events, lets time pass with Step(), and reads the outcome from the popups, the
// manager, the store or the recorded lists. TearDown takes back the listeners, the last popup, the
// store and the log sink, because these are shared beyond one fixture.
inline constexpr float kFrame = 1.0f / 60.0f;

// One level track as the popups need it: the caption, the price label under its price holder
// inside the level-up holder, and the video alternative beside the price holder.
struct Track {
  Text* level = nullptr;
  Text* price = nullptr;
  GameObject* priceHolder = nullptr;
  UIGroup* holder = nullptr;
  GameObject* ad = nullptr;
  Button* button = nullptr;

  // Both checks read the object's own activeSelf flag; the state of the holder's group around it
  // does not enter into them.
  bool PriceShown() const { return priceHolder->activeSelf(); }
  bool AdShown() const { return ad->activeSelf(); }
};

class PopupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink that was in place is kept, so that TearDown can put it back before the captured
    // `this` goes away.
    previousLog_ = SetLogSink([this](std::string_view line) { log.emplace_back(line); });
    SetStore(&store);
    World::SetCurrent(&world);
    Screen::SetSize(540, 960);
    Input::Reset();
    feedback.Attach(world);

    playerGo = world.CreateDetached("Player");
    playerGo->transform()->SetPosition({3, 0, -40});
    life = playerGo->AddComponent<PlayerLife>();
    life->health = 100;
    dataGo = world.CreateDetached("Data");
    dataGo->AddComponent<DataManager>()->playerLife = life;
    rigGo = world.CreateDetached("Rig");
    rig = rigGo->AddComponent<FollowTarget>();

    ui = world.CreateDetached("UI");
    ui->AddComponent<Canvas>();
    ui->AddComponent<RectTransform>();
    manager = ui->AddComponent<UIManager>();
    GameObject* stickGo = world.CreateDetached("Joystick", ui);
    stickGo->AddComponent<RectTransform>();
    joystick = stickGo->AddComponent<FloatingJoystick>();
    manager->joystick = joystick;
    respawn = world.CreateDetached("RespawnPanel", ui);
    // Starts inactive, so a test that later finds it active knows that the defeat handling
    // switched it on.
    respawn->SetActive(false);
    manager->respawnUI = respawn;

    // Subscribed before anything is spawned, so events raised during Begin() are recorded too.
    Listen();
  }

  void TearDown() override {
    // The hub's events are static and the listeners capture `this`; one left behind would write
    // into a destroyed fixture when a later test raises its event.
    for (std::uintptr_t id = 0; id < kListeners; ++id) Unlisten(id);
    // Static as well, and it would otherwise point at a popup of this test's world.
    IPopup::LastPopup = nullptr;
    Input::Reset();
    SetStore(nullptr);
    SetLogSink(previousLog_);
  }

  // A popup of type T on its own object under the UI, with its UI group, and (when kind is given)
  // the PopupInfo that ties it to a building kind. Add its widgets, then Begin().
  template <class T>
  T* AddPopup(const std::string& name, const BaseType* kind = nullptr, const std::string& title = "",
              const std::string& desc = "") {
    GameObject* go = world.CreateDetached(name, ui);
    go->AddComponent<RectTransform>();
    go->AddComponent<UIGroup>();
    T* popup = go->AddComponent<T>();
    // Without a kind the popup gets no entry in popupInfos, so the manager has nothing that ties
    // it to a zone; the test must open it by other means.
    if (kind) {
      auto* info = go->AddComponent<PopupInfo>();
      info->baseType = *kind;
      info->title = title;
      info->desc = desc;
      manager->popupInfos.push_back(info);
    }
    return popup;
  }
  template <class T>
  T* AddPopup(const std::string& name, BaseType kind, const std::string& title = "", const std::string& desc = "") {
    // Passing the parameter's address is enough, since the other overload copies the value before
    // it returns.
    return AddPopup<T>(name, &kind, title, desc);
  }

  GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* go = world.CreateDetached(name, parent);
    go->AddComponent<RectTransform>();
    return go;
  }
  Text* Label(GameObject* parent, const std::string& name) { return Child(parent, name)->AddComponent<Text>(); }
  UIGroup* Group(GameObject* parent, const std::string& name) { return Child(parent, name)->AddComponent<UIGroup>(); }
  Button* ButtonOn(GameObject* parent, const std::string& name) {
    GameObject* go = Child(parent, name);
    go->AddComponent<Image>();
    return go->AddComponent<Button>();
  }

  // The widgets of one track under a popup's object.
  Track MakeTrack(IPopup* popup, const std::string& name) {
    // The nesting matters: the level label and the holder sit under the popup, the button under
    // the holder, and both the price holder and the ad under the button. Hiding the price holder
    // therefore takes the price label with it but leaves the ad alone.
    Track t;
    t.level = Label(popup->gameObject(), name + "Level");
    t.holder = Group(popup->gameObject(), name + "Holder");
    t.button = ButtonOn(t.holder->gameObject(), "Button");
    t.priceHolder = Child(t.button->gameObject(), "PriceHolder");
    t.price = Label(t.priceHolder, "Price");
    t.ad = Child(t.button->gameObject(), "AdUpgrade");
    return t;
  }

  // Everything comes alive together, as the scene loader does it.
  void Begin() {
    // The UI goes last, so the data, player and rig objects are already in the world when the
    // manager and popups arrive. Spawning `ui` brings in the children attached to it, which is why
    // popups and widgets have to be added before this call.
    world.Spawn(dataGo);
    world.Spawn(playerGo);
    world.Spawn(rigGo);
    world.Spawn(ui);
    Step(kFrame);
  }

  void Step(float seconds) {
    // Runs whole frames only. The half-frame margin absorbs the rounding that builds up in `t`:
    // for 0.2 seconds the limit is about 0.192, so the twelfth step (t = 0.183) runs and a
    // thirteenth (t = 0.2) does not. Step(kFrame) is exactly one frame.
    for (float t = 0; t < seconds - kFrame / 2; t += kFrame) world.Step(kFrame);
  }

  // Walks onto a finished building's zone and off it again.
  void Enter(BaseType kind) { EventsController::RaiseUpgradeShowEvent(kind); }
  void Leave() { EventsController::RaiseUpgradeCloseEvent(); }

  static bool Open(const IPopup* p) {
    // Flag, input and scale must all agree, and the scale must be exactly one. A popup whose scale
    // is still between zero and one is neither Open nor Closed, so step through kTweenTime before
    // asking, and do not use one check as the negation of the other.
    return p->isOpened && p->canvasGroup->interactable && p->transform()->localScale() == Vector3::one();
  }
  static bool Closed(const IPopup* p) {
    return !p->isOpened && !p->canvasGroup->interactable && p->transform()->localScale() == Vector3::zero();
  }
  // Read straight from the store, so these show what has been saved. Bricks are kept under the key
  // "Rock".
  int Coins() const { return store.GetInt("Coin"); }
  int Bricks() const { return store.GetInt("Rock"); }
  int Count(const std::string& entry) const {
    int n = 0;
    // Whole entries are compared, so "coins 5" does not count "coins 50".
    for (const std::string& e : events) n += e == entry;
    return n;
  }

  // Declared ahead of `world`, and so destroyed after it, as are the recorder and both lists.
  MemoryKeyValueStore store;
  FeedbackRecorder feedback;
  std::vector<std::string> log;
  std::vector<std::string> events;
  World world;
  GameObject* playerGo = nullptr;
  PlayerLife* life = nullptr;
  GameObject* dataGo = nullptr;
  GameObject* rigGo = nullptr;
  FollowTarget* rig = nullptr;
  GameObject* ui = nullptr;
  UIManager* manager = nullptr;
  FloatingJoystick* joystick = nullptr;
  GameObject* respawn = nullptr;

 private:
  // Must stay one above the highest id used in Listen(), here 11, or TearDown misses the last
  // listeners.
  static constexpr std::uintptr_t kListeners = 12;

  void Note(std::string e) { events.push_back(std::move(e)); }
  void Listen() {
    using E = EventsController;
    // Tests match these texts literally, so changing one breaks the Count() calls that look for
    // it. Each subscription needs its own id, because `this` and the id together are the key for
    // removing it.
    E::OnTownHallLevelUpEvent.Subscribe(this, 0, [this] { Note("town hall level up"); });
    E::OnWatchTowerLevelUpEvent.Subscribe(this, 1,
                                          [this](BaseType t) { Note(std::string("tower level up ") + EnumName(t)); });
    E::OnMinerLevelUpEvent.Subscribe(this, 2, [this] { Note("miner level up"); });
    E::OnPlayerLevelUpEvent.Subscribe(this, 3, [this] { Note("player level up"); });
    E::OnDamageLevelUpEvent.Subscribe(this, 4, [this] { Note("damage level up"); });
    E::OnArmorLevelUpEvent.Subscribe(this, 5, [this] { Note("armour level up"); });
    E::OnPlayerHealEvent.Subscribe(this, 6, [this] { Note("heal"); });
    E::OnBulkUseRockEvent.Subscribe(this, 7, [this](int n) { Note("use bricks " + std::to_string(n)); });
    // Only the amount is recorded; the position is dropped.
    E::OnPlayerGetCoinEvent.Subscribe(this, 8, [this](int n, Vector3) { Note("coins " + std::to_string(n)); });
    E::OnBarrackUpdateEvent.Subscribe(this, 9, [this](NPCType t) { Note(std::string("barrack ") + EnumName(t)); });
    E::OnPlayerReviveEvent.Subscribe(this, 10, [this] { Note("revive"); });
    E::OnWaveStartEvent.Subscribe(this, 11, [this] { Note("wave start"); });
  }
  void Unlisten(std::uintptr_t id) {
    using E = EventsController;
    // Tries the id on every event, so TearDown need not know which id belongs to which event. A
    // new event needs a line both here and in Listen().
    E::OnTownHallLevelUpEvent.Unsubscribe(this, id);
    E::OnWatchTowerLevelUpEvent.Unsubscribe(this, id);
    E::OnMinerLevelUpEvent.Unsubscribe(this, id);
    E::OnPlayerLevelUpEvent.Unsubscribe(this, id);
    E::OnDamageLevelUpEvent.Unsubscribe(this, id);
    E::OnArmorLevelUpEvent.Unsubscribe(this, id);
    E::OnPlayerHealEvent.Unsubscribe(this, id);
    E::OnBulkUseRockEvent.Unsubscribe(this, id);
    E::OnPlayerGetCoinEvent.Unsubscribe(this, id);
    E::OnBarrackUpdateEvent.Unsubscribe(this, id);
    E::OnPlayerReviveEvent.Unsubscribe(this, id);
    E::OnWaveStartEvent.Unsubscribe(this, id);
  }

  LogSink previousLog_;
};

}  // namespace bf::testing
