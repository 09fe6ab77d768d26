// The game's own sound clips, made in code at first use instead of read from files: tool and
// sword hits, shots, a coin, the building loop and its finish, tower falls, an upgrade, the battle
// horn, a cannon hit, a button click and the music loop. The audio back end asks for a clip's
// samples by name (a recorded assets/sounds/NAME.wav still wins); the audio manager enters their
// lengths in the clip table, so a run without sound knows when each ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bf {

struct GameClip {
  std::string_view name;
  float seconds;
  bool loop;  // made to repeat without a seam
  int rate;   // the sample rate it is best made at: effects keep their brightness, the long music
              // loop its memory and the time it takes to make
};

std::span<const GameClip> GameClips();
// Null for a name the game has no recipe for.
const GameClip* FindGameClip(std::string_view name);

// Mono 16-bit samples of the named clip at `rate`; false (and nothing written) for a name without
// a recipe. The same name and rate always give the same samples.
bool SynthesiseGameClip(std::string_view name, int rate, std::vector<int16_t>& samples);

}  // namespace bf
