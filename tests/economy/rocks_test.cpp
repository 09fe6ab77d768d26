#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/MoveTowards.h"
#include "core/PlayerLife.h"
#include "core/Tag.h"
#include "economy/RockController.h"
#include "economy/RockSpawner.h"
#include "platform/base/kv_store.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/render_data.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

// Runs a call in the after-frame pass of the first frame its condition holds, the moment a
// destroyed piece has been asked to go but is still a child of the holder.
struct LateCall : Component {
  std::function<bool()> when;
  std::function<void()> call;
  bool done = false;
  void LateUpdate() override {
    if (!done && when && when()) {
      done = true;
      call();
    }
  }
};

class Rocks : public test::WorldFixture {
 protected:
  void SetUp() override {
    GlobalRandom().InitState(7);
    RockController::RockList.clear();
    player = world.CreateObject("Player");
    player->transform()->SetPosition({0, 0, -10});
    GameObject* dataHost = world.CreateDetached("Data");
    auto* data = dataHost->AddComponent<DataManager>();
    data->playerLife = player->AddComponent<PlayerLife>();
    world.Spawn(dataHost);
    EventsController::OnBulkDepositRockEvent.Subscribe(this, 0, [this](int amount) { deposited += amount; });
  }

  // A rock as the level has it: root, holder, pieces with a box, a kinematic body and a mesh.
  RockController* MakeRock(int pieces, Transform* parent = nullptr) {
    GameObject* root = world.CreateObject("Rock", parent);
    auto* rock = root->AddComponent<RockController>();
    rock->broken = "rock_broken";
    GameObject* holder = world.CreateObject("Pieces", root->transform());
    for (int i = 0; i < pieces; ++i) {
      GameObject* p = world.CreateObject("Piece " + std::to_string(i), holder->transform());
      p->tag = Tag::RockStatic;
      p->SetLayer(Layer::Objects);
      p->transform()->SetLocalPosition({0.6f * static_cast<float>(i), 0.3f, 0});
      p->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
      p->AddComponent<Rigidbody>()->SetKinematic(true);
      p->AddComponent<MeshRenderer>()->material = "rock";
    }
    GameObject* glint = world.CreateObject("Glint", root->transform());
    rock->ps = glint->AddComponent<ParticleSystem>();
    return rock;
  }
  static GameObject* Piece(RockController* rock, int i) {
    return rock->transform()->Find("Pieces/Piece " + std::to_string(i))->gameObject();
  }
  static void Hit(RockController* rock, int i) { rock->HitByAxe(Piece(rock, i)->GetComponent<Collider>()); }
  static bool Loose(RockController* rock, int i) { return Piece(rock, i)->CompareTag(Tag::RockDynamic); }
  static int LooseCount(RockController* rock, int pieces) {
    int n = 0;
    for (int i = 0; i < pieces; ++i) n += Loose(rock, i) ? 1 : 0;
    return n;
  }
  int RockCount() {
    std::vector<RockController*> all;
    world.FindObjectsOfType(all);
    return static_cast<int>(all.size());
  }

  GameObject* player = nullptr;
  int deposited = 0;
};

}  // namespace

