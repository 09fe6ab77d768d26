#include "common/game_session.h"

#include <cstdio>
#include <filesystem>

#include "core/GameConsole.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/scene/audio_source.h"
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
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0 ? argv0 : "") : self.string();
}

}  // namespace

const char* OptionValue(const char* program, int argc, char** argv, int& i, const char* name) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s: %s needs a value\n", program, name);
    return nullptr;
  }
  return argv[++i];
}

OptionParse ParseSessionOption(const char* program, int argc, char** argv, int& i, SessionOptions& o) {
  const std::string a = argv[i];
  if (a == "--save" || a == "--script") {
    const char* v = OptionValue(program, argc, argv, i, a.c_str());
    if (!v) return OptionParse::Bad;
    (a == "--save" ? o.saveDir : o.script) = v;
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
    return OptionParse::NotMine;
  }
  return OptionParse::Taken;
}

GameSession::GameSession(std::string program, const SessionOptions& opt, const char* argv0)
    : program_(std::move(program)), saveDir_(ResolveSaveDir(opt.saveDir)), store_(saveDir_) {
  if (opt.fresh) store_.DeleteAll();
  SetStore(&batched_);
  GlobalRandom().InitState(opt.seed);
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
}

GameSession::~GameSession() {
  Close();
  world_.SetFeedback(nullptr);  // the world's last moments may still ask for a sound
}

void GameSession::Close() {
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
  world_.LoadSceneNow(scene);
  return brokenScenes_ == 0;
}

void GameSession::RegisterCommands() {
  RegisterCoreCommands(console_, world_);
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
}

}  // namespace bf
