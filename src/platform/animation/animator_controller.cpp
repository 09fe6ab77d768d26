/*
 * Makes a filled controller ready to search and answers lookups on it. Finish builds a name-sorted
 * list of parameter indices, hashes the state names and puts events in time order. FindParameter
 * runs a binary search over that list, so Finish must run again after the parameters change.
 * Layers and states are found by plain scans, which need no preparation.
 */
#include "platform/animation/animator_controller.h"

#include <algorithm>

#include "platform/base/log.h"

namespace bf {

uint32_t AnimNameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

int AnimLayerDef::FindState(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

void AnimatorController::Finish() {
  paramsByName_.resize(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) paramsByName_[i] = static_cast<int>(i);
  std::sort(paramsByName_.begin(), paramsByName_.end(), [this](int a, int b) {
    return parameters[static_cast<size_t>(a)].name < parameters[static_cast<size_t>(b)].name;
  });
  for (AnimLayerDef& layer : layers)
    for (AnimStateDef& state : layer.states) {
      state.nameHash = AnimNameHash(state.name);
      // Stable, so events at the same time keep the order they were listed in.
      std::stable_sort(state.events.begin(), state.events.end(),
                       [](const AnimEventDef& a, const AnimEventDef& b) { return a.time < b.time; });
    }
}

int AnimatorController::FindParameter(std::string_view paramName) const {
  // Lands on the first name not below the one sought: with a and c defined, b lands on c, and the
  // equality test below rejects it.
  auto it = std::lower_bound(paramsByName_.begin(), paramsByName_.end(), paramName, [this](int i, std::string_view n) {
    return std::string_view(parameters[static_cast<size_t>(i)].name) < n;
  });
  if (it != paramsByName_.end() && parameters[static_cast<size_t>(*it)].name == paramName) return *it;
  return -1;
}

int AnimatorController::FindLayer(std::string_view layerName) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == layerName) return static_cast<int>(i);
  return -1;
}

void AnimatorController::WarnOnce(std::string_view text) const {
  for (const std::string& w : warned_)
    if (w == text) return;
  warned_.emplace_back(text);
  std::string line = "animator ";
  line += name.empty() ? std::string("(unnamed)") : name;
  line += ": ";
  line += text;
  Log(line);
}

}  // namespace bf
