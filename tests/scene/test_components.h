// Component types the scene tests load from tests/fixtures: one field of every kind, references
// inside templates, and a start-up pair (an object that survives loads, one that loads the next scene).
// They are registered once, in test_components.cpp: the scene tests share one program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/scene/registry.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace bf::scenetest {

enum class Team { Blue, Red };

struct Wave {
  int count = 0;
  float delay = 0;
  Ref<GameObject> spawnPoint;
};

class Medkit : public Component {
 public:
  float hp = 1;
  int heals = 0;
  void Awake() override { ++awakes; }
  static inline int awakes = 0;
};

class BigMedkit : public Medkit {
 public:
  int charges = 3;
};

class AllKinds : public Component {
 public:
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  Vector2 offset;
  Vector2Int cell;
  Vector3 target;
  Quaternion facing;
  Color tint;
  Team team = Team::Blue;
  std::vector<int> levels;
  std::vector<Ref<GameObject>> stops;
  Ref<GameObject> buddy;
  Ref<Medkit> health;
  TemplateRef bullet;
  AnimatorRef animator;
  Wave wave;
  std::vector<Wave> waves;
};

class Aimer : public Component {
 public:
  Ref<GameObject> barrel;
  Ref<Medkit> health;
  TemplateRef shot;
};

class StaysLoaded : public Component {
 public:
  void Awake() override { world()->DontDestroyOnLoad(gameObject()); }
};

class LoadsNext : public Component {
 public:
  int scene = 1;
  void Start() override { world()->LoadScene(scene); }
};

}  // namespace bf::scenetest

BF_ENUM_NAMES(bf::scenetest::Team, {{"Blue", 0}, {"Red", 1}});

template <>
struct bf::StructFields<bf::scenetest::Wave> {
  static void Describe(StructTable<bf::scenetest::Wave>& t) {
    t.Field("count", &bf::scenetest::Wave::count);
    t.Field("delay", &bf::scenetest::Wave::delay);
    t.Field("spawnPoint", &bf::scenetest::Wave::spawnPoint);
  }
};

namespace bf::scenetest {

// The fixtures folder as the asset root.
inline std::string FixtureRoot() { return std::string(BF_SOURCE_DIR) + "/tests/fixtures"; }

// Files from memory, falling back to the fixtures: one broken file per case, the rest real.
inline AssetReader MemoryReader(std::vector<std::pair<std::string, std::string>> files) {
  AssetReader disk = FileAssetReader(FixtureRoot());
  return [files = std::move(files), disk](const std::string& rel) -> std::optional<std::string> {
    for (const auto& [name, text] : files)
      if (name == rel) return text;
    return disk(rel);
  };
}

}  // namespace bf::scenetest
