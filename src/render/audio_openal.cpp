/*
 * Plays the world's sound voices through OpenAL. Init opens the device, prepares the game's clips
 * and gathers a pool of sources; Update then compares the voices reported by the audio sources
 * with playing_, matching by serial, and starts, adjusts or retires them. A source is either in
 * freeSources_ or held by an entry of playing_. Buffers belong to made_, keyed by name, while
 * buffers_ only caches their ids by clip index. Without a device, Update and Shutdown return at
 * once.
 */
#include "render/audio_openal.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#if !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#endif
#include <fstream>

#include "audio/GameClips.h"
#include "platform/base/log.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/camera.h"
#include "platform/scene/render_lists.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

constexpr int kMaxSources = 48;  // voices at once; OpenAL Soft offers 256, phones fewer
constexpr int kSynthRate = 22050;

// FNV-1a over the bytes of the name. The result depends on nothing else, so a clip synthesised
// from the same name keeps its pitch and noise from run to run.
uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Only s is lowered, so part has to be given in lower case to match.
bool Has(const std::string& s, const char* part) {
  std::string lower = s;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(part) != std::string::npos;
}

// The game's world is left-handed; OpenAL's is right-handed.
void ToAL(const Vector3& v, float out[3]) {
  // Flipping one axis changes the handedness. Positions and the listener's forward and up vectors
  // all pass through here, which keeps them consistent with each other.
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

// Opens the default device. Without one, the sound libraries below OpenAL print a page of
// errors; the game says it once, its own way, so their stderr is muted meanwhile.
ALCdevice* OpenQuietly() {
#if defined(__EMSCRIPTEN__)
  return alcOpenDevice(nullptr);
#else
  // Flushed on both sides of the mute: text already waiting reaches the real stderr, and whatever
  // the libraries buffered goes to the null device before stderr returns.
  std::fflush(stderr);
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  // Muted only if the copy in saved exists, as there would be no way back otherwise.
  if (saved >= 0 && null >= 0) dup2(null, 2);
  ALCdevice* dev = alcOpenDevice(nullptr);
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null >= 0) close(null);
  return dev;
#endif
}

}  // namespace

std::vector<int16_t> SynthesiseClip(const std::string& name, float seconds, int rate) {
  const bool music = Has(name, "music") || Has(name, "bgm") || Has(name, "theme");
  const bool hit = Has(name, "hit") || Has(name, "axe") || Has(name, "sword") || Has(name, "canon") ||
                   Has(name, "cannon") || Has(name, "fall") || Has(name, "dead") || Has(name, "shot") ||
                   Has(name, "pistol") || Has(name, "smg") || Has(name, "gun");
  const bool coin =
      Has(name, "coin") || Has(name, "upgrade") || Has(name, "complete") || Has(name, "click") || Has(name, "button");
  // A missing length becomes 8 seconds for music and a quarter second otherwise, which at 22050
  // samples a second is 5512 samples.
  if (seconds <= 0) seconds = music ? 8.0f : 0.25f;
  if (seconds > 30) seconds = 30;
  const size_t n = static_cast<size_t>(seconds * static_cast<float>(rate));
  std::vector<int16_t> out(n);
  const uint32_t h = Hash(name);
  // Picks one of twelve semitones from 220 Hz upwards: a remainder of 3 gives about 262 Hz.
  const float base = 220.0f * std::pow(2.0f, static_cast<float>(h % 12) / 12.0f);
  uint32_t noise = h | 1;
  const float twoPi = 6.2831853f;
  for (size_t i = 0; i < n; ++i) {
    // t is the time in seconds and drives the pitch; k runs from 0 towards 1 over the clip, so
    // decays shaped by k stretch with its length.
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    const float k = static_cast<float>(i) / static_cast<float>(n);
    float v;
    if (music) {
      // A slow three-note arpeggio over a soft pad; loops cleanly on whole bars.
      static const float kSteps[4] = {1.0f, 1.25f, 1.5f, 1.25f};
      // Two beats a second and four to a bar make a bar last 2 seconds, so the default 8 seconds
      // hold four bars.
      const float beat = std::fmod(t * 2.0f, 4.0f);
      const float note = base * kSteps[static_cast<int>(beat) & 3];
      const float env = std::exp(-3.0f * std::fmod(t * 2.0f, 1.0f));
      v = 0.18f * std::sin(twoPi * base * 0.5f * t) + 0.22f * env * std::sin(twoPi * note * t);
    } else if (hit) {
      noise = noise * 1664525u + 1013904223u;
      // Reads the 32 random bits as a signed number and divides by 2^31, giving a value from -1 up
      // to 1.
      const float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
      const float env = std::exp(-9.0f * k);
      v = env * (0.55f * white + 0.45f * std::sin(twoPi * base * 0.5f * t * (1.0f - 0.5f * k)));
    } else if (coin) {
      // Two notes, the second starting at 35% of the clip and about four semitones higher, since
      // 5.04 / 4 is 1.26.
      const float f = k < 0.35f ? base * 4 : base * 5.04f;
      v = 0.5f * std::exp(-4.0f * k) * std::sin(twoPi * f * t);
    } else {
      v = 0.45f * std::exp(-5.0f * k) * std::sin(twoPi * base * 2 * t * (1.0f + 0.5f * k));
    }
    // Short fades at both ends so nothing clicks.
    const float edge = std::fmin(1.0f, std::fmin(static_cast<float>(i), static_cast<float>(n - i)) / 64.0f);
    // Clamped before scaling, so a loud sum cannot wrap around in 16 bits; the peak stays at
    // 32000, below the limit of 32767.
    out[i] = static_cast<int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v * edge)) * 32000.0f));
  }
  return out;
}

