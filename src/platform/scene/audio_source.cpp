/*
 * Tracks which sounds play and how far in they are, without touching audio data. AudioClips maps
 * names to stable ids and lengths; AudioSource starts voices through Begin(), moves them on in
 * Advance() and hands them out as AudioVoice values through GetVoice(). Enabled sources and
 * listeners enter the world's render lists and leave them when disabled or destroyed. Because
 * lengths alone decide when a voice ends, the clip table should be loaded before sounds start.
 */
#include "platform/scene/audio_source.h"

#include <cmath>
#include <fstream>
#include <optional>

#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

// ---------------------------------------------------------------- clip table

AudioClips& AudioClips::Instance() {
  // Allocated once and never deleted, so clip names handed out as views stay valid through static
  // destruction at exit.
  static auto* clips = new AudioClips();
  return *clips;
}

// Adds to the table rather than replacing it: names already present get the new length and keep
// their id. A bad entry is logged and skipped without failing the load.
bool AudioClips::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Log("audio: cannot read the clip table " + path + "; every clip will last 0 s");
    return false;
  }
  // The last argument turns exceptions off, so malformed text comes back as a discarded value and
  // is tested below.
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log("audio: " + path + ": expected an object {\"clip name\": seconds}");
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Json& v = it.value();
    if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0)
      SetLength(it.key(), v.get<float>());
    else
      Log("audio: " + path + ": " + it.key() + ": found " + DescribeJson(v) + ", expected a length in seconds");
  }
  return true;
}

// An id is the clip's index in clips_, and entries are never removed or reordered, so ids held by
// voices stay good. The first name gets 0, the next 1.
void AudioClips::SetLength(std::string_view name, float seconds) {
  auto it = byName_.find(name);
  if (it != byName_.end()) {
    clips_[static_cast<size_t>(it->second)].length = seconds;
    return;
  }
  clips_.push_back({std::string(name), seconds});
  byName_.emplace(std::string(name), static_cast<int>(clips_.size() - 1));
}

int AudioClips::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second;
}

int AudioClips::Resolve(std::string_view name) {
  if (int id = Find(name); id >= 0) return id;
  Log("audio: unknown clip \"" + std::string(name) + "\" (not in assets/sounds/clips.json); it lasts 0 s");
  // Adding the name makes the next Find succeed, which is what limits the message to one. If the
  // length is set later, the same id picks it up.
  SetLength(name, 0);
  return Find(name);
}

float AudioClips::Length(int id) const {
  return id >= 0 && id < static_cast<int>(clips_.size()) ? clips_[static_cast<size_t>(id)].length : 0.0f;
}

std::string_view AudioClips::Name(int id) const {
  return id >= 0 && id < static_cast<int>(clips_.size()) ? std::string_view(clips_[static_cast<size_t>(id)].name)
                                                         : std::string_view();
}

// ---------------------------------------------------------------- AudioSource

namespace {
// Shared by all sources so that no two voices carry the same serial. It starts at 1, leaving 0 for
// a voice that was never started.
uint64_t g_nextVoiceSerial = 1;
}

void AudioSource::OnEnable() {
  RenderListsOf(*world()).audioSources.Add(this, slot_);
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  // Leaves the list before stopping. Stop also clears the pause, so playOnAwake on the next enable
  // starts the clip afresh instead of resuming it.
  LiveList<AudioSource>::Remove(slot_);
  Stop();
}

AudioSource::~AudioSource() { LiveList<AudioSource>::Remove(slot_); }

void AudioSource::Begin(Voice& v, int clipId, float volumeScale) {
  World* w = world();
  v.serial = g_nextVoiceSerial++;
  v.clip = clipId;
  v.time = 0;
  v.volumeScale = volumeScale;
  v.startTime = w ? w->time().unscaledTime : 0;
  // Without a world this is -1 while Advance uses -2 as its frame, so the two never match and the
  // voice moves on from the first Advance.
  v.startFrame = w ? w->time().frameCount : -1;
  v.active = true;
}

// On a paused source with a main voice this only resumes. If just one-shots were paused, they
// resume and the main clip starts as well. On a source already playing, the clip restarts from 0
// with a new serial.
void AudioSource::Play() {
  Run& r = *run_;
  if (r.paused) {
    r.paused = false;
    if (r.main.active) return;  // resumes where it was paused
  }
  if (clip.empty()) return;
  Begin(r.main, AudioClips::Instance().Resolve(clip), 1);
}

void AudioSource::Pause() {
  Run& r = *run_;
  // Pausing a silent source does nothing; a leftover flag would hold the next one-shot, since
  // PlayOneShot does not clear it.
  if (r.main.active || r.oneShotCount > 0) r.paused = true;
}

void AudioSource::UnPause() { run_->paused = false; }

void AudioSource::Stop() {
  Run& r = *run_;
  r.main.active = false;
  r.main.time = 0;
  // Setting the count to 0 is enough: slots past it are ignored and overwritten by Begin.
  r.oneShotCount = 0;
  r.paused = false;
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
  if (clipName.empty()) return;
  Run& r = *run_;
  if (r.oneShotCount == kMaxOneShots) {
    // Slots stay in start order, so the oldest is slot 0. With all 8 in use, slots 1 to 7 move to
    // 0 to 6, the count drops to 7 and the new voice takes slot 7.
    for (int i = 1; i < kMaxOneShots; ++i) r.oneShots[static_cast<size_t>(i - 1)] = r.oneShots[static_cast<size_t>(i)];
    --r.oneShotCount;
  }
  Begin(r.oneShots[static_cast<size_t>(r.oneShotCount++)], AudioClips::Instance().Resolve(clipName), volumeScale);
}

