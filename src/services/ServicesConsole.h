// Console commands of the outside services: the analytics events raised since the last look, and
// the local ad network's behaviour (fill, failures, timings) for scenario scripts.
#pragma once

namespace bf {

class Console;
class LocalAdNetwork;
class World;

// `events` and `ads ...`; without a local ad network `ads` only reports the service's state.
void RegisterServiceCommands(Console& console, World& world, LocalAdNetwork* localAds);

}  // namespace bf
