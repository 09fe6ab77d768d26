#include "web_game.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/log.h"
#include "platform/scene/camera.h"
#include "platform/services/settings.h"
#include "platform/ui/input.h"
#include "platform/web/open_page_web.h"
#include "platform/web/page_notice.h"
#include "render/ad_overlay.h"
#include "render/glyph_scan.h"
#include "services/OutsideServices.h"

// The EM_JS bodies are JavaScript, which clang-format would mangle.
// clang-format off
// The page tells the player why there is no game (index.html puts it in place of the canvas).
EM_JS(void, bf_page_failed, (const char* why), {
  const text = UTF8ToString(why);
  if (typeof Module["bfFail"] === "function")
    Module["bfFail"](text);
  else
    console.error(text);
});

EM_JS(void, bf_first_frame_drawn, (), {
  Module["bfFirstFrameMs"] = performance.now();
  if (typeof Module["bfFirstFrame"] === "function") Module["bfFirstFrame"]();
});

// The part of the page clear of notches and rounded corners, in CSS pixels from the top left
// (index.html keeps an invisible element on the safe-area insets). False without it.
EM_JS(int, bf_safe_area, (double* out), {
  const el = document.getElementById("safe-area");
  if (!el) return 0;
  const r = el.getBoundingClientRect();
  HEAPF64[(out >> 3) + 0] = r.left;
  HEAPF64[(out >> 3) + 1] = r.top;
  HEAPF64[(out >> 3) + 2] = r.width;
  HEAPF64[(out >> 3) + 3] = r.height;
  return 1;
});

// Browsers start sound suspended until the player touches the page; a touch's end, a click or
// a key lifts that. Hidden tabs are silenced and shown ones get their sound back.
EM_JS(void, bf_audio_running, (int running), {
  if (typeof AL === "undefined" || !AL.currentCtx) return;
  const ac = AL.currentCtx.audioCtx;
  if (running && ac.state !== "running") ac.resume();
  if (!running && ac.state === "running") ac.suspend();
});

EM_JS(void, bf_capture_done, (const uint8_t* rgba, int width, int height), {
  const pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
  if (typeof Module["bfCaptureDone"] === "function") Module["bfCaptureDone"](width, height, pixels);
});
// clang-format on

namespace bf {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr float kMaxFrame = 0.1f;     // a stalled tab is not a leap in game time
constexpr double kMaxPixelRatio = 2;  // sharper than this costs fill rate a phone lacks

int FingerId(long id) { return static_cast<int>(id & 0x3fffffff); }

}  // namespace

WebGame::WebGame(GameSession& session)
    : session_(session), world_(session.world()), console_(session.console()), times_(600) {}

PlatformServices WebGame::Services() {
  PlatformServices s = session_.services().Services();
  s.haptics = &haptics_;
  return s;
}

