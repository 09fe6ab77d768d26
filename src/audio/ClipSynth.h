// A small synthesiser for the game's own sound clips: tones with envelopes, glides and vibrato,
// struck partials (bells, wood, metal) and filtered noise bursts, mixed into one mono buffer. The
// recipes that use it are in GameClips.cpp; the audio back end asks GameClips for the samples.
//
// Plain C++ on purpose: the native and the web back ends both build it, and so can a tool.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bf::synth {

// The frequency of a MIDI note number (69 = A4 = 440 Hz).
float Midi(float note);

enum class Wave { Sine, Triangle, Saw, Square };
enum class Filter { None, LowPass, HighPass, BandPass };

// Loudness over a sound: a linear rise, an exponential fall toward the sustain level, and a
// linear fade to silence over the last `release` seconds, so nothing ends on a step.
struct Envelope {
  float attack = 0.002f;  // seconds
  float decay = 0.1f;     // seconds for the fall to come 63% of the way to sustain; 0 holds
  float sustain = 0;
  float release = 0.01f;  // seconds
};

// A resonant filter whose cutoff glides exponentially from `cutoff` to `cutoffEnd` over the sound.
struct FilterSweep {
  Filter type = Filter::None;
  float cutoff = 1000;  // Hz
  float cutoffEnd = 0;  // Hz; 0 keeps `cutoff`
  float q = 0.707f;
};

struct Tone {
  float start = 0;  // seconds into the clip
  float length = 0.1f;
  float freq = 440;   // Hz at the start
  float freqEnd = 0;  // Hz at the end, an exponential glide; 0 holds `freq`
  Wave wave = Wave::Sine;
  float amp = 0.5f;
  Envelope env;
  float vibratoRate = 0;   // Hz
  float vibratoDepth = 0;  // fraction of the frequency
  float vibratoDelay = 0;  // seconds before the vibrato fades in
  FilterSweep filter;
};

// One mode of a struck body: a sine at ratio × the note's frequency that dies away on its own.
struct Partial {
  float ratio = 1;
  float amp = 1;
  float decay = 0.2f;  // seconds (time constant)
};

struct Noise {
  float start = 0;
  float length = 0.1f;
  float amp = 0.5f;
  Envelope env;
  FilterSweep filter;
  bool brown = false;  // integrated (deep rumble) instead of white
};

class Clip {
 public:
  // A loop wraps whatever rings past its end round to its start, so it joins without a seam.
  Clip(float seconds, int rate, bool loop = false);

  void Add(const Tone& tone);
  // A struck note: each partial starts together after a short attack and decays by itself.
  void Strike(float start, float freq, float amp, std::span<const Partial> partials, float attack = 0.001f,
              float length = 0);
  void Add(const Noise& noise);

  // Takes out any offset, scales the peak to `peak` (0..1), fades the very ends of a one-shot and
  // converts to 16-bit.
  std::vector<int16_t> Finish(float peak) const;

  int rate() const { return rate_; }
  float seconds() const { return static_cast<float>(samples_.size()) / static_cast<float>(rate_); }
  // A repeatable random number in [0, 1) for recipes that scatter small events.
  float Random();

 private:
  void Mix(long index, float v);

  int rate_;
  bool loop_;
  std::vector<float> samples_;
  uint32_t noiseSeed_ = 0x2545F491u;
  uint32_t randomSeed_ = 0x9E3779B9u;
};

}  // namespace bf::synth
