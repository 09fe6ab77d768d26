// A level made in code for the render tests and the render benchmark: a camera rig looking at a
// field with a river, buildings and rocks, and as many soldiers of both sides as asked, each a
// posed character of thirteen parts with a world-space health bar. Soldiers march when told to,
// so a frame has walking poses and moving bars to draw.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/camera.h"
#include "platform/scene/render_data.h"
#include "platform/scene/render_material.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"

namespace bf::test {

// The two transitions share the threshold 0.1, so the 1.0 that Marcher sets leads from Idle to
// Run, and a test that sets 0 leads back. IsDead and the attack flags are declared as parameters,
// but no transition here reads them.
inline const char* kSoldierController = R"({
  "name": "army_soldier",
  "parameters": [
    { "name": "Velocity", "type": "float" },
    { "name": "IsDead", "type": "bool" },
    { "name": "AxeAttack", "type": "bool" },
    { "name": "SwordAttack", "type": "bool" },
    { "name": "BowAttack", "type": "bool" }
  ],
  "layers": [ { "name": "Base", "defaultState": "Idle", "states": [
    { "name": "Idle", "clip": "idle", "length": 2, "loop": true,
      "transitions": [ { "to": "Run", "conditions": [ { "parameter": "Velocity", "mode": "greater", "threshold": 0.1 } ] } ] },
    { "name": "Run", "clip": "run", "length": 0.7, "loop": true,
      "transitions": [ { "to": "Idle", "conditions": [ { "parameter": "Velocity", "mode": "less", "threshold": 0.1 } ] } ] }
  ] } ]
})";

// The text is parsed on the first call and the result kept in a function-local static, so an army
// of any size shares one controller. The static holds its own reference until the program ends, so
// the controller outlives each test's world.
inline std::shared_ptr<const AnimatorController> SoldierController() {
  static std::shared_ptr<const AnimatorController> c =
      ParseAnimatorController(kSoldierController, "army.json").controller;
  return c;
}

// Both the test fixture and BuildLevel call this; the flag makes the second and later calls free.
// BF_SOURCE_DIR has to be defined by the build as a string.
inline void LoadGameMaterials() {
  static bool loaded = false;
  if (!loaded) MaterialLibrary::Instance().LoadDirectory(std::string(BF_SOURCE_DIR) + "/assets/materials");
  loaded = true;
}

// The rotation is given as Euler angles in degrees. Callers leave the material empty where the one
// handed to AddModel covers the whole model, as the rocks do, and name one where a part differs,
// as the sword's wooden grip does.
inline MeshPart Part(PrimitiveKind kind, Vector3 pos, Vector3 scale, Color color = Color::white(),
                     std::string material = {}, Vector3 euler = {}) {
  MeshPart p;
  p.kind = kind;
  p.position = pos;
  p.scale = scale;
  p.color = color;
  p.material = std::move(material);
  p.rotation = Quaternion::Euler(euler);
  return p;
}

// Returns the renderer so that a caller can adjust it afterwards, as BuildLevel does to turn off
// shadowCaster for the ground and the river.
inline MeshRenderer* AddModel(GameObject* go, std::vector<MeshPart> parts, std::string material = {}) {
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->parts = std::move(parts);
  mr->material = std::move(material);
  return mr;
}

// The position is local to the parent, which must not be null because its transform is read at
// once.
inline GameObject* Child(World& w, GameObject* parent, const char* name, Vector3 pos = {}) {
  GameObject* go = w.CreateObject(name, parent->transform());
  go->transform()->SetLocalPosition(pos);
  return go;
}

// Walks forward and back along its facing, telling its animator how fast.
class Marcher : public Component {
 public:
  // This is the peak speed, reached in the middle of the walk. The range is the reach to each side
  // of the start, and it must not be zero because Update divides by it. With 2.5 and 6, a full
  // cycle takes 2 * pi * 6 / 2.5, about 15 seconds.
  float speed = 2.5f;
  float range = 6;
  // When false, Update leaves both the position and the animator alone, so a test can set Velocity
  // itself without having it overwritten on the next step.
  bool marching = true;
  Animator* animator = nullptr;
  void Update() override {
    if (!marching) return;
    // Dividing by the range cancels the factor in the sine below, so a wider range makes a longer
    // walk, not a faster one. At 60 frames a second the phase grows by 2.5 / 6 / 60, about 0.007
    // radians a frame.
    phase_ += Time::deltaTime() * speed / range;
    Vector3 p = transform()->localPosition();
    p.z = start_ + std::sin(phase_) * range;
    transform()->SetLocalPosition(p);
    // Velocity is held at 1 and does not follow the true speed, so the run pose carries on through
    // the turning points, where the sine's speed drops to zero.
    if (animator) animator->SetFloat("Velocity", 1.0f);
  }
  // The position at this moment becomes the middle of the walk, so a soldier has to be placed
  // before Start runs. The phase begins at 0, where the sine is 0, so the first step makes no
  // jump.
  void Start() override { start_ = transform()->localPosition().z; }

