// What the window program and the headless runner both set up before the first frame: the save
// store, the random seed, the outside services, the assets, the scene loader, the game's feedback
// and the console. Each app adds its own flags, its loop and whatever it draws or plays.
#pragma once

#include <memory>
#include <string>

#include "common/game_feedback.h"
#include "common/recording.h"
#include "common/store_journal.h"
#include "platform/base/batched_store.h"
#include "platform/console/console.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/services/haptics.h"
#include "platform/services/services.h"
#if defined(__EMSCRIPTEN__)
#include "platform/web/local_storage_store.h"
#else
#include "platform/native/sqlite_store.h"
#endif

namespace bf {

// The save: SQLite in the save folder natively, the page's localStorage on the web (where the
// save folder is the save's name).
#if defined(__EMSCRIPTEN__)
using SaveStore = LocalStorageStore;
#else
using SaveStore = SqliteKeyValueStore;
#endif

struct SessionOptions {
  std::string saveDir;
  std::string script;
  std::string record;        // --record FILE: write the run's input there
  std::string replay;        // --replay FILE: play that recording instead of a script
  std::string storeJournal;  // --store-journal FILE: every change handed to the save, for crash tests
  int seed = 0;
  int scene = 0;
  bool fresh = false;
};

enum class OptionParse { Taken, NotMine, Bad };

// The value after the option at argv[i], stepping i onto it; null, with "<program>: NAME needs a
// value" on standard error, when the option is last.
const char* OptionValue(const char* program, int argc, char** argv, int& i, const char* name);

// Takes --save, --fresh, --seed, --scene, --script, --record or --replay at argv[i]. Bad has
// already said why.
OptionParse ParseSessionOption(const char* program, int argc, char** argv, int& i, SessionOptions& o);

class GameSession {
 public:
  // Opens the save store (emptied with --fresh) and seeds the random generator; the world becomes
  // the current one, hears the game's feedback and gets the local outside services, with the
  // settings of the asset folder's settings.json (analytics go to the save folder) and its
  // haptics. program prefixes every message; argv0 helps find the assets.
  //
  // With --replay the recording is read first: its seed, its save and its clock replace the
  // options', in the save folder given (emptied first) or else in a scratch folder that goes away
  // with the session. A recording that cannot be read makes the session not ok().
  GameSession(std::string program, const SessionOptions& opt, const char* argv0);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Materials and clip lengths, each only when the asset folder has them: a test fixture without
  // them uses the defaults, and an unknown material still says so when it is first drawn.
  void LoadAssets();
  // Makes the loader the world's scene builder (a scene that fails lists its problems and counts as
  // broken) and loads the start scene. False when it did not load. A recording starts right before
  // the scene loads; a replay loads the recording's scene on the recording's screen.
  bool LoadFirstScene(int scene);
  // False when a --record or --replay file could not be opened or read (already told on stderr).
  bool ok() const { return ok_; }
  bool replaying() const { return replay_ != nullptr; }
  // Plays the recording, prints the state hash and whether it is the recorded one. The exit status:
  // 0 when it is (or the recording has no end line), 1 when it differs.
  int Replay();
  // Null unless recording; the front end tells it the taps the ads took.
  RunRecorder* recorder() { return recorder_.get(); }
  // Pulses go to the local services' haptics until a front end hands over another; null gives the
  // session's own back. The one handed over must outlive its use.
  void UseHaptics(Haptics* haptics) { feedback_.SetHaptics(haptics ? haptics : &localHaptics_); }
  // The core, scene, input, game and service commands, and "feedback".
  void RegisterCommands();
  // Ends a recording (printing its hash), commits the writes gathered so far and lets go of the
  // store; the destructor does it too.
  void Close();
  // The window program lets the loader go with its renderer, before the store.
  void DropLoader() { loader_.reset(); }

  World& world() { return world_; }
  Console& console() { return console_; }
  GameFeedback& feedback() { return feedback_; }
  SaveStore& store() { return store_; }
  // What the game reads and writes: the save, with a frame's writes committed together.
  BatchedKeyValueStore& gameStore() { return batched_; }
  // Nothing opens pages until an app hands the device a launcher.
  LocalServices& services() { return *services_; }
  const std::string& saveDir() const { return saveDir_; }
  const std::string& assetRoot() const { return assetRoot_; }
  // Scenes that failed to load so far, the first one included.
  int brokenScenes() const { return brokenScenes_; }

 private:
  // A replay without --save plays in a folder of its own, removed after the store is closed.
  struct ScratchDir {
    std::string path;
    ~ScratchDir();
  };

  std::string program_;
  ScratchDir scratch_;
  std::string saveDir_;
  SaveStore store_;
  JournaledStore journal_{store_};
  BatchedKeyValueStore batched_{journal_};
  // Before the world: its components let go of the services when they are destroyed.
  std::unique_ptr<LocalServices> services_;
  World world_;
  LocalHaptics localHaptics_;
  GameFeedback feedback_{world_, &localHaptics_};
  std::string assetRoot_;
  std::unique_ptr<SceneLoader> loader_;
  Console console_;
  std::unique_ptr<Recording> replay_;
  std::string replayPath_;
  // After the world and the console: it leaves them when it goes.
  std::unique_ptr<RunRecorder> recorder_;
  int seed_ = 0;
  bool ok_ = true;
  int brokenScenes_ = 0;
};

}  // namespace bf
