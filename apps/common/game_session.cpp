/*
 * Sets up, runs and takes down what surrounds a game world: options, save, services, scene
 * loading, recording and replay. The constructor installs the store, the world, the feedback and
 * the services, and reports a bad recording, replay or journal file through ok_. LoadFirstScene()
 * then makes the scene loader and starts the recorder or the replay's clock, after which
 * RegisterCommands() can hand that loader to the console and Replay() can play the events. Game
 * writes pass from batched_ through journal_ to store_, and Close() finishes a recording while
 * that chain is still installed.
 */
#include "common/game_session.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "core/GameConsole.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/camera.h"
#include "platform/scene/render_material.h"
#include "platform/scene/scene_console.h"
#include "platform/services/settings.h"
#include "platform/ui/input.h"
#include "services/OutsideServices.h"
#include "services/ServicesConsole.h"
#include "ui/UIConsole.h"

namespace bf {

namespace {

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  // The error-code form does not throw where the link cannot be read, so argv0 can serve as the
  // fallback.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0 ? argv0 : "") : self.string();
}

// A replay never writes into the player's save unless told to: without --save it plays in a folder of its own.
std::string ScratchFor(const SessionOptions& opt) {
  // An empty result means no scratch folder: the constructor then resolves the save folder from
  // the options, and the destructor of ScratchDir removes nothing.
  if (opt.replay.empty() || !opt.saveDir.empty()) return {};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = ".";
  // The process id keeps replays that run at the same time out of each other's folder.
  return (dir / ("brickfront-replay-" + std::to_string(getpid()))).string();
}

}  // namespace

// scratch_ is declared before store_, and members are destroyed in reverse order, so the folder
// goes only after the store has closed. Keep that order when adding members.
GameSession::ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

const char* OptionValue(const char* program, int argc, char** argv, int& i, const char* name) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s: %s needs a value\n", program, name);
    return nullptr;
  }
  return argv[++i];
}

OptionParse ParseSessionOption(const char* program, int argc, char** argv, int& i, SessionOptions& o) {
  const std::string a = argv[i];
  if (a == "--save" || a == "--script" || a == "--record" || a == "--replay" || a == "--store-journal") {
    const char* v = OptionValue(program, argc, argv, i, a.c_str());
    if (!v) return OptionParse::Bad;
    (a == "--save"     ? o.saveDir
     : a == "--script" ? o.script
     : a == "--record" ? o.record
     : a == "--replay" ? o.replay
                       : o.storeJournal) = v;
  } else if (a == "--seed" || a == "--scene") {
    const char* v = OptionValue(program, argc, argv, i, a.c_str());
    if (!v) return OptionParse::Bad;
    int n = 0;
    if (!ParseConsoleInt(v, n)) {
      std::fprintf(stderr, "%s: %s wants an integer, got '%s'\n", program, a.c_str(), v);
      return OptionParse::Bad;
    }
    (a == "--seed" ? o.seed : o.scene) = n;
  } else if (a == "--fresh") {
    o.fresh = true;
  } else {
    // i has not moved here, so the app can try the same argument against its own flags.
    return OptionParse::NotMine;
  }
  return OptionParse::Taken;
}

// The members are initialised in the order the class declares them, and each needs the one before:
// the scratch path decides saveDir_, and saveDir_ is where store_ opens.
GameSession::GameSession(std::string program, const SessionOptions& opt, const char* argv0)
    : program_(std::move(program)),
      scratch_{ScratchFor(opt)},
      saveDir_(scratch_.path.empty() ? ResolveSaveDir(opt.saveDir) : scratch_.path),
      store_(saveDir_) {
  if (!opt.replay.empty()) {
    std::string error;
    auto rec = std::make_unique<Recording>();
    if (!opt.record.empty() || !opt.script.empty()) {
      std::fprintf(stderr, "%s: --replay plays a recording on its own, without --record or --script\n",
                   program_.c_str());
      // The constructor still runs to its end after a failure, so that services_ and the other
      // members exist; the caller has to ask ok() before going on.
      ok_ = false;
    } else if (!LoadRecording(opt.replay, *rec, error)) {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      ok_ = false;
    } else {
      replay_ = std::move(rec);
      replayPath_ = opt.replay;
    }
  }
  seed_ = replay_ ? replay_->seed : opt.seed;
  // The store is emptied before the recorded save goes in, so no older key survives to change the
  // replay. Both steps act on store_ directly and so bypass journal_ and batched_.
  if (opt.fresh || replay_) store_.DeleteAll();
  if (replay_) store_.Apply(replay_->save);
  if (!opt.storeJournal.empty()) {
    std::string error;
    if (!journal_.Open(opt.storeJournal, error)) {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      ok_ = false;
    }
  }
  // From here on Store() leads to the batched store. The recorder and the state hash read the save
  // that way too, so they see what the game sees.
  SetStore(&batched_);
  GlobalRandom().InitState(seed_);
  World::SetCurrent(&world_);
  world_.SetFeedback(&feedback_);
  // A kill loses at most the frame in progress; a frame that wrote nothing costs nothing.
  world_.AddSystem(FramePhase::FrameDone, [this](World&) { batched_.Commit(); });
  assetRoot_ = FindAssetRoot(ProgramPath(argv0));
  // Like the materials: an asset folder without settings (a test fixture) runs on the defaults.
  std::error_code ec;
  const std::string settingsPath = assetRoot_ + "/settings.json";
  services_ = std::make_unique<LocalServices>(std::filesystem::exists(settingsPath, ec)
                                                  ? LoadSettings(settingsPath)
                                                  : ParseSettings("{}", "the default settings"),
                                              saveDir_);
  InstallOutsideServices(world_, services_->Services());
  UseHaptics(&services_->haptics);
  // Opening only creates the file; the recorder writes its first line when LoadFirstScene() calls
  // Begin(). It needs the device, so services_ has to exist by now.
  if (!opt.record.empty() && ok_) {
    recorder_ = std::make_unique<RunRecorder>(world_, console_, services_->device);
    std::string error;
    if (!recorder_->Open(opt.record, error)) {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      // With the recorder gone, LoadFirstScene() and Close() skip the recording altogether.
      recorder_.reset();
      ok_ = false;
    }
  }
}

