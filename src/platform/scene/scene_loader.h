// Scenes and templates as data: JSON files under the asset root (scenes/NAME.json,
// templates/NAME.json, animators/NAME.json) read into the World through the component registry.
//
// A load builds the whole tree detached, fills every field, resolves the references inside the file,
// then puts the tree into play, so every creation moment sees a complete scene. A broken file stops
// the load: every problem found is one line "FILE: JSON_PATH: found X, expected Y", nothing
// half-built stays in play, and the caller decides how to show the list (docs/scene-format.md).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bf {

class World;
class GameObject;
class AnimatorController;

// The asset folder: BRICKFRONT_ASSETS when set, else an assets/ folder holding scenes/startup.json
// found beside the program or a few folders above it (exePath), else one found from the working
// directory the same way. "assets" when nothing is found, so the errors name where it looked.
std::string FindAssetRoot(std::string_view exePath = {});

// Reads a file by its path under the asset root ("scenes/main.json"); nullopt when it is missing.
using AssetReader = std::function<std::optional<std::string>(const std::string& relativePath)>;
AssetReader FileAssetReader(std::string assetRoot);

struct SceneLoadResult {
  std::vector<std::string> errors;  // empty when the load worked
  std::vector<GameObject*> roots;   // the scene's top objects, in file order, now in play
  bool ok() const { return errors.empty(); }
};

class SceneLoader {
 public:
  explicit SceneLoader(World& world, std::string assetRoot = FindAssetRoot());
  ~SceneLoader();
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  World& world() const;
  const std::string& assetRoot() const;
  // Where files come from; tests and the fuzz target read from memory.
  void SetReader(AssetReader reader);
  // Build index to scene name: index 0 is the start-up scene, 1 the main scene.
  void SetBuildScenes(std::vector<std::string> names);
  const std::vector<std::string>& buildScenes() const;
  // A load refuses trees larger than this (a template holding copies of templates can multiply).
  void SetMaxObjects(size_t n);

  // Makes this loader the world's scene builder (World::LoadScene / LoadSceneNow).
  void Install();

  SceneLoadResult LoadBuildIndex(int buildIndex);
  SceneLoadResult LoadScene(const std::string& name);  // scenes/NAME.json
  // Loads JSON text as a scene; source names it in error lines.
  SceneLoadResult LoadSceneText(std::string_view json, const std::string& source);
  // The errors of the last load (empty when it worked).
  const std::vector<std::string>& lastErrors() const;

  // A template's detached root, loaded once per name and kept for the loader's life (copies are
  // made with World::Instantiate or the pool). Null, with the reasons added to errors, when it fails.
  GameObject* Template(const std::string& name, std::vector<std::string>* errors = nullptr);
  std::shared_ptr<const AnimatorController> Animator(const std::string& name,
                                                     std::vector<std::string>* errors = nullptr);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace bf
