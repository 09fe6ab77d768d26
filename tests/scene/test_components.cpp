/*
 * Ties text names to members of the scene tests' components, so that a value can reach a member by
 * its name. Each block describes one type through r; Medkit adds a callable and a check, and
 * BigMedkit builds on Medkit through its base.
 */
#include "test_components.h"

namespace bf::scenetest {

BF_REGISTER_COMPONENT(Medkit) {
  r.Field("hp", &Medkit::hp);
  r.Callable("Heal", [](Medkit& m, const ConsoleArgs& a) {
    float amount = 0;
    // The count is tested first, so a[0] is read only when it exists. A refused call leaves hp and
    // heals as they were.
    if (a.count() != 1 || !ParseConsoleFloat(a[0], amount)) return ConsoleResult::Error("expected an amount");
    m.hp += amount;
    ++m.heals;
    return ConsoleResult::Ok(FormatConsoleFloat(m.hp));
  });
  r.Validate([](const Medkit& m, std::vector<std::string>& errors) {
    // An hp of exactly 0 passes.
    if (m.hp < 0) errors.push_back("found hp below 0, expected a medkit that heals");
  });
}

BF_REGISTER_COMPONENT(BigMedkit) {
  r.Base<Medkit>();
  r.Field("charges", &BigMedkit::charges);
}

BF_REGISTER_COMPONENT(AllKinds) {
  r.Field("flag", &AllKinds::flag);
  r.Field("count", &AllKinds::count);
  r.Field("speed", &AllKinds::speed);
  r.Field("label", &AllKinds::label);
  r.Field("offset", &AllKinds::offset);
  r.Field("cell", &AllKinds::cell);
  r.Field("target", &AllKinds::target);
  r.Field("facing", &AllKinds::facing);
  r.Field("tint", &AllKinds::tint);
  r.Field("team", &AllKinds::team);
  r.Field("levels", &AllKinds::levels);
  r.Field("stops", &AllKinds::stops);
  r.Field("buddy", &AllKinds::buddy);
  r.Field("health", &AllKinds::health);
  r.Field("bullet", &AllKinds::bullet);
  r.Field("animator", &AllKinds::animator);
  r.Field("wave", &AllKinds::wave);
  r.Field("waves", &AllKinds::waves);
}

BF_REGISTER_COMPONENT(Aimer) {
  r.Field("barrel", &Aimer::barrel);
  r.Field("health", &Aimer::health);
  r.Field("shot", &Aimer::shot);
}

// The type has no fields to load, but still needs registering to be found by name.
BF_REGISTER_COMPONENT(StaysLoaded) {}
BF_REGISTER_COMPONENT(LoadsNext) { r.Field("scene", &LoadsNext::scene); }

}  // namespace bf::scenetest
