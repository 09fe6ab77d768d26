#include "audio/GameClips.h"

#include <array>
#include <cmath>

#include "audio/ClipSynth.h"

namespace bf {

namespace {

using synth::Clip;
using synth::Envelope;
using synth::Filter;
using synth::FilterSweep;
using synth::Midi;
using synth::Noise;
using synth::Partial;
using synth::Tone;
using synth::Wave;

// ---------------------------------------------------------------- building blocks

Envelope Perc(float decay, float attack = 0.001f) { return {attack, decay, 0, 0.01f}; }

Noise Burst(float start, float length, float amp, Envelope env, FilterSweep filter = {}) {
  Noise n;
  n.start = start;
  n.length = length;
  n.amp = amp;
  n.env = env;
  n.filter = filter;
  return n;
}

Tone Thump(float start, float from, float to, float length, float amp, float decay) {
  Tone t;
  t.start = start;
  t.length = length;
  t.freq = from;
  t.freqEnd = to;
  t.amp = amp;
  t.env = Perc(decay, 0.002f);
  return t;
}

// A soft harmonic chime (glockenspiel-like, rounder): the coin, the finish, the upgrade.
void Chime(Clip& c, float start, float note, float amp, float ring) {
  const Partial p[] = {{1, 1, ring}, {2, 0.22f, ring * 0.5f}, {3, 0.1f, ring * 0.3f}, {4.2f, 0.05f, ring * 0.2f}};
  c.Strike(start, Midi(note), amp, p);
}

// Stone chips and splinters after an impact: tiny bright ticks scattered over [from, to).
void Crumbs(Clip& c, int count, float from, float to, float amp, float low, float high) {
  for (int i = 0; i < count; ++i) {
    const float at = from + (to - from) * c.Random();
    const float f = low + (high - low) * c.Random();
    c.Add(Burst(at, 0.02f, amp * (0.4f + 0.6f * c.Random()), Perc(0.004f, 0.0005f), {Filter::BandPass, f, 0, 3}));
  }
}

// ---------------------------------------------------------------- hits and shots

// The tool on rock: a dry click, a stony knock with a short hollow ring, a thud and a few chips.
void AxeHit(Clip& c, int variant) {
  static constexpr float kKnock[] = {880, 1010, 760};
  static constexpr float kBody[] = {170, 205, 150};
  const float knock = kKnock[variant], body = kBody[variant];
  c.Add(Burst(0, 0.012f, 0.7f, Perc(0.003f, 0.0004f), {Filter::HighPass, 2500}));
  c.Add(Burst(0, 0.14f, 2.2f, Perc(0.028f), {Filter::BandPass, knock, knock * 0.8f, 4}));
  const Partial ring[] = {{1, 0.5f, 0.045f}, {2.31f, 0.22f, 0.028f}, {3.93f, 0.1f, 0.016f}};
  c.Strike(0, knock * 0.5f, 0.6f, ring);
  c.Add(Thump(0, body, body * 0.6f, 0.12f, 0.7f, 0.03f));
  Crumbs(c, 4, 0.04f, 0.2f, 0.5f, 2500, 4500);
}

// A blade meeting armour: a bright ring of a struck bar's modes over a short scrape and a thud.
void SwordHit(Clip& c, int variant) {
  const float f = variant == 0 ? 1180.0f : 1320.0f;
  const Partial ring[] = {{1, 1, 0.16f}, {1.006f, 0.6f, 0.17f}, {2.76f, 0.45f, 0.08f}, {5.4f, 0.2f, 0.04f}};
  c.Strike(0.002f, f, 0.35f, ring, 0.0008f);
  c.Add(Burst(0, 0.09f, 0.45f, Perc(0.03f, 0.0005f), {Filter::HighPass, 4000, 2500}));
  c.Add(Thump(0, 150, 90, 0.1f, 0.7f, 0.025f));
  c.Add(Burst(0, 0.06f, 0.8f, Perc(0.02f), {Filter::LowPass, 900}));
}

// The player going down: a thud, then three falling notes on a soft reed-like voice.
void PlayerDead(Clip& c) {
  c.Add(Thump(0, 110, 50, 0.3f, 0.8f, 0.08f));
  c.Add(Burst(0, 0.15f, 0.9f, Perc(0.05f), {Filter::LowPass, 350}));
  static constexpr float kNotes[] = {64, 60, 57};
  static constexpr float kAt[] = {0.08f, 0.36f, 0.64f};
  static constexpr float kLen[] = {0.3f, 0.3f, 0.66f};
  for (int i = 0; i < 3; ++i) {
    Tone t;
    t.start = kAt[i];
    t.length = kLen[i];
    t.freq = Midi(kNotes[i]);
    t.freqEnd = i == 2 ? t.freq * 0.94f : 0;
    t.wave = Wave::Square;
    t.amp = 0.3f;
    t.env = {0.02f, 0.35f, 0.45f, 0.12f};
    t.vibratoRate = 5;
    t.vibratoDepth = i == 2 ? 0.008f : 0;
    t.vibratoDelay = 0.12f;
    t.filter = {Filter::LowPass, 1400, 700, 0.8f};
    c.Add(t);
  }
}

// A pistol: a sharp crack, a blast whose brightness closes fast, a low punch and a short room tail.
void PistolShot(Clip& c, int variant) {
  c.Add(Burst(0, 0.01f, 1.0f, Perc(0.0025f, 0.0002f), {Filter::HighPass, 2000}));
  c.Add(Burst(0, 0.25f, 1.3f, Perc(0.045f, 0.0005f), {Filter::LowPass, 5000, 500, 0.8f}));
  c.Add(Thump(0, variant == 0 ? 160.0f : 180.0f, 55, 0.14f, 0.9f, 0.035f));
  c.Add(Burst(0.005f, 0.34f, 0.4f, {0.012f, 0.11f, 0, 0.05f}, {Filter::LowPass, 650}));
}

// The sub-machine gun: shorter, brighter and lighter, with the bolt's tick, so a burst stays clear.
void SMGShot(Clip& c, int variant) {
  c.Add(Burst(0, 0.006f, 0.9f, Perc(0.002f, 0.0002f), {Filter::HighPass, 2500}));
  c.Add(Burst(0, 0.1f, 1.1f, Perc(0.02f, 0.0004f), {Filter::LowPass, 7000, 1500, 0.8f}));
  c.Add(Thump(0, variant == 0 ? 220.0f : 245.0f, 90, 0.07f, 0.55f, 0.018f));
  const Partial bolt[] = {{1, 1, 0.008f}, {1.7f, 0.5f, 0.005f}};
  c.Strike(0.001f, 2600, 0.25f, bolt);
  c.Add(Burst(0.004f, 0.16f, 0.22f, {0.008f, 0.045f, 0, 0.03f}, {Filter::LowPass, 900}));
}

// A cannon ball landing: a crack, a blast that darkens as it spreads, a deep boom and debris.
void CanonHit(Clip& c) {
  c.Add(Burst(0, 0.015f, 1.0f, Perc(0.004f, 0.0003f), {Filter::HighPass, 1500}));
  c.Add(Burst(0, 0.95f, 1.8f, {0.001f, 0.18f, 0, 0.1f}, {Filter::LowPass, 3000, 150, 0.7f}));
  c.Add(Thump(0, 85, 32, 0.75f, 1.1f, 0.22f));
  Noise rumble = Burst(0, 1.05f, 2.5f, {0.01f, 0.3f, 0, 0.2f}, {Filter::LowPass, 220});
  rumble.brown = true;
  c.Add(rumble);
  Crumbs(c, 10, 0.08f, 0.6f, 0.35f, 1500, 3500);
}

// ---------------------------------------------------------------- rewards and the base

// Two quick rising notes, B5 then E6: the classic pickup.
void CoinCollect(Clip& c) {
  Chime(c, 0, 83, 0.45f, 0.07f);
  Chime(c, 0.075f, 88, 0.6f, 0.13f);
  c.Strike(0.075f, Midi(100), 0.06f, std::array<Partial, 1>{{{1, 1, 0.05f}}});
}

// Hammer taps on timber, four to the loop with a lighter off-beat, and a trowel's brush between.
// Each tap dies out before the next, and the loop wraps, so it repeats without a seam.
void BaseConstructing(Clip& c) {
  static constexpr float kKnock[] = {520, 610, 560, 650};
  static constexpr float kAccent[] = {1, 0.6f, 0.85f, 0.55f};
  for (int i = 0; i < 4; ++i) {
    const float at = 0.25f * static_cast<float>(i), a = kAccent[i], f = kKnock[i];
    c.Add(Burst(at, 0.004f, 0.35f * a, Perc(0.001f, 0.0003f), {Filter::HighPass, 3000}));
    c.Add(Burst(at, 0.1f, 2.0f * a, Perc(0.018f), {Filter::BandPass, f, 0, 5}));
    const Partial wood[] = {{1, 0.35f, 0.03f}, {2.6f, 0.12f, 0.015f}};
    c.Strike(at, f, a, wood);
    c.Add(Thump(at, 180, 140, 0.06f, 0.3f * a, 0.015f));
  }
  for (float at : {0.12f, 0.62f})
    c.Add(Burst(at, 0.09f, 0.35f, {0.025f, 0.03f, 0, 0.02f}, {Filter::BandPass, 1800, 2400, 1.5f}));
}

// A building finished: a rising C major arpeggio of chimes that rings into a soft chord.
void BaseComplete(Clip& c) {
  static constexpr float kNotes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) Chime(c, 0.08f * static_cast<float>(i), kNotes[i], 0.45f, i == 3 ? 0.4f : 0.3f);
  for (float n : {60.0f, 64.0f, 67.0f}) {
    Tone pad;
    pad.start = 0.24f;
    pad.length = 1.0f;
    pad.freq = Midi(n);
    pad.wave = Wave::Triangle;
    pad.amp = 0.12f;
    pad.env = {0.03f, 0.45f, 0.2f, 0.35f};
    c.Add(pad);
  }
  c.Add(Burst(0, 0.45f, 0.12f, {0.15f, 0.15f, 0, 0.1f}, {Filter::HighPass, 6000}));
}

// A rising sweep, then an E major arpeggio: something got better.
void Upgrade(Clip& c) {
  Tone sweep;
  sweep.length = 0.32f;
  sweep.freq = 330;
  sweep.freqEnd = 990;
  sweep.wave = Wave::Triangle;
  sweep.amp = 0.35f;
  sweep.env = {0.01f, 0, 1, 0.06f};
  sweep.vibratoRate = 14;
  sweep.vibratoDepth = 0.02f;
  c.Add(sweep);
  static constexpr float kNotes[] = {76, 80, 83, 88};
  for (int i = 0; i < 4; ++i) Chime(c, 0.28f + 0.06f * static_cast<float>(i), kNotes[i], 0.4f, i == 3 ? 0.3f : 0.2f);
  c.Add(Burst(0.25f, 0.55f, 0.1f, {0.1f, 0.2f, 0, 0.1f}, {Filter::HighPass, 5500}));
}

// A structure coming down: a deep rumble, heavy thuds that grow lighter, and rubble. The enemy's
// ends on two bright bells (won), the player's on a falling minor sixth (lost).
void TowerFall(Clip& c, bool enemy) {
  const float deep = enemy ? 1.0f : 0.85f;
  Noise rumble = Burst(0, 1.5f, 3.0f, {0.02f, 0.5f, 0, 0.3f}, {Filter::LowPass, 180 * deep, 120 * deep});
  rumble.brown = true;
  c.Add(rumble);
  static constexpr float kAt[] = {0, 0.18f, 0.42f, 0.7f};
  static constexpr float kAmp[] = {1, 0.7f, 0.6f, 0.45f};
  for (int i = 0; i < 4; ++i) {
    c.Add(Thump(kAt[i], 90 * deep, 40 * deep, 0.32f, kAmp[i], 0.09f));
    c.Add(Burst(kAt[i], 0.16f, 0.7f * kAmp[i], Perc(0.04f), {Filter::LowPass, 450}));
  }
  Crumbs(c, 14, 0.05f, 1.0f, 0.3f, 1200, 3000);
  if (enemy) {
    Chime(c, 0.85f, 79, 0.3f, 0.3f);
    Chime(c, 1.0f, 86, 0.3f, 0.3f);
  } else {
    for (int i = 0; i < 2; ++i) {
      Tone t;
      t.start = 0.6f + 0.35f * static_cast<float>(i);
      t.length = i == 0 ? 0.4f : 0.85f;
      t.freq = Midi(i == 0 ? 60.0f : 52.0f);
      t.wave = Wave::Triangle;
      t.amp = 0.35f;
      t.env = {0.02f, 0.4f, 0.4f, 0.2f};
      t.vibratoRate = 5;
      t.vibratoDepth = 0.006f;
      t.vibratoDelay = 0.15f;
      c.Add(t);
    }
  }
}

// Two drum strokes and a war horn, G3 rising to D4.
void BattleStart(Clip& c) {
  for (int i = 0; i < 2; ++i) {
    const float at = 0.12f * static_cast<float>(i), a = i == 0 ? 1.0f : 0.8f;
    c.Add(Thump(at, 120, 60, 0.38f, a, 0.1f));
    c.Add(Burst(at, 0.08f, 0.5f * a, Perc(0.02f), {Filter::LowPass, 1200}));
  }
  static constexpr float kNotes[] = {55, 62};
  static constexpr float kAt[] = {0.16f, 0.58f};
  static constexpr float kLen[] = {0.46f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    for (float detune : {1.0f, 1.004f, 0.5f}) {
      Tone horn;
      horn.start = kAt[i];
      horn.length = kLen[i];
      horn.freq = Midi(kNotes[i]) * detune;
      horn.wave = Wave::Saw;
      horn.amp = detune == 0.5f ? 0.12f : 0.22f;
      horn.env = {0.06f, 0.8f, 0.7f, 0.2f};
      horn.vibratoRate = 5;
      horn.vibratoDepth = 0.004f;
      horn.vibratoDelay = 0.2f;
      horn.filter = {Filter::LowPass, 600, 1800, 0.9f};
      c.Add(horn);
    }
  }
}

// A soft tick for buttons.
void ButtonClick(Clip& c) {
  c.Add(Thump(0, 1800, 1100, 0.04f, 0.6f, 0.008f));
  c.Strike(0, 3600, 0.15f, std::array<Partial, 1>{{{1, 1, 0.004f}}});
  c.Add(Burst(0, 0.004f, 0.15f, Perc(0.001f, 0.0003f), {Filter::HighPass, 4000}));
}

// ---------------------------------------------------------------- the music

// Eight bars at 120 beats a minute in C major (C G Am F C G F G): a walking bass, marimba chords
// on the off-beats over a soft pad, a whistled tune and light drums. Notes that ring past the end
// wrap round to the start, so the loop has no seam.
void Music(Clip& c) {
  constexpr float kBeat = 0.5f;
  static constexpr float kRoots[8] = {48, 43, 45, 41, 48, 43, 41, 43};
  static constexpr int kMinor[8] = {0, 0, 1, 0, 0, 0, 0, 0};
  for (int bar = 0; bar < 8; ++bar) {
    const float t0 = 4 * kBeat * static_cast<float>(bar);
    const float root = kRoots[bar];
    // The bass: root, fifth, octave, fifth.
    static constexpr float kWalk[4] = {0, 7, 12, 7};
    for (int b = 0; b < 4; ++b) {
      Tone bass;
      bass.start = t0 + kBeat * static_cast<float>(b);
      bass.length = 0.42f;
      bass.freq = Midi(root + kWalk[b]);
      bass.wave = Wave::Triangle;
      bass.amp = 0.38f;
      bass.env = {0.005f, 0.22f, 0.35f, 0.08f};
      c.Add(bass);
    }
    // The chord, a triad an octave and a bit above the bass.
    const float third = kMinor[bar] ? 3.0f : 4.0f;
    const float chord[3] = {root + 12, root + 12 + third, root + 19};
    const Partial marimba[] = {{1, 1, 0.16f}, {3.93f, 0.12f, 0.03f}};
    for (int b = 0; b < 4; ++b)
      for (float n : chord) c.Strike(t0 + kBeat * (static_cast<float>(b) + 0.5f), Midi(n), 0.09f, marimba, 0.002f);
    for (float n : chord) {
      Tone pad;
      pad.start = t0;
      pad.length = 4 * kBeat + 0.2f;
      pad.freq = Midi(n);
      pad.wave = Wave::Saw;
      pad.amp = 0.035f;
      pad.env = {0.35f, 0, 1, 0.4f};
      pad.filter = {Filter::LowPass, 900};
      c.Add(pad);
    }
    // The drums: kick on 1 and 3, a brushed snare on 2 and 4, a shaker on every eighth.
    for (int b = 0; b < 4; ++b) {
      const float at = t0 + kBeat * static_cast<float>(b);
      if (b % 2 == 0) {
        c.Add(Thump(at, 120, 45, 0.26f, 0.55f, 0.07f));
      } else {
        c.Add(Burst(at, 0.16f, 0.5f, Perc(0.05f), {Filter::BandPass, 1800, 0, 0.8f}));
        c.Add(Thump(at, 210, 170, 0.06f, 0.12f, 0.03f));
      }
      for (int half = 0; half < 2; ++half)
        c.Add(Burst(at + 0.5f * kBeat * static_cast<float>(half), 0.045f, half ? 0.14f : 0.09f, Perc(0.012f, 0.001f),
                    {Filter::HighPass, 7000}));
    }
  }
  // The tune: (beat, MIDI note, beats long) over the 32 beats.
  struct N {
    float beat, note, beats;
  };
  static constexpr N kTune[] = {
      {0, 76, 1},     {1, 79, 0.5f},     {1.5f, 81, 0.5f},  {2, 79, 1},     {3, 76, 1},                      // C
      {4, 74, 1},     {5, 79, 0.5f},     {5.5f, 74, 0.5f},  {6, 71, 1.5f},                                   // G
      {8, 72, 0.5f},  {8.5f, 76, 0.5f},  {9, 81, 1},        {10, 79, 0.5f}, {10.5f, 76, 0.5f}, {11, 72, 1},  // Am
      {12, 69, 1},    {13, 72, 0.5f},    {13.5f, 74, 0.5f}, {14, 72, 2},                                     // F
      {16, 76, 0.5f}, {16.5f, 79, 0.5f}, {17, 84, 1},       {18, 83, 0.5f}, {18.5f, 81, 0.5f}, {19, 79, 1},  // C
      {20, 74, 1},    {21, 79, 1},       {22, 83, 1},       {23, 81, 0.5f}, {23.5f, 79, 0.5f},               // G
      {24, 81, 1.5f}, {25.5f, 79, 0.5f}, {26, 77, 1},       {27, 76, 0.5f}, {27.5f, 74, 0.5f},               // F
      {28, 74, 1},    {29, 71, 0.5f},    {29.5f, 74, 0.5f}, {30, 79, 1.5f},                                  // G
  };
  for (const N& n : kTune) {
    for (int layer = 0; layer < 2; ++layer) {
      Tone lead;
      lead.start = n.beat * kBeat;
      lead.length = n.beats * kBeat * 0.92f;
      lead.freq = Midi(n.note) * (layer ? 2.0f : 1.0f);
      lead.wave = layer ? Wave::Sine : Wave::Triangle;
      lead.amp = layer ? 0.03f : 0.2f;
      lead.env = {0.015f, 0.3f, 0.6f, 0.06f};
      lead.vibratoRate = 5.5f;
      lead.vibratoDepth = n.beats >= 1 ? 0.005f : 0;
      lead.vibratoDelay = 0.18f;
      c.Add(lead);
    }
  }
}

// ---------------------------------------------------------------- the table

struct Recipe {
  GameClip clip;
  float peak;
  void (*make)(Clip&);
};

template <void (*F)(Clip&, int), int V>
void Variant(Clip& c) {
  F(c, V);
}
void EnemyTowerFall(Clip& c) { TowerFall(c, true); }
void PlayerTowerFall(Clip& c) { TowerFall(c, false); }

constexpr Recipe kRecipes[] = {
    {{"axeHit1", 0.32f, false, 44100}, 0.85f, Variant<AxeHit, 0>},
    {{"axeHit2", 0.32f, false, 44100}, 0.85f, Variant<AxeHit, 1>},
    {{"axeHit3", 0.32f, false, 44100}, 0.85f, Variant<AxeHit, 2>},
    {{"swordHit1", 0.75f, false, 44100}, 0.8f, Variant<SwordHit, 0>},
    {{"swordHit2", 0.75f, false, 44100}, 0.8f, Variant<SwordHit, 1>},
    {{"playerDead", 1.35f, false, 44100}, 0.8f, PlayerDead},
    {{"pistolShot1", 0.4f, false, 44100}, 0.92f, Variant<PistolShot, 0>},
    {{"pistolShot2", 0.4f, false, 44100}, 0.92f, Variant<PistolShot, 1>},
    {{"smgShot1", 0.18f, false, 44100}, 0.85f, Variant<SMGShot, 0>},
    {{"smgShot2", 0.18f, false, 44100}, 0.85f, Variant<SMGShot, 1>},
    {{"coinCollect", 0.7f, false, 44100}, 0.75f, CoinCollect},
    {{"baseConstructing", 1.0f, true, 44100}, 0.7f, BaseConstructing},
    {{"baseComplete", 2.0f, false, 44100}, 0.8f, BaseComplete},
    {{"enemyTowerFall", 2.3f, false, 44100}, 0.9f, EnemyTowerFall},
    {{"playerTowerFall", 2.0f, false, 44100}, 0.9f, PlayerTowerFall},
    {{"upgrade", 1.8f, false, 44100}, 0.8f, Upgrade},
    {{"battleStart", 1.65f, false, 44100}, 0.85f, BattleStart},
    {{"canonHit", 1.1f, false, 44100}, 0.95f, CanonHit},
    {{"buttonClick", 0.07f, false, 44100}, 0.6f, ButtonClick},
    {{"bgMusic", 16.0f, true, 22050}, 0.8f, Music},
};

const std::array<GameClip, std::size(kRecipes)> kClips = [] {
  std::array<GameClip, std::size(kRecipes)> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = kRecipes[i].clip;
  return out;
}();

}  // namespace

std::span<const GameClip> GameClips() { return kClips; }

const GameClip* FindGameClip(std::string_view name) {
  for (const GameClip& c : kClips)
    if (c.name == name) return &c;
  return nullptr;
}

bool SynthesiseGameClip(std::string_view name, int rate, std::vector<int16_t>& samples) {
  for (const Recipe& r : kRecipes) {
    if (r.clip.name != name) continue;
    Clip clip(r.clip.seconds, rate, r.clip.loop);
    r.make(clip);
    samples = clip.Finish(r.peak);
    return true;
  }
  return false;
}

}  // namespace bf
