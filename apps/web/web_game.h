// The game in a page: the WebGL2 context on the page's canvas, touches, the mouse and the keys
// through emscripten's html5 events, the browser's main loop, sound through emscripten's OpenAL,
// and the page's own needs (its size and pixel ratio, a hidden tab, the test hook's captures).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/frame_times.h"
#include "common/game_session.h"
#include "platform/base/math.h"
#include "platform/services/services.h"
#include "platform/web/web_haptics.h"
#include "render/audio_openal.h"
#include "render/font_atlas.h"
#include "render/frame_data.h"
#include "render/renderer.h"
#include "render/scene_collector.h"

struct EmscriptenTouchEvent;
struct EmscriptenMouseEvent;
struct EmscriptenKeyboardEvent;

namespace bf {

class WebGame {
 public:
  explicit WebGame(GameSession& session);
  WebGame(const WebGame&) = delete;
  WebGame& operator=(const WebGame&) = delete;

  // Makes the context, loads the assets and the first scene, hooks the page's events. 0 when it
  // went well; otherwise the page already shows why.
  int Start(const SessionOptions& opt);
  // Hands the frames to the browser; returns at once (the page keeps running).
  void Run();

  // The test hook's console, as brickfront-sim has it: one line in, its result out.
  std::string RunConsoleLine(const std::string& line);
  // The next frame, once drawn, is read back and handed to the page (Module.bfCaptureDone).
  void RequestCapture() { captureRequested_ = true; }

  // Services for the game: the local kinds, with the browser's vibration and new tabs.
  PlatformServices Services();

 private:
  static void FrameThunk(void* self);
  void Frame();
  bool RefreshSize();
  Vector2 ToScreen(double cssX, double cssY) const;
  void Down(int id, Vector2 p);
  void Move(int id, Vector2 p);
  void Up(int id, Vector2 p);
  void LetGoOfEverything();
  void SetKey(int k, bool down);
  void SetHidden(bool hidden);
  void RegisterPageCommands();
  void Capture();

  static int OnTouch(int type, const EmscriptenTouchEvent* e, void* self);
  static int OnMouse(int type, const EmscriptenMouseEvent* e, void* self);
  static int OnKey(int type, const EmscriptenKeyboardEvent* e, void* self);

  GameSession& session_;
  World& world_;
  Console& console_;
  WebHaptics haptics_;
  FontAtlas font_;
  Renderer renderer_;
  SceneCollector collector_;
  FrameData frame_;
  OpenALAudio audio_;
  FrameTimes times_;

  int context_ = 0;
  int pixelW_ = 0, pixelH_ = 0;
  double cssW_ = 0, cssH_ = 0;
  double lastFrameMs_ = 0;  // 0: no frame before this one to measure from
  long frames_ = 0;
  bool hidden_ = false;
  bool captureRequested_ = false;
  bool keys_[4] = {};  // left, right, up, down
  bool mouseDown_ = false;
  std::vector<int> adTouches_;  // fingers an ad took, so their moves and lifts stay with it
  std::vector<uint8_t> capture_;
};

}  // namespace bf
