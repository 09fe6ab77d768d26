// Sound output through OpenAL (OpenAL Soft natively, the browser's through emscripten). Each frame
// it follows the world's audio sources: every voice a source reports (its main clip and its
// overlapping one-shots) plays on an OpenAL source of its own, with the source's volume, pitch,
// looping, pause, and, for spatial sources, its position heard from the audio listener.
//
// Clips are read from assets/sounds/NAME.wav. A clip with no file is the game's own, made by its
// recipe in src/audio/GameClips (the same on the web) when the device opens; any other clip
// without a file gets a short made-up sound of its table length, so a game without recorded sound
// still says what happens.
// With no audio device the game runs silent and says so in one log line. OpenAL Soft's wave back
// end (ALSOFT_CONF naming a config with drivers=wave) records everything played to a WAV file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bf {

class World;

class OpenALAudio {
 public:
  OpenALAudio();
  ~OpenALAudio();
  OpenALAudio(const OpenALAudio&) = delete;
  OpenALAudio& operator=(const OpenALAudio&) = delete;

  // Opens the default device. False (logged once) when there is none: Update then does nothing.
  bool Init(const std::string& assetRoot);
  void Shutdown();
  bool active() const { return device_ != nullptr; }

  // Follows the world's sources; call once per frame after the world's step.
  void Update(const World& world);

  int playingVoices() const { return static_cast<int>(playing_.size()); }
  const std::string& deviceName() const { return deviceName_; }

 private:
  // A voice that is cut short (stopped, or paused mid-sound) first goes silent through OpenAL's
  // own gain ramp and is stopped or paused a few frames later: a cut in mid-wave clicks.
  static constexpr int kFadeFrames = 3;
  struct Playing {
    uint64_t serial = 0;
    unsigned source = 0;
    const void* owner = nullptr;  // the AudioSource
    int64_t seen = 0;
    int64_t fadingSince = -1;  // the frame its gain went to 0 on its way out or into a pause
    bool leaving = false;      // no source reports it any more
  };
  unsigned BufferFor(int clip, std::string_view name);
  // A clip's samples: its WAV file under assets/sounds when there is one, else made up.
  struct ClipSamples {
    std::string name;
    std::vector<int16_t> samples;
    int channels = 1;
    int rate = 0;
  };
  ClipSamples SamplesFor(const std::string& name, float tableLength) const;
  unsigned Upload(const ClipSamples& clip);
  unsigned MakeBuffer(const std::string& name, float tableLength);
  unsigned TakeSource();

  void* device_ = nullptr;
  void* context_ = nullptr;
  std::string assetRoot_;
  std::string deviceName_;
  std::map<std::string, unsigned, std::less<>> made_;  // every buffer made, by clip name
  std::vector<unsigned> buffers_;                      // made_'s by clip id, 0 when not looked up yet
  std::vector<unsigned> freeSources_;
  std::vector<Playing> playing_;
  int64_t frame_ = 0;
  bool warnedFull_ = false;
};

// A made-up sound for a clip without a file: mono 16-bit samples at rate, seconds long (a short
// default when 0). The name chooses its character (hits, coins, music, steps...).
std::vector<int16_t> SynthesiseClip(const std::string& name, float seconds, int rate);

// Reads a RIFF WAV of 8- or 16-bit PCM; false when the file is not one.
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& channels, int& rate);

}  // namespace bf