// Accepts uncompressed mono or stereo data of 8 or 16 bits and returns it as 16-bit samples. On
// false, channels and rate may already have been overwritten, so the caller has to set them again.
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& channels, int& rate) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // Copied out because a chunk may start at an address not aligned for the type. The bytes are
    // taken in the machine's own order, which suits WAV's little-endian fields on little-endian
    // machines.
    std::memcpy(&v, &data[at], 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, &data[at], 2);
    return v;
  };
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(&data[8], "WAVE", 4) != 0)
    return false;
  int bits = 0;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= data.size();) {
    uint32_t size = u32(at + 4);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is left, so a truncated
    // recording still plays and the reads below stay inside the data.
    if (body + size > data.size()) size = static_cast<uint32_t>(data.size() - body);
    if (std::memcmp(&data[at], "fmt ", 4) == 0 && size >= 16) {
      // PCM, plainly or in the extensible header (whose sub-format then starts with 1).
      uint16_t tag = u16(body);
      if (tag == 0xFFFE && size >= 26) tag = u16(body + 24);
      if (tag != 1) return false;
      channels = u16(body + 2);
      rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
      // The data chunk is used only once the format is known; one that comes earlier is skipped
      // like an unknown chunk.
      fmt = true;
    } else if (std::memcmp(&data[at], "data", 4) == 0 && fmt) {
      if (bits == 16) {
        samples.resize(size / 2);
        std::memcpy(samples.data(), &data[body], samples.size() * 2);
      } else if (bits == 8) {
        // 8-bit samples are unsigned with silence at 128: 128 becomes 0, 255 becomes 32512 and 0
        // becomes -32768.
        samples.resize(size);
        for (size_t i = 0; i < size; ++i)
          samples[i] = static_cast<int16_t>((static_cast<int>(static_cast<unsigned char>(data[body + i])) - 128) << 8);
      } else {
        return false;
      }
      return channels >= 1 && channels <= 2 && rate > 0;
    }
    // Chunks are padded to an even length, so a body of 5 bytes moves on by 6.
    at = body + size + (size & 1);
  }
  return false;
}

OpenALAudio::OpenALAudio() = default;
OpenALAudio::~OpenALAudio() { Shutdown(); }

bool OpenALAudio::Init(const std::string& assetRoot) {
  assetRoot_ = assetRoot;
  ALCdevice* dev = OpenQuietly();
  if (!dev) {
    Log("sound: no audio device; the game runs silent");
    return false;
  }
  // The game's own clips are made now, while the game starts, not in the frame that first plays
  // one (the music loop alone takes tens of milliseconds); and before the context, whose creation
  // starts the device's clock, so the first frame's sounds are not held back by the synthesis.
  std::vector<ClipSamples> made;
  for (const GameClip& c : GameClips()) made.push_back(SamplesFor(std::string(c.name), c.seconds));
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  // Each failure path releases what was opened so far, and device_ is still null, so later Update
  // and Shutdown calls do nothing.
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    Log("sound: the audio device would not start; the game runs silent");
    return false;
  }
  device_ = dev;
  context_ = ctx;
  const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
  deviceName_ = name ? name : "";
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Takes sources until the limit or the first refusal, so a device that offers fewer simply gives
  // a smaller pool.
  for (int i = 0; i < kMaxSources; ++i) {
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) break;
    freeSources_.push_back(s);
  }
  // Each entry holds one source, so this capacity covers the largest number of voices.
  playing_.reserve(freeSources_.size());
  // Buffers can be filled only with a current context, which is why the samples made above wait
  // until here.
  for (ClipSamples& c : made) Upload(c);
  Log("sound: playing through " + deviceName_);
  return true;
}