// feedback_ is declared after world_ and is therefore destroyed first, so the world must drop its
// pointer to it here.
GameSession::~GameSession() {
  Close();
  world_.SetFeedback(nullptr);  // the world's last moments may still ask for a sound
}

void GameSession::Close() {
  // The finished() test lets Close() run twice, by hand and from the destructor, and print the
  // summary once. Finish() reads the save for its hash, so it has to come before
  // SetStore(nullptr).
  if (recorder_ && !recorder_->finished()) {
    const std::string& hash = recorder_->Finish();
    std::printf("%s: recorded %ld frames to %s (%ld bytes); state hash %s\n", program_.c_str(), recorder_->frames(),
                recorder_->path().c_str(), recorder_->bytes(), hash.c_str());
    std::fflush(stdout);
  }
  batched_.Commit();
  SetStore(nullptr);
}

void GameSession::LoadAssets() {
  std::error_code ec;
  if (std::filesystem::is_directory(assetRoot_ + "/materials", ec))
    MaterialLibrary::Instance().LoadDirectory(assetRoot_ + "/materials");
  if (std::filesystem::exists(assetRoot_ + "/sounds/clips.json", ec))
    AudioClips::Instance().Load(assetRoot_ + "/sounds/clips.json");
}

bool GameSession::LoadFirstScene(int scene) {
  loader_ = std::make_unique<SceneLoader>(world_, assetRoot_);
  world_.SetSceneBuilder([this](World&, int buildIndex) {
    SceneLoadResult r = loader_->LoadBuildIndex(buildIndex);
    if (r.ok()) return true;
    ++brokenScenes_;
    std::fprintf(stderr, "%s: scene %d did not load (%zu problem%s):\n", program_.c_str(), buildIndex, r.errors.size(),
                 r.errors.size() == 1 ? "" : "s");
    for (const std::string& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
    return false;
  });
  // The scene argument is ignored in a replay. Size and clock are set before the load, because
  // components may read them while the scene is being built.
  if (replay_) {
    scene = replay_->scene;
    Screen::SetSize(replay_->width, replay_->height);
    ClockFollowsFrames(world_, services_->device, replay_->clock);
  }
  // Begin() copies the save and the clock into the file, so it must run before the scene can
  // change either.
  if (recorder_) recorder_->Begin(seed_, scene);
  world_.LoadSceneNow(scene);
  return brokenScenes_ == 0;
}

int GameSession::Replay() {
  // The recorded commands run through console_, so RegisterCommands() has to come before this, as
  // does LoadFirstScene() for the world that the frames step.
  const std::string hash = PlayRecording(*replay_, replayPath_, world_, console_, services_->ads, std::cerr);
  const long frames = world_.time().frameCount;
  std::printf("%s: replayed %s: %ld frames; state hash %s", program_.c_str(), replayPath_.c_str(), frames,
              hash.c_str());
  int rc = 0;
  if (!replay_->ended) {
    std::printf(" (the recording has no end line to compare with: it was cut short)\n");
  } else if (hash == replay_->endHash && frames == replay_->endFrames) {
    std::printf(", as recorded\n");
  } else {
    std::printf(", but the recording ended with %s after %ld frames\n", replay_->endHash.c_str(), replay_->endFrames);
    rc = 1;
  }
  std::fflush(stdout);
  return rc;
}

void GameSession::RegisterCommands() {
  RegisterCoreCommands(console_, world_);
  // The loader is passed as a bare pointer and is null until LoadFirstScene() has made it.
  RegisterSceneCommands(console_, world_, loader_.get());
  RegisterInputCommands(console_, world_);
  RegisterGameCommands(console_, world_);
  RegisterUICommands(console_, world_);
  console_.Register("feedback", "feedback: the haptic pulses and sounds asked for so far", [this](const ConsoleArgs&) {
    const GameFeedback& f = feedback_;
    return ConsoleResult::Ok("haptic light " + std::to_string(f.pulses(HapticStrength::Light)) + " medium " +
                             std::to_string(f.pulses(HapticStrength::Medium)) + " heavy " +
                             std::to_string(f.pulses(HapticStrength::Heavy)) + ", sounds played " +
                             std::to_string(f.soundsPlayed()) + " skipped " + std::to_string(f.soundsSkipped()));
  });
  RegisterServiceCommands(console_, world_, &services_->ads);
  console_.Register("state hash", "state hash: what the state hash of a recording covers, then the hash",
                    [this](const ConsoleArgs& a) {
                      if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
                      // The same text is shown and hashed, so when two runs differ in their hash,
                      // comparing this output shows which line differs.
                      const std::string text = DescribeRunState(world_);
                      return ConsoleResult::Ok(text + "hash " + HashText(text));
                    });
}

}  // namespace bf