int WebGame::Start(const SessionOptions& opt) {
  // Where the time to the first frame goes, for the start-up log line (milliseconds since navigation).
  double at[5];
  at[0] = emscripten_get_now();
  EmscriptenWebGLContextAttributes attr;
  emscripten_webgl_init_context_attributes(&attr);
  attr.majorVersion = 2;
  attr.minorVersion = 0;
  attr.alpha = EM_FALSE;
  attr.depth = EM_TRUE;
  attr.stencil = EM_FALSE;
  attr.premultipliedAlpha = EM_TRUE;
  attr.preserveDrawingBuffer = EM_FALSE;
  attr.failIfMajorPerformanceCaveat = EM_FALSE;
  // Smooth edges when the browser offers them; without, the plain context.
  for (EM_BOOL antialias : {EM_TRUE, EM_FALSE}) {
    attr.antialias = antialias;
    context_ = emscripten_webgl_create_context(kCanvas, &attr);
    if (context_ > 0) break;
  }
  if (context_ <= 0) {
    bf_page_failed(
        "This browser gives the page no WebGL2, which the game draws with. A recent Chrome, Firefox, "
        "Safari or Edge has it; check that hardware acceleration is on.");
    return 3;
  }
  emscripten_webgl_make_context_current(context_);
  RefreshSize();
  at[1] = emscripten_get_now();

  std::string error;
  if (!renderer_.Init(&error)) {
    bf_page_failed(("The game's drawing could not start: " + error).c_str());
    return 3;
  }
  Log("brickfront: " + Renderer::Describe() + ", " + std::to_string(pixelW_) + "x" + std::to_string(pixelH_) +
      " pixels");
  at[2] = emscripten_get_now();
  BuildGameFontAtlas(font_, session_.assetRoot());
  renderer_.SetFontAtlas(&font_);
  collector_.SetFont(&font_);
  at[3] = emscripten_get_now();

  session_.LoadAssets();
  audio_.Init(session_.assetRoot());
  // The session's local services, with the browser's vibration and new tabs in place of the local kinds.
  session_.services().device.SetLauncher(OpenPageWeb);
  InstallOutsideServices(world_, Services());
  session_.UseHaptics(&haptics_);

  if (!session_.LoadFirstScene(opt.scene)) {
    bf_page_failed("The game's level did not load; the browser's console lists why.");
    return 2;
  }
  at[4] = emscripten_get_now();
  char started[200];
  std::snprintf(started, sizeof started,
                "brickfront: started %.0f ms after navigation; context %.0f ms, renderer %.0f ms, font %.0f ms, "
                "assets and level %.0f ms",
                at[0], at[1] - at[0], at[2] - at[1], at[3] - at[2], at[4] - at[3]);
  Log(started);
  session_.RegisterCommands();
  RegisterPageCommands();
  times_.RegisterCommands(console_);

  emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouse);
  // Moves and the lift are followed on the whole window, so a drag that leaves the canvas ends.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                               [](int, const EmscriptenFocusEvent*, void* self) -> EM_BOOL {
                                 static_cast<WebGame*>(self)->LetGoOfEverything();
                                 return EM_FALSE;
                               });
  emscripten_set_visibilitychange_callback(this, EM_TRUE,
                                           [](int, const EmscriptenVisibilityChangeEvent* e, void* self) -> EM_BOOL {
                                             static_cast<WebGame*>(self)->SetHidden(e->hidden);
                                             return EM_FALSE;
                                           });
  // A reload or a closed tab between frames still keeps what was gathered for the save.
  emscripten_set_beforeunload_callback(this, [](int, const void*, void* self) -> const char* {
    static_cast<WebGame*>(self)->session_.gameStore().Commit();
    return nullptr;  // no "leave this page?" question
  });
  emscripten_set_webglcontextlost_callback(kCanvas, this, EM_TRUE, [](int, const void*, void*) -> EM_BOOL {
    bf_page_failed(
        "The browser took the game's graphics away (the GPU was "
        "reset or needed elsewhere). Reload the page to go on.");
    return EM_TRUE;
  });
  return 0;
}

void WebGame::Run() {
  // The page may have been hidden while it loaded.
  if (emscripten_get_visibility_status(nullptr) == EMSCRIPTEN_RESULT_SUCCESS) {
    EmscriptenVisibilityChangeEvent v;
    emscripten_get_visibility_status(&v);
    hidden_ = v.hidden;
  }
  emscripten_set_main_loop_arg(FrameThunk, this, 0, EM_FALSE);
  if (hidden_) emscripten_pause_main_loop();
}

void WebGame::FrameThunk(void* self) { static_cast<WebGame*>(self)->Frame(); }

void WebGame::Frame() {
  const double start = emscripten_get_now();
  const double interval = lastFrameMs_ > 0 ? start - lastFrameMs_ : 0;
  lastFrameMs_ = start;
  const float dt = interval > 0 ? std::clamp(static_cast<float>(interval / 1000.0), 0.0f, kMaxFrame) : 1.0f / 60.0f;
  RefreshSize();
  world_.Step(dt);  // the outside services deliver their notifications inside the step
  audio_.Update(world_);
  collector_.Collect(world_, pixelW_, pixelH_, frame_, &session_.services().ads);
  const double game = emscripten_get_now() - start;
  renderer_.Render(frame_);
  times_.Add(game, emscripten_get_now() - start, interval);
  if (frames_++ == 0) {
    bf_first_frame_drawn();
    const double now = emscripten_get_now();
    char line[96];
    std::snprintf(line, sizeof line, "brickfront: first frame drawn %.0f ms after navigation (%.0f ms for it)", now,
                  now - start);
    Log(line);
  }
  if (captureRequested_) Capture();
}