// The order matters: a buffer attached to a source cannot be deleted, so sources go first, then
// buffers, then the context and last the device. Clearing device_ makes a second call harmless,
// such as the destructor's after an explicit one.
void OpenALAudio::Shutdown() {
  if (!device_) return;
  for (Playing& p : playing_) {
    alSourceStop(p.source);
    freeSources_.push_back(p.source);
  }
  playing_.clear();
  for (ALuint s : freeSources_) alDeleteSources(1, &s);
  freeSources_.clear();
  for (const auto& [name, b] : made_) alDeleteBuffers(1, &b);
  made_.clear();
  buffers_.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
  context_ = nullptr;
  device_ = nullptr;
}

// Looks for a WAV file first, so a file in the sounds folder replaces the generated clip of that
// name. Next come the game's own clips at their own rate, then the generic synthesiser, the only
// one of the three that uses tableLength.
OpenALAudio::ClipSamples OpenALAudio::SamplesFor(const std::string& name, float tableLength) const {
  ClipSamples c;
  c.name = name;
  if (!ReadWav(assetRoot_ + "/sounds/" + name + ".wav", c.samples, c.channels, c.rate)) {
    c.channels = 1;
    if (const GameClip* game = FindGameClip(name)) {
      SynthesiseGameClip(name, game->rate, c.samples);
      c.rate = game->rate;
    } else {
      c.samples = SynthesiseClip(name, tableLength, kSynthRate);
      c.rate = kSynthRate;
    }
  }
  return c;
}

unsigned OpenALAudio::Upload(const ClipSamples& c) {
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, c.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, c.samples.data(),
               static_cast<ALsizei>(c.samples.size() * sizeof(int16_t)), c.rate);
  // From here the buffer belongs to made_, through which Shutdown deletes it.
  made_.emplace(c.name, b);
  return b;
}

unsigned OpenALAudio::MakeBuffer(const std::string& name, float tableLength) {
  return Upload(SamplesFor(name, tableLength));
}

// Looks by index first and by name second, so clips prepared in Init are found on first use and
// two indices with one name share a buffer. Zero means not made yet, and a negative clip also
// yields 0, which Update skips.
unsigned OpenALAudio::BufferFor(int clip, std::string_view name) {
  if (clip < 0) return 0;
  if (static_cast<size_t>(clip) >= buffers_.size()) buffers_.resize(static_cast<size_t>(clip) + 1, 0);
  unsigned& b = buffers_[static_cast<size_t>(clip)];
  if (b) return b;
  auto it = made_.find(name);
  b = it != made_.end() ? it->second : MakeBuffer(std::string(name), AudioClips::Instance().Length(clip));
  return b;
}

unsigned OpenALAudio::TakeSource() {
  if (!freeSources_.empty()) {
    ALuint s = freeSources_.back();
    freeSources_.pop_back();
    return s;
  }
  if (!warnedFull_) Log("sound: more voices than " + std::to_string(kMaxSources) + " at once; the oldest are cut");
  warnedFull_ = true;
  // Steal the oldest voice.
  Playing oldest = playing_.front();
  alSourceStop(oldest.source);
  playing_.erase(playing_.begin());
  return oldest.source;
}

