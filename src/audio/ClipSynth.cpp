#include "audio/ClipSynth.h"

#include <algorithm>
#include <cmath>

namespace bf::synth {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

// A state-variable filter in its trapezoidal form: stable under a cutoff that moves every sample.
struct Svf {
  float ic1 = 0, ic2 = 0;
  float lastCutoff = -1, a1 = 0, a2 = 0, a3 = 0, k = 0;

  float Process(float x, Filter type, float cutoff, float q, int rate) {
    if (cutoff != lastCutoff) {
      // Only a moving cutoff pays for the tangent every sample.
      lastCutoff = cutoff;
      const float nyquist = 0.49f * static_cast<float>(rate);
      const float fc = std::clamp(cutoff, 10.0f, nyquist);
      const float g = std::tan(kPi * fc / static_cast<float>(rate));
      k = 1.0f / std::max(q, 0.05f);
      a1 = 1.0f / (1.0f + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
    }
    const float v3 = x - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    switch (type) {
      case Filter::LowPass:
        return v2;
      case Filter::BandPass:
        return v1;
      case Filter::HighPass:
        return x - k * v1 - v2;
      case Filter::None:
        break;
    }
    return x;
  }
};

// The step a band-limited saw or square needs at its jumps (polyBLEP), so high notes do not alias
// into a harsh buzz.
float Blep(float phase, float dt) {
  if (phase < dt) {
    const float t = phase / dt;
    return t + t - t * t - 1;
  }
  if (phase > 1 - dt) {
    const float t = (phase - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

float Oscillator(Wave wave, float phase, float dt) {
  switch (wave) {
    case Wave::Sine:
      return std::sin(kTwoPi * phase);
    case Wave::Triangle:
      return phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Saw:
      return 2 * phase - 1 - Blep(phase, dt);
    case Wave::Square: {
      float v = phase < 0.5f ? 1.0f : -1.0f;
      v += Blep(phase, dt);
      float shifted = phase + 0.5f;
      if (shifted >= 1) shifted -= 1;
      return v - Blep(shifted, dt);
    }
  }
  return 0;
}

// Exponential glide from a to b over a fraction k in 0..1; b of 0 holds a.
float Glide(float a, float b, float k) { return b > 0 && a > 0 ? a * std::pow(b / a, k) : a; }

}  // namespace

float Midi(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Walks an envelope sample by sample with a constant decay factor, so a long note costs no
// exponential per sample.
class EnvelopeWalk {
 public:
  EnvelopeWalk(const Envelope& e, long count, float rate)
      : sustain_(e.sustain),
        attack_(std::max(0L, std::lround(e.attack * rate))),
        count_(count),
        release_(std::max(0L, std::lround(e.release * rate))),
        fall_(e.decay > 0 ? std::exp(-1.0f / (e.decay * rate)) : 1.0f) {}

  float Next() {
    float level;
    if (j_ < attack_) {
      level = static_cast<float>(j_) / static_cast<float>(attack_);
    } else {
      level = sustain_ + (1 - sustain_) * falling_;
      falling_ *= fall_;
    }
    const long left = count_ - j_;
    if (release_ > 0 && left < release_) level *= static_cast<float>(left) / static_cast<float>(release_);
    ++j_;
    return level;
  }

 private:
  float sustain_;
  long attack_, count_, release_;
  float fall_;
  float falling_ = 1;
  long j_ = 0;
};

Clip::Clip(float seconds, int rate, bool loop)
    : rate_(rate), loop_(loop), samples_(static_cast<size_t>(std::lround(seconds * static_cast<float>(rate))), 0.0f) {}

float Clip::Random() {
  randomSeed_ ^= randomSeed_ << 13;
  randomSeed_ ^= randomSeed_ >> 17;
  randomSeed_ ^= randomSeed_ << 5;
  return static_cast<float>(randomSeed_ >> 8) / 16777216.0f;
}

void Clip::Mix(long index, float v) {
  const long n = static_cast<long>(samples_.size());
  if (n == 0) return;
  if (loop_) {
    // Sounds start inside the loop and are shorter than it, so this runs once at most; a
    // division per sample would cost more than the sound itself.
    while (index >= n) index -= n;
    while (index < 0) index += n;
  } else if (index < 0 || index >= n) {
    return;
  }
  samples_[static_cast<size_t>(index)] += v;
}

void Clip::Add(const Tone& tone) {
  const float fr = static_cast<float>(rate_);
  const long first = std::lround(tone.start * fr);
  const long count = std::lround(tone.length * fr);
  if (!loop_ && first >= static_cast<long>(samples_.size())) return;
  Svf svf;
  EnvelopeWalk env(tone.env, count, fr);
  float phase = 0;
  for (long j = 0; j < count; ++j) {
    const float t = static_cast<float>(j) / fr;
    const float k = t / tone.length;
    float f = tone.freqEnd > 0 ? Glide(tone.freq, tone.freqEnd, k) : tone.freq;
    if (tone.vibratoDepth > 0 && t > tone.vibratoDelay) {
      // The vibrato swells in over a tenth of a second instead of starting with a lurch.
      const float in = std::min(1.0f, (t - tone.vibratoDelay) / 0.1f);
      f *= 1 + in * tone.vibratoDepth * std::sin(kTwoPi * tone.vibratoRate * t);
    }
    const float dt = f / fr;
    float v = Oscillator(tone.wave, phase, dt);
    phase += dt;
    phase -= std::floor(phase);
    if (tone.filter.type != Filter::None)
      v = svf.Process(v, tone.filter.type, Glide(tone.filter.cutoff, tone.filter.cutoffEnd, k), tone.filter.q, rate_);
    Mix(first + j, v * tone.amp * env.Next());
  }
}

void Clip::Strike(float start, float freq, float amp, std::span<const Partial> partials, float attack, float length) {
  const float fr = static_cast<float>(rate_);
  const long first = std::lround(start * fr);
  for (const Partial& p : partials) {
    const float f = freq * p.ratio;
    if (f >= 0.45f * fr || p.decay <= 0) continue;
    // Long enough to die away to -52 dB, or as long as asked; the tail fades out over 20 ms.
    const float len = length > 0 ? length : std::min(attack + 6 * p.decay, 8.0f);
    const long count = std::lround(len * fr);
    const long attackCount = std::max(1L, std::lround(attack * fr));
    const long fadeCount = std::max(1L, std::lround(std::min(0.02f, len * 0.25f) * fr));
    // A rotating phasor and a constant decay factor: no sine or exponential per sample. The
    // phasor is renormalised now and then so rounding never lets it grow or shrink.
    const double w = 2.0 * 3.14159265358979 * f / fr;
    const double cw = std::cos(w), sw = std::sin(w);
    const float fall = std::exp(-1.0f / (p.decay * fr));
    double re = 1, im = 0;
    float env = 1;
    for (long j = 0; j < count; ++j) {
      float e;
      if (j < attackCount) {
        e = static_cast<float>(j) / static_cast<float>(attackCount);
      } else {
        env *= fall;
        e = env;
      }
      if (count - j < fadeCount) e *= static_cast<float>(count - j) / static_cast<float>(fadeCount);
      Mix(first + j, amp * p.amp * e * static_cast<float>(im));
      const double nr = re * cw - im * sw;
      im = re * sw + im * cw;
      re = nr;
      if ((j & 1023) == 1023) {
        const double m = 1.0 / std::sqrt(re * re + im * im);
        re *= m;
        im *= m;
      }
    }
  }
}

void Clip::Add(const Noise& noise) {
  const float fr = static_cast<float>(rate_);
  const long first = std::lround(noise.start * fr);
  const long count = std::lround(noise.length * fr);
  Svf svf;
  EnvelopeWalk env(noise.env, count, fr);
  float brown = 0;
  for (long j = 0; j < count; ++j) {
    const float t = static_cast<float>(j) / fr;
    noiseSeed_ = noiseSeed_ * 1664525u + 1013904223u;
    float v = static_cast<float>(static_cast<int32_t>(noiseSeed_)) / 2147483648.0f;
    if (noise.brown) {
      brown = 0.985f * brown + 0.15f * v;  // leaky, so it never wanders off
      v = brown;
    }
    if (noise.filter.type != Filter::None)
      v = svf.Process(v, noise.filter.type, Glide(noise.filter.cutoff, noise.filter.cutoffEnd, t / noise.length),
                      noise.filter.q, rate_);
    Mix(first + j, v * noise.amp * env.Next());
  }
}

std::vector<int16_t> Clip::Finish(float peak) const {
  std::vector<float> s = samples_;
  const size_t n = s.size();
  // A 20 Hz high-pass takes out the offset that filtered noise and glides leave; a loop runs it
  // round twice so it has settled when the kept pass begins.
  const float r = 1.0f - kTwoPi * 20.0f / static_cast<float>(rate_);
  float x1 = 0, y1 = 0;
  const int passes = loop_ ? 2 : 1;
  std::vector<float> out(n);
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      const float y = s[i] - x1 + r * y1;
      x1 = s[i];
      y1 = y;
      out[i] = y;
    }
  }
  float top = 0;
  for (float v : out) top = std::max(top, std::fabs(v));
  const float gain = top > 0 ? peak / top : 0;
  if (!loop_) {
    // A one-shot starts and ends on silence: 1 ms in, 10 ms out, each a half cosine.
    const size_t in = std::min(n / 4, static_cast<size_t>(rate_ / 1000));
    const size_t fadeOut = std::min(n / 4, static_cast<size_t>(rate_ / 100));
    for (size_t i = 0; i < in; ++i)
      out[i] *= 0.5f - 0.5f * std::cos(kPi * static_cast<float>(i) / static_cast<float>(in));
    for (size_t i = 0; i < fadeOut; ++i)
      out[n - 1 - i] *= 0.5f - 0.5f * std::cos(kPi * static_cast<float>(i) / static_cast<float>(fadeOut));
  }
  std::vector<int16_t> pcm(n);
  for (size_t i = 0; i < n; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(out[i] * gain, -1.0f, 1.0f) * 32767.0f));
  return pcm;
}

}  // namespace bf::synth
