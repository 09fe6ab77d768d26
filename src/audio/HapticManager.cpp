/*
 * Sends vibration pulses of three strengths to the platform's haptics library. Light, Medium and
 * Heavy all end in Impact, which drops the pulse when there is no library or the switch is off.
 */
#include "audio/HapticManager.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "services/OutsideServices.h"

namespace bf {

BF_REGISTER_COMPONENT(HapticManager) {
  r.Callable("Light", [](HapticManager&) { HapticManager::Light(); });
  r.Callable("Medium", [](HapticManager&) { HapticManager::Medium(); });
  r.Callable("Heavy", [](HapticManager&) { HapticManager::Heavy(); });
}

namespace {

// Looked up afresh for each pulse, so no pointer outlives its world; without a world or its
// services the result is null, which Impact accepts.
Haptics* CurrentLibrary() {
  World* w = World::CurrentOrNull();
  OutsideServices* held = w ? w->FindService<OutsideServices>() : nullptr;
  return held ? held->platform.haptics : nullptr;
}

}  // namespace

// The stored value is inverted: 0 is on, and the 1 that ToggleButton writes for off silences every
// pulse.
bool HapticManager::IsHapticOn() { return Store().GetInt(PPController::ToggleKey(kToggle)) == 0; }

void HapticManager::Impact(HapticImpact impact, Haptics* library) {
  if (library && IsHapticOn()) library->Impact(impact);
}

void HapticManager::Light() { Impact(HapticImpact::Light, CurrentLibrary()); }
void HapticManager::Medium() { Impact(HapticImpact::Medium, CurrentLibrary()); }
void HapticManager::Heavy() { Impact(HapticImpact::Heavy, CurrentLibrary()); }

void HapticManager::OnEnable() { EventsController::OnWaveStartEvent.Subscribe(&HapticManager::Light); }
void HapticManager::OnDisable() { EventsController::OnWaveStartEvent.Unsubscribe(&HapticManager::Light); }

}  // namespace bf
