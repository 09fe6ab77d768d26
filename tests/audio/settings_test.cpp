// The settings switches, the panel that holds them, the vibration gate and the click sound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/HapticManager.h"
#include "audio/PlayButtonClickAudio.h"
#include "audio/SettingsUI.h"
#include "audio/ToggleButton.h"
#include "core/EventsController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/world.h"
#include "platform/services/services.h"
#include "platform/services/settings.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "services/OutsideServices.h"

using namespace bf;

namespace {

constexpr float kDt = 1.0f / 60.0f;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStore(&store);
    World::SetCurrent(&world);
    // The lookup passed last answers nothing for any name, so the settings come from the JSON text
    // given here.
    Settings settings =
        ParseSettings(R"({"pages": {"privacy_policy": "https://brickfront.example/privacy"}})", "the test's settings",
                      [](const char*) -> std::optional<std::string> { return std::nullopt; });
    // The opener records the address instead of opening a page, and reports success.
    services = std::make_unique<LocalServices>(settings, ::testing::TempDir(), [this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
    InstallOutsideServices(world, services->Services());
    // Subscribed before a switch exists, so the announcement a switch makes on being enabled is
    // recorded too.
    EventsController::OnToggleButtonPressed.Subscribe(this, kListener,
                                                      [this](ToggleType t) { announced.push_back(t); });
  }
  void TearDown() override {
    // A world that goes away disables nothing, so its handlers are dropped here.
    EventsController::OnToggleButtonPressed.Clear();
    EventsController::OnWaveStartEvent.Clear();
    World::SetCurrent(nullptr);
    SetStore(nullptr);
  }

  struct Switch {
    ToggleButton* toggle;
    Button* button;
  };
  // The toggle sits on the row and its button on a child. Type, button and sprites are set before
  // Spawn, because spawning enables the toggle, which at once reads its key, writes it back, shows
  // a sprite and announces itself.
  Switch MakeSwitch(ToggleType type) {
    GameObject* row = world.CreateDetached("Row");
    GameObject* knob = world.CreateDetached("Switch", row);
    knob->AddComponent<Image>();
    auto* button = knob->AddComponent<Button>();
    auto* toggle = row->AddComponent<ToggleButton>();
    toggle->toggleType = type;
    toggle->button = button;
    toggle->toggleOn = "knob";
    toggle->toggleOff = "ring";
    world.Spawn(row);
    return {toggle, button};
  }
  // Steps whole frames until the time is covered, so 0.15 s takes nine or ten of them, as the
  // float sum falls.
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += kDt) world.Step(kDt);
  }
  int Pulses() const { return services->haptics.Total(); }

  static constexpr std::uintptr_t kListener = 1;
  // Members are destroyed from the last to the first: the world goes before the services it was
  // handed, and the services before the list their opener writes to. Keep that order when adding a
  // member.
  MemoryKeyValueStore store;
  std::vector<std::string> opened;
  std::unique_ptr<LocalServices> services;
  World world;
  std::vector<ToggleType> announced;
};

TEST_F(SettingsTest, ASwitchStartsOnStoresZeroForOnAndOneForOffAndAnnouncesEveryState) {
  const ToggleType types[] = {ToggleType::IsSound, ToggleType::IsMusic, ToggleType::IsHaptic, ToggleType::IsZoomed,
                              ToggleType::None};
  for (ToggleType type : types) {
    // The store key is the enumerator's own name, such as "IsSound".
    const std::string key = EnumName(type);
    SCOPED_TRACE(key);
    announced.clear();
    Switch s = MakeSwitch(type);
    std::vector<bool> told;
    // Subscribed after the spawn, so it hears the two clicks but not the enable: two entries here
    // against three in announced.
    s.toggle->OnToggle.Subscribe(this, 2, [&told](bool on) { told.push_back(on); });
    EXPECT_TRUE(s.toggle->state) << "an absent key reads on";
    EXPECT_EQ(store.GetInt(key), 0);
    EXPECT_TRUE(store.HasKey(key)) << "enabling writes the key";
    EXPECT_EQ(s.button->image()->sprite, "knob");
    s.button->Click();
    EXPECT_FALSE(s.toggle->state);
    EXPECT_EQ(store.GetInt(key), 1);
    EXPECT_EQ(s.button->image()->sprite, "ring");
    s.button->Click();
    EXPECT_EQ(store.GetInt(key), 0);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_EQ(announced, std::vector<ToggleType>(3, type)) << "the enable, then each click";
  }
}

TEST_F(SettingsTest, EnablingASwitchAgainReadsTheStoreAndAnnouncesItselfEvenWithNothingChanged) {
  store.SetInt("IsZoomed", 1);
  Switch s = MakeSwitch(ToggleType::IsZoomed);
  EXPECT_FALSE(s.toggle->state);
  s.toggle->gameObject()->SetActive(false);
  s.button->Click();
  EXPECT_EQ(store.GetInt("IsZoomed"), 1) << "a disabled switch does not hear its button";
  s.toggle->gameObject()->SetActive(true);
  // One announcement from the spawn and one from the second enable; the click in between, made
  // while the row was inactive, adds none.
  EXPECT_EQ(announced, std::vector<ToggleType>(2, ToggleType::IsZoomed));
  EXPECT_EQ(store.GetInt("IsZoomed"), 1);
}

