// Animation controllers as data: parameters, layers, states with clips, transitions on parameter
// conditions, clip events and state hooks. Controllers are loaded from assets/animators/*.json
// (docs/animators.md) and shared, read-only, by every Animator that runs them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bf {

enum class AnimParamType : uint8_t { Bool, Float, Int, Trigger };
enum class AnimConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

// The optional argument of a clip event; the string views the controller's own text.
struct AnimEventArg {
  enum class Kind : uint8_t { None, Int, Float, String };
  Kind kind = Kind::None;
  int i = 0;
  float f = 0;
  std::string_view s;
};

struct AnimParameterDef {
  std::string name;
  AnimParamType type = AnimParamType::Bool;
  bool defaultBool = false;  // bools only; triggers always start unset
  float defaultFloat = 0;
  int defaultInt = 0;
};

struct AnimCondition {
  int parameter = -1;  // index into AnimatorController::parameters
  AnimConditionMode mode = AnimConditionMode::If;
  float threshold = 0;   // greater / less
  int intThreshold = 0;  // equals / notEqual
};

struct AnimTransitionDef {
  int to = -1;  // state index in the same layer
  std::vector<AnimCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;                // normalised time of the source state
  float duration = 0;                // crossfade, seconds; 0 switches at once
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimEventDef {
  double time = 0;   // seconds into the clip, 0..length
  std::string name;  // the message delivered
  AnimEventArg::Kind argKind = AnimEventArg::Kind::None;
  int argInt = 0;
  float argFloat = 0;
  std::string argString;

  AnimEventArg Arg() const { return {argKind, argInt, argFloat, argString}; }
};

struct AnimStateDef {
  std::string name;
  uint32_t nameHash = 0;
  std::string clip;  // empty: a state without a clip (plays nothing)
  float length = 1;  // seconds; 1 for a state without a clip unless given
  bool loop = false;
  float speed = 1;
  int speedParameter = -1;                     // a float parameter multiplying speed, or -1
  std::vector<AnimEventDef> events;            // sorted by time
  std::vector<std::string> behaviours;         // hooks told on enter and exit
  std::vector<AnimTransitionDef> transitions;  // checked in order; the first that passes wins

  bool hasClip() const { return !clip.empty(); }
};

struct AnimLayerDef {
  std::string name;
  float weight = 1;
  int defaultState = 0;
  std::vector<AnimStateDef> states;
  std::vector<AnimTransitionDef> anyState;  // checked before the current state's own

  int FindState(std::string_view stateName) const;  // -1 when absent
};

class AnimatorController {
 public:
  std::string name;
  std::vector<AnimParameterDef> parameters;
  std::vector<AnimLayerDef> layers;

  // Builds the name lookup and sorts events; the loader calls it after filling the fields.
  void Finish();
  int FindParameter(std::string_view paramName) const;  // -1 when absent
  int FindLayer(std::string_view layerName) const;

  // Logs a line the first time this text is seen for this controller; for lookups by a wrong name.
  void WarnOnce(std::string_view text) const;

 private:
  std::vector<int> paramsByName_;  // parameter indices sorted by name
  mutable std::vector<std::string> warned_;
};

// Stable 32-bit hash of a state name (FNV-1a), for quick compares of the current state.
uint32_t AnimNameHash(std::string_view name);

struct AnimatorLoadResult {
  std::shared_ptr<const AnimatorController> controller;  // null when there are errors
  std::vector<std::string> errors;                       // "source: path: found X, expected Y"
  bool ok() const { return controller != nullptr; }
};

// Never throws; every problem found is listed. The source names the file in messages.
AnimatorLoadResult ParseAnimatorController(std::string_view jsonText, std::string_view source = {});
AnimatorLoadResult AnimatorControllerFromJson(const nlohmann::json& root, std::string_view source = {});
AnimatorLoadResult LoadAnimatorController(const std::string& path);

}  // namespace bf