void WebGame::Capture() {
  captureRequested_ = false;
  // Read straight after drawing: the canvas keeps no copy once the browser shows it.
  Renderer::ReadPixels(pixelW_, pixelH_, capture_);
  bf_capture_done(capture_.data(), pixelW_, pixelH_);
}

bool WebGame::RefreshSize() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
  const int pw = std::max(1, static_cast<int>(std::lround(w * ratio)));
  const int ph = std::max(1, static_cast<int>(std::lround(h * ratio)));
  if (pw == pixelW_ && ph == pixelH_ && w == cssW_ && h == cssH_) return false;
  cssW_ = w;
  cssH_ = h;
  pixelW_ = pw;
  pixelH_ = ph;
  emscripten_set_canvas_element_size(kCanvas, pw, ph);
  Screen::SetSize(pw, ph);
  double safe[4];
  if (bf_safe_area(safe) && w > 0 && h > 0) {
    const double sx = pw / w, sy = ph / h;
    // CSS measures from the top, the game's screen from the bottom.
    Screen::SetSafeArea(Rect(static_cast<float>(safe[0] * sx), static_cast<float>((h - safe[1] - safe[3]) * sy),
                             static_cast<float>(safe[2] * sx), static_cast<float>(safe[3] * sy)));
  }
  return true;
}

Vector2 WebGame::ToScreen(double cssX, double cssY) const {
  // The canvas covers the page from its top-left corner, so page and canvas positions agree.
  const double sx = cssW_ > 0 ? pixelW_ / cssW_ : 1, sy = cssH_ > 0 ? pixelH_ / cssH_ : 1;
  return {static_cast<float>(cssX * sx), static_cast<float>(pixelH_ - cssY * sy)};
}

void WebGame::Down(int id, Vector2 p) {
  if (RouteAdTouch(session_.services().ads, pixelW_, pixelH_, p)) {
    adTouches_.push_back(id);
    return;
  }
  Input::TouchDown(id, p, &world_);
}

void WebGame::Move(int id, Vector2 p) {
  if (std::find(adTouches_.begin(), adTouches_.end(), id) != adTouches_.end()) return;
  Input::TouchMove(id, p);
}

void WebGame::Up(int id, Vector2 p) {
  auto it = std::find(adTouches_.begin(), adTouches_.end(), id);
  if (it != adTouches_.end()) {
    adTouches_.erase(it);
    return;
  }
  Input::TouchUp(id, p);
}

void WebGame::LetGoOfEverything() {
  Input::CancelAll();
  adTouches_.clear();
  mouseDown_ = false;
  for (bool& k : keys_) k = false;
  Input::SetVirtualStick({}, false);
}

int WebGame::OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  WebGame& g = *static_cast<WebGame*>(self);
  if (g.hidden_) return EM_TRUE;
  if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
    // The browser took the fingers (a system gesture): they lift without clicking anything.
    g.LetGoOfEverything();
    return EM_TRUE;
  }
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    const Vector2 p = g.ToScreen(static_cast<double>(t.clientX), static_cast<double>(t.clientY));
    const int id = FingerId(t.identifier);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
      g.Down(id, p);
    else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
      g.Move(id, p);
    else
      g.Up(id, p);
  }
  if (type == EMSCRIPTEN_EVENT_TOUCHEND) bf_audio_running(1);
  // Handled: no scrolling, no zoom, and no mouse events made up from the touch.
  return EM_TRUE;
}