bool AudioSource::isPlaying() const {
  const Run& r = *run_;
  return !r.paused && (r.main.active || r.oneShotCount > 0);
}

void AudioSource::SetTime(float seconds) {
  Voice& m = run_->main;
  // A source that never played has clip -1, whose length is 0, so its time stays 0. On a 2.5 s
  // clip, SetTime(4) gives 2.5, and the next step ends or wraps it.
  m.time = Mathf::Clamp(seconds, 0.0f, Mathf::Max(0.0f, AudioClips::Instance().Length(m.clip)));
}

int AudioSource::voiceCount() const { return (run_->main.active ? 1 : 0) + run_->oneShotCount; }

AudioVoice AudioSource::Describe(const Voice& v, bool oneShot) const {
  AudioVoice out;
  out.serial = v.serial;
  out.clip = v.clip;
  out.clipName = AudioClips::Instance().Name(v.clip);
  out.time = v.time;
  out.startTime = v.startTime;
  // Worked out at each call from the source's fields, so a change to volume or mute reaches voices
  // already playing. A volume of 0.5 with a scale of 0.8 gives 0.4.
  out.volume = mute ? 0 : volume * v.volumeScale;
  out.loop = !oneShot && loop;
  out.oneShot = oneShot;
  return out;
}

AudioVoice AudioSource::GetVoice(int i) const {
  const Run& r = *run_;
  if (r.main.active) {
    if (i == 0) return Describe(r.main, false);
    // With a main voice, index 1 means oneShots[0]; without one, index 0 does. Indices out of
    // range return a default voice with serial 0.
    --i;
  }
  if (i < 0 || i >= r.oneShotCount) return {};
  return Describe(r.oneShots[static_cast<size_t>(i)], true);
}

void AudioSource::Advance(float dt) {
  Run& r = *run_;
  // The negated test also turns away a NaN dt, which would otherwise spoil every voice's time.
  if (r.paused || !(dt > 0)) return;
  const World* w = world();
  const int64_t frame = w ? w->time().frameCount : -2;
  // A negative pitch counts as 0, so the voice holds its place rather than running backwards.
  const float step = dt * Mathf::Max(0.0f, pitch);
  const AudioClips& clips = AudioClips::Instance();
  if (r.main.active && r.main.startFrame != frame) {
    const float len = clips.Length(r.main.clip);
    r.main.time += step;
    if (r.main.time >= len) {
      if (loop) {
        // Keeps the overshoot so loops do not drift: at 1.9 s of a 2 s clip, a step of 0.3 lands
        // on 0.2. A zero length is handled apart because fmod by 0 gives NaN.
        r.main.time = len > 0 ? std::fmod(r.main.time, len) : 0;
      } else {
        r.main.active = false;
        r.main.time = 0;
      }
    }
  }
  int kept = 0;
  for (int i = 0; i < r.oneShotCount; ++i) {
    Voice& v = r.oneShots[static_cast<size_t>(i)];
    if (v.startFrame != frame) v.time += step;
    // Survivors are packed to the front in their old order; kept never passes i, so no unread slot
    // is overwritten. A voice started this frame is kept even when its clip lasts 0 s, so the back
    // end can still see it.
    if (v.time < clips.Length(v.clip) || v.startFrame == frame) r.oneShots[static_cast<size_t>(kept++)] = v;
  }
  r.oneShotCount = kept;
}

void AudioSource::Update() { Advance(world()->time().unscaledDeltaTime); }

BF_REGISTER_COMPONENT(AudioSource) {
  r.Field("clip", &AudioSource::clip);
  r.Field("volume", &AudioSource::volume);
  r.Field("pitch", &AudioSource::pitch);
  r.Field("loop", &AudioSource::loop);
  r.Field("playOnAwake", &AudioSource::playOnAwake);
  r.Field("mute", &AudioSource::mute);
  r.Field("spatial", &AudioSource::spatial);
  r.Field("minDistance", &AudioSource::minDistance);
  r.Field("maxDistance", &AudioSource::maxDistance);
  r.Callable("Play", [](AudioSource& s) {
    s.Play();
    // Reports the source as a whole, so "playing" can also come from a one-shot when clip is
    // empty.
    return s.isPlaying() ? "playing" : "not playing";
  });
  r.Callable("Pause", [](AudioSource& s) {
    s.Pause();
    return "paused";
  });
  r.Callable("UnPause", [](AudioSource& s) {
    s.UnPause();
    return s.isPlaying() ? "playing" : "not playing";
  });
  r.Callable("Stop", [](AudioSource& s) {
    s.Stop();
    return "stopped";
  });
  // "PlayOneShot CLIP [VOLUME_SCALE]"
  r.Callable("PlayOneShot", [](AudioSource& s, std::string_view clip, std::optional<float> volumeScale) {
    s.PlayOneShot(clip, volumeScale.value_or(1));
    // The count includes the main voice: a playing clip with two one-shots answers "3 voices".
    return std::to_string(s.voiceCount()) + " voices";
  });
  r.Callable("IsPlaying", [](AudioSource& s) { return s.isPlaying() ? "true" : "false"; });
}

// ---------------------------------------------------------------- AudioListener

void AudioListener::OnEnable() { RenderListsOf(*world()).audioListeners.Add(this, slot_); }
void AudioListener::OnDisable() { LiveList<AudioListener>::Remove(slot_); }
AudioListener::~AudioListener() { LiveList<AudioListener>::Remove(slot_); }

// The body is empty because a listener has no settings or commands; the registration only makes
// the type known.
BF_REGISTER_COMPONENT(AudioListener) {}

}  // namespace bf
