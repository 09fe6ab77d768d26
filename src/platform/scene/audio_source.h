// Sound as state: audio sources say what plays, from where, how loud and how far in; the audio
// back end (OpenAL, or nothing in a headless run) follows them each frame.
//
// Clips are names of sound files in assets/sounds/. Their lengths come from
// assets/sounds/clips.json ({"name": seconds}), so a source knows when a clip ends without
// decoding audio: isPlaying turns false on time in a headless run as with a device. A clip the
// table lacks is reported once and lasts 0 s.
//
// A source has one main voice (Play, Pause, UnPause, Stop, time) and up to kMaxOneShots
// overlapping one-shot voices (PlayOneShot), each with its start time. Sound runs in real time,
// sped up by pitch: the game's time scale does not slow it. Pause holds every voice where it is;
// Play on a paused source resumes it; Stop ends every voice. Disabling a source stops it; enabling
// one with playOnAwake plays it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/scene/object.h"
#include "platform/scene/render_lists.h"

namespace bf {

// The clip-length table.
class AudioClips {
 public:
  static AudioClips& Instance();

  // Reads {"name": seconds}; problems are logged one a line. False when the file is unusable.
  bool Load(const std::string& path);
  void SetLength(std::string_view name, float seconds);
  // The clip's id, or -1 when the table lacks it.
  int Find(std::string_view name) const;
  // As Find, but an unknown name is added (0 s long) and reported once.
  int Resolve(std::string_view name);
  float Length(int id) const;
  std::string_view Name(int id) const;
  size_t size() const { return clips_.size(); }

 private:
  struct Clip {
    std::string name;
    float length = 0;
  };
  std::deque<Clip> clips_;  // names stay put as clips are added
  std::map<std::string, int, std::less<>> byName_;
};

// One sound being played, as the back end sees it.
struct AudioVoice {
  uint64_t serial = 0;        // new for every start, so a back end can tie its own playback to it
  int clip = -1;              // AudioClips id
  std::string_view clipName;  // valid while the clip table lives
  float time = 0;             // seconds into the clip
  float startTime = 0;        // real seconds (World unscaled time) when it started
  float volume = 1;           // the source's volume × the one-shot's scale (0 when muted)
  bool loop = false;
  bool oneShot = false;
};

class AudioSource : public Component {
 public:
  static constexpr int kMaxOneShots = 8;  // a ninth steals the oldest

  std::string clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  bool spatial = false;  // placed at the object's position; otherwise heard flat
  float minDistance = 1;
  float maxDistance = 500;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  void PlayOneShot(std::string_view clipName, float volumeScale = 1);

  // Some voice is sounding (a paused source is not playing).
  bool isPlaying() const;
  bool isPaused() const { return run_->paused; }
  // Seconds into the main clip.
  float time() const { return run_->main.time; }
  void SetTime(float seconds);

  // Main voice first (when it plays), then the one-shots, oldest first.
  int voiceCount() const;
  AudioVoice GetVoice(int i) const;

  // Moves every sounding voice on by dt real seconds × pitch; the frame does this.
  void Advance(float dt);

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  ~AudioSource() override;

 private:
  struct Voice {
    uint64_t serial = 0;
    int clip = -1;
    float time = 0;
    float startTime = 0;
    float volumeScale = 1;
    int64_t startFrame = -1;  // a voice is not moved on in the frame it started
    bool active = false;
  };
  struct Run {
    Voice main;
    std::array<Voice, kMaxOneShots> oneShots;  // oneShotCount in start order
    int oneShotCount = 0;
    bool paused = false;
  };
  void Begin(Voice& v, int clipId, float volumeScale);
  AudioVoice Describe(const Voice& v, bool oneShot) const;
  LiveSlot<AudioSource> slot_;
  Fresh<Run> run_;
};

// Where the sound is heard from: the back end places its listener at this object's pose.
class AudioListener : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
  ~AudioListener() override;

 private:
  LiveSlot<AudioListener> slot_;
};

}  // namespace bf