int WebGame::OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  WebGame& g = *static_cast<WebGame*>(self);
  if (g.hidden_ || e->button != 0) return EM_FALSE;
  const Vector2 p = g.ToScreen(static_cast<double>(e->clientX), static_cast<double>(e->clientY));
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    g.mouseDown_ = true;
    g.Down(Input::kMouseId, p);
    bf_audio_running(1);
    return EM_TRUE;
  }
  if (!g.mouseDown_) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    g.Move(Input::kMouseId, p);
  } else {
    g.mouseDown_ = false;
    g.Up(Input::kMouseId, p);
  }
  return EM_TRUE;
}

int WebGame::OnKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
  WebGame& g = *static_cast<WebGame*>(self);
  int k = -1;
  if (!std::strcmp(e->code, "ArrowLeft") || !std::strcmp(e->code, "KeyA"))
    k = 0;
  else if (!std::strcmp(e->code, "ArrowRight") || !std::strcmp(e->code, "KeyD"))
    k = 1;
  else if (!std::strcmp(e->code, "ArrowUp") || !std::strcmp(e->code, "KeyW"))
    k = 2;
  else if (!std::strcmp(e->code, "ArrowDown") || !std::strcmp(e->code, "KeyS"))
    k = 3;
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) bf_audio_running(1);
  // Other keys stay the browser's (reload, zoom, the developer tools).
  if (k < 0 || g.hidden_) return EM_FALSE;
  g.SetKey(k, type == EMSCRIPTEN_EVENT_KEYDOWN);
  return EM_TRUE;
}

void WebGame::SetKey(int k, bool down) {
  if (keys_[k] == down) return;
  keys_[k] = down;
  Vector2 dir = Input::KeyDirection(keys_[0], keys_[1], keys_[2], keys_[3]);
  Input::SetVirtualStick(dir, keys_[0] || keys_[1] || keys_[2] || keys_[3]);
}

void WebGame::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) {
    // Paused where it stands: no frames, no sound, and no finger left holding the stick. A phone may
    // close a hidden tab without a word: whatever is still gathered for the save goes now.
    session_.gameStore().Commit();
    LetGoOfEverything();
    emscripten_pause_main_loop();
    bf_audio_running(0);
    Log("brickfront: the page is hidden; the game is paused");
  } else {
    lastFrameMs_ = 0;  // the time away is not game time
    emscripten_resume_main_loop();
    bf_audio_running(1);
    Log("brickfront: the page is shown again; the game goes on");
  }
}

void WebGame::RegisterPageCommands() {
  console_.Register("page", "page: the canvas in pixels and CSS pixels, frames drawn, and whether the game is paused",
                    [this](const ConsoleArgs&) {
                      char buf[160];
                      std::snprintf(buf, sizeof buf, "canvas %dx%d pixels (%.0fx%.0f css), %ld frames, %s", pixelW_,
                                    pixelH_, cssW_, cssH_, frames_, hidden_ ? "paused" : "running");
                      return ConsoleResult::Ok(buf);
                    });
  console_.Register(
      "haptics", "haptics light|medium|heavy: one pulse of the device's vibration", [this](const ConsoleArgs& a) {
        if (a.count() != 1) return ConsoleResult::Error("usage: haptics light|medium|heavy");
        if (a[0] == "light")
          haptics_.Light();
        else if (a[0] == "medium")
          haptics_.Medium();
        else if (a[0] == "heavy")
          haptics_.Heavy();
        else
          return ConsoleResult::Error("usage: haptics light|medium|heavy");
        return ConsoleResult::Ok(std::string(WebHaptics::Supported() ? "pulsed " : "no vibration here; counted ") +
                                 a[0] + " (" + std::to_string(haptics_.Total()) + " pulses so far)");
      });
  console_.Register("open", "open ADDRESS: opens a page in a new tab as the game does (http, https, market)",
                    [this](const ConsoleArgs& a) {
                      if (a.count() != 1) return ConsoleResult::Error("usage: open ADDRESS");
                      if (!session_.services().device.OpenPage(a[0])) return ConsoleResult::Error("refused " + a[0]);
                      return ConsoleResult::Ok("opened " + a[0]);
                    });
}

std::string WebGame::RunConsoleLine(const std::string& line) {
  ConsoleResult r = console_.Execute(line);
  return r.ok ? r.text : "error: " + r.text;
}

}  // namespace bf