TEST_F(Rocks, AHitPiecePopsOutThenFliesAsOneBrickHalfASecondLater) {
  RockController* rock = MakeRock(6);
  // A piece may hold a further collider on a child; a hit there knocks the whole piece loose.
  GameObject* chip = world.CreateObject("Chip", Piece(rock, 0)->transform());
  chip->SetLayer(Layer::Objects);
  chip->AddComponent<BoxCollider>();
  Frames(1);
  ASSERT_TRUE(rock->ps->isPlaying());

  rock->HitByAxe(chip->GetComponent<Collider>());
  GameObject* piece = Piece(rock, 0);
  EXPECT_TRUE(piece->CompareTag(Tag::RockDynamic));
  EXPECT_TRUE(chip->CompareTag(Tag::Untagged));
  EXPECT_EQ(piece->layer(), Layer::Disable);
  EXPECT_FALSE(piece->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(piece->GetComponent<MeshRenderer>()->material, "rock_broken");
  EXPECT_FALSE(rock->ps->isPlaying());
  EXPECT_EQ(rock->stoneBroken, 1);

  Hit(rock, 0);  // an overlapping swing while it hangs
  EXPECT_EQ(rock->stoneBroken, 1);
  Frames(29);  // 0.48 s: still hanging
  EXPECT_EQ(deposited, 0);
  EXPECT_EQ(piece->layer(), Layer::Disable);

  Frames(2);  // 0.52 s: flying, and the brick is the player's already
  EXPECT_EQ(deposited, 1);
  EXPECT_EQ(piece->layer(), Layer::Objects);
  EXPECT_TRUE(piece->CompareTag(Tag::RockDynamic));
  EXPECT_TRUE(piece->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(piece->GetComponent<Collider>()->isTrigger);
  EXPECT_TRUE(chip->GetComponent<Collider>()->isTrigger);
  auto* follow = piece->GetComponent<MoveTowards>();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->target.get(), player);
  EXPECT_EQ(follow->offset, Vector3(0, 0.8f, 0));
  Hit(rock, 0);  // and again while it flies
  EXPECT_EQ(rock->stoneBroken, 1);

  Ref<GameObject> flying(piece);
  const float before = (piece->transform()->position() - player->transform()->position()).Magnitude();
  Frames(6);
  EXPECT_LT(piece->transform()->localScale().x, 1.0f);
  EXPECT_LT((piece->transform()->position() - player->transform()->position()).Magnitude(), before);
  Frames(8);  // the 0.2 s shrink is over
  EXPECT_FALSE(flying);
  EXPECT_EQ(rock->pieceHolder()->childCount(), 5);
  EXPECT_EQ(rock->stoneCount, 1);
  EXPECT_EQ(deposited, 1) << "landing adds nothing";
  EXPECT_FALSE(rock->spawnDone);
}

TEST_F(Rocks, TheHitThatReachesTheThresholdKnocksTheRestLooseInOneSwing) {
  // Pieces gone in earlier frames lower the threshold (children of the holder minus 2).
  struct Case {
    int pieces;
    int goneFirst;    // hit together, then left to land and be destroyed
    int hitsToChain;  // further single hits; the last of them takes every piece left
  } cases[] = {
      {10, 0, 8},  // 7 loose and hanging, the eighth takes the last two
      {10, 2, 4},  // threshold 6 with 2 already counted
      {10, 4, 1},  // threshold 4, already passed: the next hit takes all
      {3, 0, 1},   // threshold 1
      {2, 0, 1},   // threshold 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pieces " + std::to_string(c.pieces) + ", gone first " + std::to_string(c.goneFirst));
    RockController* rock = MakeRock(c.pieces);
    for (int i = 0; i < c.goneFirst; ++i) Hit(rock, c.pieces - 1 - i);
    Frames(50);
    ASSERT_EQ(rock->pieceHolder()->childCount(), c.pieces - c.goneFirst);
    for (int h = 0; h < c.hitsToChain; ++h) {
      EXPECT_EQ(rock->stoneBroken, c.goneFirst + h);
      EXPECT_EQ(LooseCount(rock, c.pieces - c.goneFirst), h) << "no chain before hit " << c.hitsToChain;
      Hit(rock, h);
    }
    EXPECT_EQ(rock->stoneBroken, c.pieces);
    EXPECT_EQ(LooseCount(rock, c.pieces - c.goneFirst), c.pieces - c.goneFirst);
    Frames(50);
    EXPECT_EQ(deposited, c.pieces) << "one brick per piece, chained ones included";
    EXPECT_EQ(rock->pieceHolder()->childCount(), 0);
    deposited = 0;
  }
}

TEST_F(Rocks, APieceDestroyedThisFrameStillCountsTowardTheThreshold) {
  RockController* rock = MakeRock(6);  // threshold 4 until a piece is gone
  Hit(rock, 5);                        // the last child: the chain would never stop at it
  Frames(18);
  Hit(rock, 0);
  Ref<GameObject> last(Piece(rock, 5));
  int thresholdSeen = -1;
  auto* late = world.CreateObject("Tool")->AddComponent<LateCall>();
  late->when = [&] { return last && last->destroyRequested(); };
  late->call = [&] {
    thresholdSeen = rock->PieceThreshold();
    Hit(rock, 1);  // the third piece counted: 3 < 4, while 3 would be reached if the going piece were not counted
  };
  Frames(30);
  ASSERT_TRUE(late->done);
  EXPECT_EQ(thresholdSeen, 4);
  EXPECT_FALSE(Loose(rock, 2));

  // From the next frame on it is gone, the threshold is 3 and the next hit takes the rest.
  Hit(rock, 2);
  EXPECT_EQ(rock->PieceThreshold(), 3);
  EXPECT_EQ(LooseCount(rock, 5), 5);
}

TEST_F(Rocks, AFlyingPieceFirstInOrderStopsTheChainUntilTheNextHitAtTheThreshold) {
  RockController* rock = MakeRock(6);  // threshold 4
  Hit(rock, 0);
  Frames(33);  // piece 0 flies: back on its own layer, not yet destroyed
  ASSERT_EQ(Piece(rock, 0)->layer(), Layer::Objects);
  Hit(rock, 1);
  Hit(rock, 2);
  Hit(rock, 3);  // 4 >= 4, but the first collider off the disabled layer is piece 0's
  EXPECT_EQ(rock->stoneBroken, 4);
  EXPECT_FALSE(Loose(rock, 4));
  EXPECT_FALSE(Loose(rock, 5));

  Frames(14);  // piece 0 is gone (threshold 3); pieces 1 to 3 still hang
  ASSERT_EQ(rock->pieceHolder()->childCount(), 5);
  Hit(rock, 4);
  EXPECT_EQ(rock->stoneBroken, 6);
  EXPECT_TRUE(Loose(rock, 5));
}

TEST_F(Rocks, AUsedUpRockOrdersOneReplacementAtItsWorldPoseAndLeavesTheList) {
  GameObject* spawnerHost = world.CreateObject("Spawner");
  auto* spawner = spawnerHost->AddComponent<RockSpawner>();
  GameObject* templ = world.CreateDetached("Rock");
  templ->AddComponent<RockController>();
  world.CreateDetached("Pieces", templ);
  spawner->rockTemplate.root = templ;
  ASSERT_EQ(RockSpawner::Instance, spawner);

  GameObject* cluster = world.CreateObject("Cluster");
  cluster->transform()->SetPosition({20, 0, -30});
  cluster->transform()->SetEulerAngles({0, 90, 0});
  RockController* rock = MakeRock(6, cluster->transform());
  rock->transform()->SetLocalPosition({2, 0, 0});
  rock->transform()->SetLocalEulerAngles({0, 30, 0});
  const Vector3 worldPos = rock->transform()->position();
  const Quaternion worldRot = rock->transform()->rotation();
  ASSERT_EQ(RockController::RockList, std::vector<Transform*>{rock->transform()});

  // The chain stops at the flying piece 0, so pieces 4 and 5 stand on after the rock is used up.
  Hit(rock, 0);
  Frames(33);
  Hit(rock, 1);
  Hit(rock, 2);
  Hit(rock, 3);
  int frames = 0;
  while (!rock->spawnDone && frames < 120) {
    Frames(1);
    ++frames;
  }
  ASSERT_TRUE(rock->spawnDone);
  // Piece 0 landed alone (1 < 6 - 2); pieces 1 to 3 land together and the second of them meets 5 - 2.
  EXPECT_EQ(rock->stoneCount, 4);
  EXPECT_TRUE(RockController::RockList.empty());
  EXPECT_FALSE(Loose(rock, 4)) << "used up with two pieces still standing";

  Hit(rock, 4);  // the rest still gives bricks, but orders nothing more
  Frames(60);
  EXPECT_EQ(rock->stoneCount, 6);
  EXPECT_EQ(deposited, 6);
  EXPECT_TRUE(rock->gameObject()->alive()) << "the emptied root stays";

  Frames(60 * 60 - 60 - 6);  // 59.9 s after the order
  EXPECT_EQ(RockCount(), 1);
  Frames(12);
  ASSERT_EQ(RockCount(), 2);
  ASSERT_EQ(RockController::RockList.size(), 1u);
  Transform* grown = RockController::RockList[0];
  EXPECT_NE(grown, rock->transform());
  EXPECT_EQ(grown->parent(), nullptr);
  EXPECT_LT((grown->position() - worldPos).Magnitude(), 1e-4f);
  EXPECT_GT(std::abs(Quaternion::Dot(grown->rotation(), worldRot)), 0.9999f);
  auto* fresh = grown->gameObject()->GetComponent<RockController>();
  EXPECT_EQ(fresh->stoneBroken, 0);
  EXPECT_FALSE(fresh->spawnDone);
  Frames(60 * 70);
  EXPECT_EQ(RockCount(), 2) << "exactly one replacement";
}

TEST_F(Rocks, AReplacementNeedsItsSpawnerToLastTheMinute) {
  struct Case {
    const char* what;
    std::function<void(GameObject* host)> meanwhile;
    int rocks;
  } cases[] = {
      {"spawner stays", [](GameObject*) {}, 1},
      {"spawner destroyed (a scene reload)", [](GameObject* host) { Destroy(host); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    World::SetCurrent(&w);
    GameObject* templ = w.CreateDetached("Rock");
    templ->AddComponent<RockController>();
    GameObject* host = w.CreateObject("Spawner");
    auto* spawner = host->AddComponent<RockSpawner>();
    spawner->rockTemplate.root = templ;
    spawner->SpawnRock({3, 0, 4}, Quaternion::Euler({0, 45, 0}));
    for (int i = 0; i < 30 * 60; ++i) w.Step(1 / 60.0f);
    c.meanwhile(host);
    for (int i = 0; i < 31 * 60; ++i) w.Step(1 / 60.0f);
    std::vector<RockController*> all;
    w.FindObjectsOfType(all);
    EXPECT_EQ(static_cast<int>(all.size()), c.rocks);
    RockController::RockList.clear();
    RockSpawner::Instance = nullptr;
  }
  World::SetCurrent(&world);
}

TEST_F(Rocks, TheRockTemplateLoadsAndAToolSwingMinesIt) {
  SceneLoader loader(world, BF_SOURCE_DIR "/assets");
  std::vector<std::string> errors;
  GameObject* templ = loader.Template("rock", &errors);
  ASSERT_TRUE(templ) << (errors.empty() ? "" : errors[0]);
  GameObject* copy = world.pool().Spawn(*templ, {4, 0, 4}, Quaternion::Euler({0, 20, 0}));
  auto* rock = copy->GetComponent<RockController>();
  ASSERT_NE(rock, nullptr);
  ASSERT_TRUE(rock->ps);
  EXPECT_TRUE(rock->ps->gameObject()->transform()->IsChildOf(copy->transform())) << "the copy's own effect";
  EXPECT_EQ(rock->broken, "rock_broken");
  Transform* holder = rock->pieceHolder();
  ASSERT_GE(holder->childCount(), 3);
  for (Transform* t : holder->children()) {
    GameObject* p = t->gameObject();
    SCOPED_TRACE(p->name);
    EXPECT_TRUE(p->CompareTag(Tag::RockStatic));
    EXPECT_EQ(p->layer(), Layer::Objects);
    ASSERT_NE(p->GetComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(p->GetComponent<Rigidbody>()->isKinematic);
    EXPECT_NE(p->GetComponent<BoxCollider>(), nullptr);
    ASSERT_NE(p->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_GE(p->GetComponent<MeshRenderer>()->partCount(), 1);
    EXPECT_LE(p->GetComponent<MeshRenderer>()->partCount(), 2);
  }
  EXPECT_EQ(RockController::RockList, std::vector<Transform*>{copy->transform()});
  copy->SetActive(false);
  copy->SetActive(true);
  EXPECT_EQ(RockController::RockList.size(), 1u) << "listed once however often it is shown";
  Frames(3);
  const Vector3 restingTop = holder->GetChild(holder->childCount() - 1)->position();

  // What the player's tool does on its hit frame: every piece in a box on the Objects layer.
  std::vector<Collider*> found, pieces;
  Physics::OverlapBox(copy->transform()->position() + Vector3(0, 0.25f, 0), {0.45f, 0.2f, 0.45f}, Quaternion(),
                      Layer::Mask::Objects, found);
  for (Collider* c : found)
    if (c->gameObject()->CompareTag(Tag::RockStatic)) pieces.push_back(c);
  const int hits = static_cast<int>(pieces.size());
  ASSERT_GT(hits, 0);
  ASSERT_LT(hits, rock->PieceThreshold()) << "a swing that does not reach the threshold";
  for (Collider* c : pieces) c->gameObject()->GetComponentInParent<RockController>()->HitByAxe(c);
  EXPECT_EQ(rock->stoneBroken, hits);
  EXPECT_FALSE(rock->ps->isPlaying());
  EXPECT_EQ(holder->GetChild(holder->childCount() - 1)->position(), restingTop) << "standing pieces stay put";
  Frames(31);
  EXPECT_EQ(deposited, rock->stoneBroken);
  Destroy(copy);
  Frames(1);
  EXPECT_TRUE(RockController::RockList.empty());
}
