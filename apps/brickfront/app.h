// The window program's pieces: its options, the SDL window with its GL context, and the game
// that runs in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/frame_times.h"
#include "common/game_session.h"
#include "platform/base/math.h"
#include "platform/console/console.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/services/services.h"
#include "render/audio_openal.h"
#include "render/font_atlas.h"
#include "render/frame_data.h"
#include "render/renderer.h"
#include "render/scene_collector.h"

struct SDL_Window;
union SDL_Event;

namespace bf {

struct AppOptions : SessionOptions {
  std::string screenshot;
  std::string probe;
  float after = 1;
  int frames = 0;  // --frames: quit after this many frames and print their times
  int width = 540, height = 960;
};

class AppWindow {
 public:
  ~AppWindow();
  // A hidden window when offscreen (screenshots). False with the reason in error.
  bool Open(const AppOptions& opt, bool offscreen, std::string* error);
  void Close();
  void Swap();

  // The framebuffer size in pixels (what the game's Screen reports) and the window's size in the
  // units its events use.
  int pixelWidth() const { return pixelW_; }
  int pixelHeight() const { return pixelH_; }
  void RefreshSize();
  // An event position in window units to screen pixels, origin bottom-left.
  Vector2 ToScreen(float x, float y) const;
  const std::string& videoDriver() const { return driver_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int windowW_ = 0, windowH_ = 0, pixelW_ = 0, pixelH_ = 0;
  std::string driver_;
};

class Game {
 public:
  Game(GameSession& session, AppWindow& window);
  ~Game();

  // Loads the assets and the first scene and runs the script. 0 when it went well, else the exit status.
  int Start(const AppOptions& opt);
  int RunInteractive(int maxFrames = 0);
  int RunScreenshot(const AppOptions& opt);
  void Stop();

 private:
  // Returns the milliseconds of its game part (all but the drawing; 0 when not drawn).
  double Frame(float realDt, bool draw);
  void HandleEvent(const SDL_Event& e);
  void SetKey(int scancode, bool down);
  void RegisterWindowCommands();
  bool WriteProbe(const std::string& path);

  GameSession& session_;
  AppWindow& window_;
  World& world_;
  Console& console_;
  LocalServices& services_;  // the session's
  FontAtlas font_;
  Renderer renderer_;
  SceneCollector collector_;
  FrameData frame_;
  OpenALAudio audio_;
  FrameTimes times_;
  bool quit_ = false;
  bool keys_[4] = {};  // left, right, up, down
  bool mouseDown_ = false;
  std::vector<int> adTouches_;  // fingers an ad took, so their moves and lifts stay with it
};

}  // namespace bf