void OpenALAudio::Update(const World& world) {
  if (!device_) return;
  // Voices matched in this pass are stamped with the new number; the sweep at the end recognises
  // the others by their older stamp.
  ++frame_;
  const RenderLists& lists = RenderListsOf(world);

  // The listener: the audio listener's object, else the main camera.
  const Transform* ear = nullptr;
  if (!lists.audioListeners.empty())
    ear = lists.audioListeners[0]->transform();
  else if (Camera* cam = Camera::main(world))
    ear = cam->transform();
  if (ear) {
    float pos[3], ori[6];
    ToAL(ear->position(), pos);
    ToAL(ear->forward(), ori);
    ToAL(ear->up(), ori + 3);
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, ori);
  }

  for (AudioSource* src : lists.audioSources) {
    const int n = src->voiceCount();
    const bool paused = src->isPaused();
    float pos[3];
    ToAL(src->transform()->position(), pos);
    for (int i = 0; i < n; ++i) {
      const AudioVoice v = src->GetVoice(i);
      if (v.clip < 0) continue;
      Playing* p = nullptr;
      for (Playing& q : playing_)
        if (q.serial == v.serial) p = &q;
      if (!p) {
        ALuint buffer = BufferFor(v.clip, v.clipName);
        if (!buffer) continue;
        ALuint s = TakeSource();
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        // Starts at the voice's own time, so one that was already running is joined midway and not
        // from its beginning.
        alSourcef(s, AL_SEC_OFFSET, v.time);
        playing_.push_back({v.serial, s, src, frame_});
        p = &playing_.back();
        alSourcef(s, AL_GAIN, v.volume);
        // OpenAL accepts only a positive pitch, so zero or less is raised to 0.01.
        alSourcef(s, AL_PITCH, src->pitch > 0.01f ? src->pitch : 0.01f);
        // A non-spatial voice is placed relative to the listener at distance zero, so it sounds
        // the same wherever the listener goes.
        alSourcei(s, AL_SOURCE_RELATIVE, src->spatial ? AL_FALSE : AL_TRUE);
        if (src->spatial) {
          alSourcefv(s, AL_POSITION, pos);
        } else {
          const float zero[3] = {0, 0, 0};
          alSourcefv(s, AL_POSITION, zero);
        }
        alSourcef(s, AL_REFERENCE_DISTANCE, src->minDistance);
        alSourcef(s, AL_MAX_DISTANCE, src->maxDistance);
        // A voice first seen while paused stays in the initial state; the resume branch below
        // starts it once the pause ends.
        if (!paused) alSourcePlay(s);
        continue;
      }
      p->seen = frame_;
      alSourcef(p->source, AL_PITCH, src->pitch > 0.01f ? src->pitch : 0.01f);
      if (src->spatial) alSourcefv(p->source, AL_POSITION, pos);
      ALint state = 0;
      alGetSourcei(p->source, AL_SOURCE_STATE, &state);
      if (paused && state == AL_PLAYING) {
        // Pausing takes two steps: the gain drops to zero, and the source is paused only after
        // kFadeFrames more frames, so the sound is not cut at full level. A fadingSince of -1
        // means no fade is running.
        if (p->fadingSince < 0) {
          alSourcef(p->source, AL_GAIN, 0);
          p->fadingSince = frame_;
        } else if (frame_ - p->fadingSince >= kFadeFrames) {
          alSourcePause(p->source);
          p->fadingSince = -1;
        }
      } else if (!paused && (state == AL_PAUSED || state == AL_INITIAL)) {
        // From silence, so the next frame's gain rises through the ramp instead of stepping up.
        alSourcef(p->source, AL_GAIN, 0);
        alSourcePlay(p->source);
        p->fadingSince = -1;
      } else if (!paused) {
        // Also undoes a pause that was lifted before its fade ended, by restoring the gain and
        // clearing the mark.
        alSourcef(p->source, AL_GAIN, v.volume);
        p->fadingSince = -1;
      }
    }
  }
  // Voices no source reports any more have ended or were stopped; a stopped one fades out first.
  size_t kept = 0;
  for (size_t i = 0; i < playing_.size(); ++i) {
    Playing& p = playing_[i];
    if (p.seen != frame_) {
      ALint state = 0;
      alGetSourcei(p.source, AL_SOURCE_STATE, &state);
      // leaving makes this happen once; otherwise fadingSince would move forward each frame and
      // the fade would never end.
      if (state == AL_PLAYING && !p.leaving) {
        alSourcef(p.source, AL_GAIN, 0);
        p.leaving = true;
        p.fadingSince = frame_;
      }
      // Stamps the voice as seen to carry it through the fade: one dropped at frame 10 stays while
      // frame_ - 10 is below kFadeFrames.
      if (state == AL_PLAYING && frame_ - p.fadingSince < kFadeFrames) p.seen = frame_;
    }
    if (p.seen == frame_) {
      playing_[kept++] = p;
    } else {
      alSourceStop(p.source);
      // Detaches the buffer so that an idle source in the free list holds on to none.
      alSourcei(p.source, AL_BUFFER, 0);
      freeSources_.push_back(p.source);
    }
  }
  playing_.resize(kept);
}

}  // namespace bf
