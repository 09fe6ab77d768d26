// A world holding the persistent GameService with its three services, on local outside services
// that a test controls: an in-memory store, an ad network with short timings, an in-memory
// analytics sink, the social log, and a device whose clock moves with the frames.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/GameService.h"
#include "platform/base/kv_store.h"
#include "platform/base/log.h"
#include "platform/scene/world.h"
#include "platform/services/services.h"
#include "services/Ads.h"
#include "services/Analytics.h"
#include "services/OutsideServices.h"
#include "services/Rate.h"

namespace bf {

// Readable failures: parameters print as their values.
inline void PrintTo(const AnalyticsValue& v, std::ostream* os) {
  switch (v.type()) {
    case AnalyticsValue::Type::Integer:
      *os << v.integer();
      return;
    case AnalyticsValue::Type::Boolean:
      *os << (v.boolean() ? "true" : "false");
      return;
    case AnalyticsValue::Type::Text:
      *os << '"' << v.text() << '"';
      return;
  }
}

}  // namespace bf

namespace bf::testing {

inline constexpr float kFrame = 1.0f / 60.0f;
inline const std::string kSdkKey = "svc_test_key_" + std::string(73, 'k');

class ServicesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLog_ = SetLogSink([this](std::string_view line) { log.emplace_back(line); });
    SetStore(&store);
    settings.adSdkKey = kSdkKey;
    settings.interstitialAdUnitId = "inter";
    settings.rewardedAdUnitId = "reward";
    settings.bannerAdUnitId = "banner";
    LocalAdBehaviour& b = network.Behaviour();
    b.initDelaySeconds = 0.5;
    b.loadDelaySeconds = 1.0;
    b.interstitialCountdownSeconds = 1;
    b.rewardedCountdownSeconds = 2;
    b.bannerRefreshSeconds = 0;
    device.SetFixedNow({2024, 3, 7, 9, 5, 3});
    device.SetLauncher([this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
    World::SetCurrent(&world);
    // An empty main scene: the persistent objects stay across its loads.
    world.SetSceneBuilder([](World& w, int) {
      w.CreateObject("Level")->AddComponent<DataManager>();
      return true;
    });
  }

  void TearDown() override {
    SetStore(nullptr);
    SetLogSink(previousLog_);
  }

  // The services as the start-up scene holds them, then the main scene; `configure` may change the
  // components before they come alive.
  template <class F>
  void Start(F configure) {
    PlatformServices p;
    p.ads = &network;
    p.analytics = &sink;
    p.social = &social;
    p.device = &device;
    p.settings = &settings;
    InstallOutsideServices(world, p);
    GameObject* root = world.CreateDetached("GameService");
    root->AddComponent<GameService>();
    ads = world.CreateDetached("Ads", root)->AddComponent<Ads>();
    analytics = world.CreateDetached("Analytics", root)->AddComponent<Analytics>();
    rate = world.CreateDetached("Rate", root)->AddComponent<Rate>();
    configure();
    world.Spawn(root);
    world.LoadSceneNow(1);
  }
  void Start() {
    Start([] {});
  }

  // Game time and the device's clock move together.
  void Step(float seconds) {
    for (float t = 0; t < seconds - kFrame / 2; t += kFrame) {
      device.AdvanceClock(kFrame);
      world.Step(kFrame);
    }
  }

  // Names of the events the sink got, in order.
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const AnalyticsEvent& e : sink.events) names.push_back(e.name);
    return names;
  }
  // The events of one name.
  std::vector<AnalyticsEvent> Events(const std::string& name) const {
    std::vector<AnalyticsEvent> out;
    for (const AnalyticsEvent& e : sink.events)
      if (e.name == name) out.push_back(e);
    return out;
  }
  int LogCount(const std::string& line) const {
    int n = 0;
    for (const std::string& l : log) n += l == line;
    return n;
  }

  MemoryKeyValueStore store;
  Settings settings;
  LocalAdNetwork network;
  MemoryAnalyticsSink sink;
  LocalSocialLog social;
  LocalDevice device{"com.example.bricks"};
  std::vector<std::string> opened;
  std::vector<std::string> log;
  // After the services: the world's components let go of them when it goes.
  World world;
  Ads* ads = nullptr;
  Analytics* analytics = nullptr;
  Rate* rate = nullptr;

 private:
  LogSink previousLog_;
};

}  // namespace bf::testing