 private:
  float phase_ = 0;
  float start_ = 0;
};

// Plain pointers into objects the world created; they own nothing. The tests read the leg and skin
// colours through legL and head to find those parts among the collected instances. barFill stays
// null for a soldier made without a health bar.
struct SoldierParts {
  GameObject* root = nullptr;
  Animator* animator = nullptr;
  GameObject* legL = nullptr;
  GameObject* head = nullptr;
  Image* barFill = nullptr;
};

// The root carries the Marcher, with Model and HealthBar side by side beneath it, so the bar
// travels with the soldier but is not part of the animated model. The thirteen parts are two each
// for torso, head and legs, four for the arms and three for the sword.
inline SoldierParts AddSoldier(World& w, Vector3 pos, bool enemy, bool healthBar = true) {
  const std::string team = enemy ? "team_enemy" : "team_player";
  // The dark colour is used for the legs and nothing else on a soldier, which lets
  // CollectorTest::Legs pick them out by colour. The belt has the same red, 0.23, but a different
  // green and blue.
  const Color skin{0.94f, 0.75f, 0.54f, 1}, dark{0.23f, 0.24f, 0.29f, 1};
  SoldierParts s;
  s.root = w.CreateObject(enemy ? "Foe" : "Ally");
  s.root->transform()->SetLocalPosition(pos);
  s.root->transform()->SetLocalRotation(Quaternion::Euler(0, enemy ? 180.0f : 0.0f, 0));
  GameObject* model = Child(w, s.root, "Model");
  s.animator = model->AddComponent<Animator>();
  s.animator->SetController(AnimatorRef{"army_soldier", SoldierController()});
  AddModel(Child(w, model, "Torso"),
           {Part(PrimitiveKind::Box, {0, 1.08f, 0}, {0.56f, 0.62f, 0.34f}),
            Part(PrimitiveKind::Box, {0, 0.78f, 0}, {0.58f, 0.08f, 0.36f}, {0.23f, 0.16f, 0.12f, 1})},
           team);
  s.head = Child(w, model, "Head");
  AddModel(s.head, {Part(PrimitiveKind::Sphere, {0, 1.62f, 0}, {0.42f, 0.42f, 0.42f}, skin),
                    Part(PrimitiveKind::Box, {0, 1.8f, 0}, {0.44f, 0.12f, 0.44f}, Color::white(), team)});
  // The object's origin is the hip, at height 0.76. The box is 0.74 tall and centred 0.37 below
  // it, so its top meets the hip and turning the object swings the foot, which hangs 0.02 above
  // the ground.
  s.legL = Child(w, model, "LegL", {-0.15f, 0.76f, 0});
  AddModel(s.legL, {Part(PrimitiveKind::Box, {0, -0.37f, 0}, {0.22f, 0.74f, 0.24f}, dark)});
  AddModel(Child(w, model, "LegR", {0.15f, 0.76f, 0}),
           {Part(PrimitiveKind::Box, {0, -0.37f, 0}, {0.22f, 0.74f, 0.24f}, dark)});
  for (float side : {-1.0f, 1.0f}) {
    GameObject* arm = Child(w, model, side < 0 ? "ArmL" : "ArmR", {0.38f * side, 1.34f, 0});
    AddModel(arm,
             {Part(PrimitiveKind::Box, {0, -0.28f, 0}, {0.17f, 0.58f, 0.19f}),
              Part(PrimitiveKind::Sphere, {0, -0.6f, 0}, {0.17f, 0.17f, 0.17f}, skin)},
             team);
    // The sword is a child of the right arm, so it follows the arm's movement. Its blade is
    // centred at z 0.6 and is 0.8 long, so it reaches from 0.2 to 1.0 in front of the grip.
    if (side > 0) {
      AddModel(Child(w, arm, "Sword", {0, -0.55f, 0.06f}),
               {Part(PrimitiveKind::Box, {0, 0, 0.05f}, {0.08f, 0.08f, 0.2f}, Color::white(), "wood"),
                Part(PrimitiveKind::Box, {0, 0, 0.17f}, {0.3f, 0.06f, 0.05f}, Color::white(), "metal"),
                Part(PrimitiveKind::Box, {0, 0, 0.6f}, {0.08f, 0.03f, 0.8f}, Color::white(), "metal")});
    }
  }
  if (healthBar) {
    GameObject* bar = Child(w, s.root, "HealthBar", {0, 2.3f, 0});
    auto* canvas = bar->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    // Made on screen first, the canvas was placed as a screen; put it back over the head.
    bar->transform()->SetLocalPosition({0, 2.3f, 0});
    // One canvas unit becomes 0.01 world units, so the 110 by 16 bar is 1.1 wide and 0.16 tall in
    // the world.
    bar->transform()->SetLocalScale({0.01f, 0.01f, 0.01f});
    // This sets the world rotation, which keeps the half turn of an enemy's root from turning its
    // bar away. The 42 degrees match the pitch of BuildLevel's camera, so the bar lies parallel to
    // the view.
    bar->transform()->SetRotation(Quaternion::Euler(42, 0, 0));
    auto* rt = bar->AddComponent<RectTransform>();
    rt->SetSizeDelta({110, 16});
    auto* bg = bar->AddComponent<Image>();
    bg->color = {0.1f, 0.1f, 0.12f, 0.8f};
    GameObject* fill = Child(w, bar, "Fill");
    auto* frt = fill->AddComponent<RectTransform>();
    // The fill stretches with the bar and is 4 units smaller each way: 106 by 12 inside 110 by 16,
    // leaving the backdrop visible as a border.
    frt->SetAnchorMin({0, 0});
    frt->SetAnchorMax({1, 1});
    frt->SetSizeDelta({-4, -4});
    s.barFill = fill->AddComponent<Image>();
    s.barFill->color = enemy ? Color{0.88f, 0.27f, 0.25f, 1} : Color{0.3f, 0.8f, 0.35f, 1};
    s.barFill->type = ImageType::Filled;
    s.barFill->fillMethod = FillMethod::Horizontal;
    s.barFill->fillAmount = 0.8f;
  }
  auto* m = s.root->AddComponent<Marcher>();
  m->animator = s.animator;
  return s;
}

