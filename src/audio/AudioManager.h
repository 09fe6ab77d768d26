// The game's one sound player, alive for the whole run: one audio source per sound and one
// operation per moment of the game. Every effect obeys the sound switch ("IsSound") when it is
// asked for and starts on a later frame, after a wait in real time; the music obeys the music
// switch ("IsMusic") whenever ToggleMusic runs, which the music switch's toggle event calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/GameTypes.h"
#include "core/Singleton.h"
#include "platform/base/random.h"
#include "platform/scene/audio_source.h"

namespace bf {

class AudioManager : public Singleton<AudioManager> {
 public:
  // Clip lists: each play picks one at random, as a one-shot over the source's other sounds.
  std::vector<std::string> axeHitClip;
  std::vector<std::string> swordHitClip;
  std::vector<std::string> playerDeadClip;
  std::vector<std::string> playerPistolClip;
  std::vector<std::string> playerSMGClip;

  Ref<AudioSource> bgMusic;
  Ref<AudioSource> buttonAS;
  Ref<AudioSource> coinCollect;
  Ref<AudioSource> playerAS;
  Ref<AudioSource> baseComplete;
  Ref<AudioSource> baseConstructing;  // loops until stopped
  Ref<AudioSource> enemyTowerFall;
  Ref<AudioSource> playerTowerFall;
  Ref<AudioSource> upgrade;
  Ref<AudioSource> battleStart;
  Ref<AudioSource> canonHit;
  Ref<AudioSource> playerGun;

  void PlayPistolShot();
  void PlaySMGShot();
  void PlayDeadAudio();
  void PlaySwordHitAudio();
  void PlayAxeHitAudio();
  void PlayBaseCompleteAudio();
  void PlayBaseConstructingAudio();
  // At once, whatever the switch; a construction sound still waiting for its frame is called off.
  void StopBaseConstructingAudio();
  void PlayGetCoinAudio();
  void PlayEnemyTowerFallAudio();
  void PlayPlayerTowerFallAudio();
  void PlayUpgradeAudio();
  void PlayBattleStartAudio();
  void PlayCanonHitAudio(Vector3 position);
  // Music switch off: pause the music; on: play it unless it is playing (a paused one resumes).
  void ToggleMusic();

  // The sound switch reads on (0).
  static bool IsSoundOn();

  // The game's feedback names (core/Sound.h) to the operations above, for the feedback the apps
  // install. False for a name that is none of them. A position places the cannon hit; the other
  // sounds are heard flat wherever they come from.
  bool PlayNamed(std::string_view name);
  bool PlayNamedAt(std::string_view name, const Vector3& position);
  bool StopNamed(std::string_view name);

  // For the console: each source that sounds or is paused, with the clips of its voices.
  std::string Playing() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void PlayAudio(AudioSource* source, float delay);
  void PlayAudioAt(AudioSource* source, const Vector3& position, float delay);
  void PlayRandomClipsAS(AudioSource* source, const std::vector<std::string>& clips, float delay);
  static void SetPitch(AudioSource* source, float pitch);
  float RandomPitch(float low, float high);
  bool IsLive() const;
  void ToggleButtonPressed(ToggleType type);

  Random random_{20240611};  // its own, so sounds never shift what the game's draws decide
  RoutineHandle pendingConstruction_;
};

}  // namespace bf
