/*
 * Plays the game's start in a world whose scenes come from a builder callback: scene 0 holds only
 * LoadMainScene, and any other index builds the main scene with its own copies of the persistent
 * objects. Loading the main scene twice then shows what survives a load and what is doubled.
 */
#include <gtest/gtest.h>

#include "core/DontDestroy.h"
#include "core/GameService.h"
#include "core/LoadMainScene.h"
#include "core/Singleton.h"
#include "services/Ads.h"
#include "services/Analytics.h"
#include "services/Rate.h"
#include "world_fixture.h"

using namespace bf;

namespace {
// The smallest possible Singleton user, so the count of one below tests the base class alone.
struct Jukebox : Singleton<Jukebox> {};
using StartUp = test::WorldFixture;
}  // namespace

TEST_F(StartUp, StartUpLoadsTheMainSceneAndPersistentServicesStayOne) {
  world.SetSceneBuilder([](World& w, int index) {
    if (index == 0) {
      w.CreateObject("Boot")->AddComponent<LoadMainScene>();
      return true;
    }
    // Every load of the main scene brings its own copies of the persistent objects.
    GameObject* service = w.CreateDetached("GameService");
    service->AddComponent<GameService>();
    w.CreateDetached("Ads", service)->AddComponent<Ads>();
    w.CreateDetached("Analytics", service)->AddComponent<Analytics>();
    w.CreateDetached("Rate", service)->AddComponent<Rate>();
    // The children are attached before the spawn, so they are already there when GameService comes
    // alive and its Ads and Rate can be filled.
    w.Spawn(service);
    w.CreateObject("Music")->AddComponent<Jukebox>();
    w.CreateObject("Keep")->AddComponent<DontDestroy>();
    w.CreateObject("Level");
    return true;
  });
  world.LoadSceneNow(0);
  world.Step(1 / 60.0f);  // LoadMainScene starts and asks for scene 1 at the frame's end
  EXPECT_EQ(world.activeSceneIndex(), 1);
  ASSERT_NE(GameService::Instance, nullptr);
  GameService* first = GameService::Instance;
  EXPECT_NE(first->Ads, nullptr);
  EXPECT_NE(first->Rate, nullptr);

  world.LoadScene(1);
  // The first step carries out the load at its end; the second runs a frame in the new scene
  // before anything is counted.
  world.Step(1 / 60.0f);
  world.Step(1 / 60.0f);
  std::vector<GameService*> services;
  world.FindObjectsOfType(services);
  EXPECT_EQ(services.size(), 1u);
  EXPECT_EQ(GameService::Instance, first);
  std::vector<Jukebox*> jukeboxes;
  world.FindObjectsOfType(jukeboxes);
  EXPECT_EQ(jukeboxes.size(), 1u);
  std::vector<GameObject*> kept;
  world.FindAllByName("Keep", kept);
  EXPECT_EQ(kept.size(), 2u) << "DontDestroy marks every copy; it does not deduplicate";
  std::vector<GameObject*> levels;
  world.FindAllByName("Level", levels);
  EXPECT_EQ(levels.size(), 1u);
}