// Pointers into the world's objects, not owned. The soldiers are stored in the order they are
// made, the player's side first and then the enemies.
struct Level {
  GameObject* camera = nullptr;
  GameObject* hud = nullptr;
  Text* levelText = nullptr;
  std::vector<SoldierParts> soldiers;
};

// The field, the river, a few buildings and rocks, the HUD, and `soldiers` soldiers split between
// the sides in ranks facing each other across the river.
inline Level BuildLevel(World& w, int soldiers, bool healthBars = true) {
  LoadGameMaterials();
  Level l;
  GameObject* rig = w.CreateObject("CameraRig");
  rig->transform()->SetLocalPosition({0, 0, -8});
  // With the rig at z -8 the camera stands at (0, 26, -34). Pitched down 42 degrees, it looks at
  // the ground about 29 units ahead, near z -5.
  l.camera = Child(w, rig, "Main Camera", {0, 26, -26});
  l.camera->tag = "MainCamera";
  l.camera->transform()->SetLocalRotation(Quaternion::Euler(42, 0, 0));
  auto* cam = l.camera->AddComponent<Camera>();
  cam->fieldOfView = 50;

  GameObject* ground = w.CreateObject("Ground");
  // The dirt box is 0.12 thick and centred at -0.05, so its top is at 0.01, just above the grass
  // plane. At equal heights the two surfaces would flicker through each other.
  auto* gm = AddModel(ground, {Part(PrimitiveKind::Plane, {0, 0, 0}, {120, 1, 220}, Color::white(), "grass"),
                               Part(PrimitiveKind::Box, {0, -0.05f, -40}, {30, 0.12f, 60}, Color::white(), "ground")});
  gm->shadowCaster = false;
  auto* river = AddModel(w.CreateObject("River"),
                         {Part(PrimitiveKind::Box, {0, -0.2f, 20}, {120, 0.3f, 10}, Color::white(), "water")});
  river->shadowCaster = false;
  AddModel(w.CreateObject("Bridge"),
           {Part(PrimitiveKind::Box, {0, 0.1f, 20}, {6, 0.25f, 11.5f}, Color::white(), "wood")});
  // Two rows of six: the remainder picks the column and the integer quotient the row. Building 7
  // stands at x -14, z -48.
  for (int b = 0; b < 12; ++b) {
    GameObject* house = w.CreateObject("Building");
    house->transform()->SetLocalPosition(
        {-22.0f + 8.0f * static_cast<float>(b % 6), 0, -60.0f + 12.0f * static_cast<float>(b / 6)});
    AddModel(house, {Part(PrimitiveKind::Box, {0, 1.5f, 0}, {4, 3, 4}, Color::white(), "stone"),
                     Part(PrimitiveKind::Cone, {0, 4, 0}, {5, 2, 5}, Color::white(), "roof"),
                     Part(PrimitiveKind::Cylinder, {2, 2, 2}, {1, 4, 1}, Color::white(), "stone"),
                     Part(PrimitiveKind::Box, {0, 1, 2.01f}, {1.2f, 2, 0.1f}, Color::white(), "wood")});
  }
  for (int r = 0; r < 24; ++r) {
    GameObject* rock = w.CreateObject("Rock");
    rock->tag = "RockStatic";
    // Even rocks go to the left and odd ones to the right, between 24 and 26 units out. Rock 5
    // lands at x 26, z -32.5. Nothing is random, so each build gives the same level.
    float side = r % 2 ? 1.0f : -1.0f;
    rock->transform()->SetLocalPosition(
        {side * (24 + static_cast<float>(r % 3)), 0, -50.0f + 3.5f * static_cast<float>(r)});
    AddModel(rock,
             {Part(PrimitiveKind::Box, {0, 0.45f, 0}, {1.3f, 0.9f, 1.1f}, Color::white(), "", {8, 20, 5}),
              Part(PrimitiveKind::Box, {0.55f, 0.35f, 0.3f}, {0.8f, 0.7f, 0.8f}, Color::white(), "", {-10, 50, 12}),
              Part(PrimitiveKind::Box, {-0.5f, 0.3f, -0.25f}, {0.8f, 0.6f, 0.7f}, Color::white(), "", {15, -30, -8})},
             "rock");
  }
  // Integer division gives the enemy the extra soldier of an odd count: 5 makes two allies and
  // three foes.
  const int perSide = soldiers / 2;
  for (int i = 0; i < soldiers; ++i) {
    bool enemy = i >= perSide;
    // The index restarts at 0 for each side, so both fill ranks of 20 from the front. Index 23 is
    // column 3 of the second rank: x -13, with z 7.8 for an ally and 32.2 for a foe.
    int k = enemy ? i - perSide : i;
    int cols = 20;
    float x = -19.0f + 2.0f * static_cast<float>(k % cols);
    float z = enemy ? 30.0f + 2.2f * static_cast<float>(k / cols) : 10.0f - 2.2f * static_cast<float>(k / cols);
    l.soldiers.push_back(AddSoldier(w, {x, 0, z}, enemy, healthBars));
  }

  l.hud = w.CreateObject("HUD");
  auto* canvas = l.hud->AddComponent<Canvas>();
  // The same size that CollectorTest collects its frames at.
  canvas->referenceResolution = {540, 960};
  l.hud->AddComponent<RectTransform>();
  GameObject* panel = Child(w, l.hud, "LevelPanel");
  auto* prt = panel->AddComponent<RectTransform>();
  prt->SetAnchorMin({0.5f, 1});
  prt->SetAnchorMax({0.5f, 1});
  prt->SetAnchoredPositionLater({0, -52});
  prt->SetSizeDelta({220, 64});
  auto* pimg = panel->AddComponent<Image>();
  pimg->sprite = "panel";
  pimg->color = {0.08f, 0.1f, 0.16f, 0.72f};
  GameObject* label = Child(w, panel, "LevelText");
  auto* lrt = label->AddComponent<RectTransform>();
  lrt->SetAnchorMin({0, 0});
  lrt->SetAnchorMax({1, 1});
  lrt->SetSizeDelta({0, 0});
  l.levelText = label->AddComponent<Text>();
  // The HUD text test counts three glyphs here, so a change to this text changes that count.
  l.levelText->text = "等级  2";
  l.levelText->fontSize = 34;
  return l;
}

}  // namespace bf::test