TEST_F(SettingsTest, AClickSoundOnASwitchsButtonSurvivesTheSwitchBeingDisabled) {
  GameObject* am = world.CreateDetached("AudioManager");
  auto* manager = am->AddComponent<AudioManager>();
  GameObject* clickGo = world.CreateDetached("buttonAS", am);
  auto* click = clickGo->AddComponent<AudioSource>();
  click->clip = "buttonClick";
  click->playOnAwake = false;
  manager->buttonAS = click;
  world.Spawn(am);

  GameObject* row = world.CreateDetached("Row");
  auto* button = row->AddComponent<Button>();
  auto* toggle = row->AddComponent<ToggleButton>();
  toggle->toggleType = ToggleType::IsSound;
  toggle->button = button;
  // Added after the toggle, so its click handler runs second and sees the state the switch has
  // just stored.
  row->AddComponent<PlayButtonClickAudio>();
  world.Spawn(row);

  button->Click();  // sound off: the switch goes first, so no click
  EXPECT_FALSE(click->isPlaying());
  button->Click();  // on again, and the click says so at once
  EXPECT_TRUE(click->isPlaying());
  click->Stop();
  toggle->SetEnabled(false);
  toggle->SetEnabled(true);  // its handler now comes after the click's
  // The click's handler now runs first. It finds sound on at the first press and plays, then the
  // switch goes off; at the second press it finds sound off, then the switch goes on. One click
  // sounds, and the store ends at 0.
  button->Click();
  button->Click();
  EXPECT_TRUE(click->isPlaying()) << "the click's handler is still there";
  EXPECT_EQ(store.GetInt("IsSound"), 0);
}

TEST_F(SettingsTest, TheSettingsButtonFadesThePanelAndTurnsAnEighthAndBack) {
  GameObject* go = world.CreateDetached("Settings");
  auto* panel = world.CreateDetached("Panel", go)->AddComponent<UIGroup>();
  panel->alpha = 0;
  auto* button = world.CreateDetached("SettingsButton", go)->AddComponent<Button>();
  auto* ui = go->AddComponent<SettingsUI>();
  ui->canvasGroup = panel;
  world.Spawn(go);
  // Folds 0 to 360 into -180 to 180, so a button a hair below zero, at 359.995, reads -0.005 and
  // passes the nearness check.
  auto angle = [&] {
    const float z = button->transform()->localEulerAngles().z;
    return z > 180 ? z - 360 : z;
  };

  ui->ToggleSettings(button);
  EXPECT_TRUE(ui->on);
  // A look in mid-fade: the alpha has to be on its way, not already at 1. By 0.35 s in all, fade
  // and turn must be finished.
  Run(0.15f);
  EXPECT_GT(panel->alpha, 0.2f);
  EXPECT_LT(panel->alpha, 0.8f);
  Run(0.2f);
  EXPECT_FLOAT_EQ(panel->alpha, 1);
  EXPECT_NEAR(angle(), 45, 0.01f);

  ui->ToggleSettings(button);
  Run(0.35f);
  EXPECT_FALSE(ui->on);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
  EXPECT_NEAR(angle(), 0, 0.01f);

  // Quick presses cut each turn short, and still the button comes back to where it started.
  for (int i = 0; i < 5; ++i) {
    ui->ToggleSettings(button);
    Run(0.05f);
  }
  // The sixth press since the panel was closed. An even number ends closed, and this one gets the
  // full 0.35 s.
  ui->ToggleSettings(button);
  Run(0.35f);
  EXPECT_FALSE(ui->on);
  EXPECT_NEAR(angle(), 0, 0.01f);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
}

TEST_F(SettingsTest, ThePrivacyLinkOpensThePageOfTheSettings) {
  auto* ui = world.CreateObject("Settings")->AddComponent<SettingsUI>();
  ui->OpenPrivacy();
  EXPECT_EQ(opened, std::vector<std::string>{"https://brickfront.example/privacy"});
}

TEST_F(SettingsTest, VibrationObeysItsSwitchAndTheWaveStartTapsOnlyWhileTheManagerIsEnabled) {
  HapticManager::Light();
  HapticManager::Medium();
  HapticManager::Heavy();
  EXPECT_EQ(services->haptics.Count(HapticImpact::Light), 1);
  EXPECT_EQ(services->haptics.Count(HapticImpact::Medium), 1);
  EXPECT_EQ(services->haptics.Count(HapticImpact::Heavy), 1);

  auto* haptics = world.CreateObject("HapticManager")->AddComponent<HapticManager>();
  EventsController::RaiseWaveStartEvent();
  EXPECT_EQ(services->haptics.Count(HapticImpact::Light), 2);
  haptics->SetEnabled(false);
  EventsController::RaiseWaveStartEvent();
  // Three direct calls and the first wave make 4; the second wave met a disabled manager and adds
  // nothing.
  EXPECT_EQ(Pulses(), 4);

  Switch vibration = MakeSwitch(ToggleType::IsHaptic);
  vibration.button->Click();
  EXPECT_EQ(store.GetInt("IsHaptic"), 1);
  // Enabled again, so the silence checked below is due to the switch and not to a disabled
  // manager.
  haptics->SetEnabled(true);
  HapticManager::Light();
  HapticManager::Medium();
  HapticManager::Heavy();
  // Handing the library in directly must not get past the switch either.
  HapticManager::Impact(HapticImpact::Heavy, &services->haptics);
  EventsController::RaiseWaveStartEvent();
  EXPECT_EQ(Pulses(), 4) << "switched off, nothing reaches the library";
}

}  // namespace
