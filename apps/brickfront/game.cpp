/*
 * Runs the game in the window: it feeds SDL events to the input, steps the world, and gathers and
 * draws each frame. Start has to come first, as it sets up the renderer, font, sound, first scene
 * and commands; then either RunInteractive loops in real time or RunScreenshot advances in fixed
 * steps and writes one picture. Both go through HandleEvent and Frame, and share one FrameData
 * that the collector fills and the renderer draws. A touch goes to the ads first and reaches the
 * game only when they do not take it.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "app.h"
#include "platform/base/log.h"
#include "platform/native/open_page_native.h"
#include "platform/scene/camera.h"
#include "platform/ui/input.h"
#include "render/ad_overlay.h"
#include "render/glyph_scan.h"
#include "render/screenshot.h"

namespace bf {

namespace {

// The step of a screenshot run, which makes its game time independent of how fast the machine
// draws.
constexpr float kFixedStep = 1.0f / 60.0f;
constexpr float kMaxFrame = 0.1f;  // a stall (a drag of the window) is not a leap in game time

// SDL's finger ids are 64 bits wide; the low 30 fit an int and are never negative.
int FingerId(SDL_FingerID id) { return static_cast<int>(id & 0x3fffffff); }

}  // namespace

// The world, console and services are references into the session, so the session and the window
// must outlive the game. Nothing is drawn or loaded until Start.
Game::Game(GameSession& session, AppWindow& window)
    : session_(session),
      window_(window),
      world_(session.world()),
      console_(session.console()),
      services_(session.services()),
      times_(600) {
  services_.device.SetLauncher(OpenPageNative);
}

Game::~Game() = default;

// The window must already be open, as its size and GL context are used at once. Returns 3 when the
// renderer cannot start, and 2 for a scene that does not load, an unreadable script or a script
// with failed lines.
int Game::Start(const AppOptions& opt) {
  Screen::SetSize(window_.pixelWidth(), window_.pixelHeight());

  std::string error;
  if (!renderer_.Init(&error)) {
    std::fprintf(stderr, "brickfront: the renderer could not start: %s\n", error.c_str());
    return 3;
  }
  Log("brickfront: " + Renderer::Describe() + " through " + window_.videoDriver() + ", " +
      std::to_string(window_.pixelWidth()) + "x" + std::to_string(window_.pixelHeight()) + " pixels");
  // Renderer and collector share this one atlas by address, so it is filled before either gets it.
  BuildGameFontAtlas(font_, session_.assetRoot());
  renderer_.SetFontAtlas(&font_);
  collector_.SetFont(&font_);

  session_.LoadAssets();
  audio_.Init(session_.assetRoot());

  if (!session_.LoadFirstScene(opt.scene)) return 2;
  session_.RegisterCommands();
  RegisterWindowCommands();
  times_.RegisterCommands(console_);

  // By now the session, window and timing commands are all registered, so a script may use any of
  // them. It runs to its end before Start returns.
  if (!opt.script.empty()) {
    std::ifstream in(opt.script);
    if (!in) {
      std::fprintf(stderr, "brickfront: cannot read script '%s'\n", opt.script.c_str());
      return 2;
    }
    int failures = console_.RunScript(in, std::cout);
    if (failures > 0) {
      std::fprintf(stderr, "brickfront: %d line%s of %s failed\n", failures, failures == 1 ? "" : "s",
                   opt.script.c_str());
      return 2;
    }
  }
  return 0;
}

// The handlers capture this and are kept by the session's console, so they may only be run while
// this Game exists.
void Game::RegisterWindowCommands() {
  console_.Register("screenshot", "screenshot FILE: draws the game now and writes it as a PNG",
                    [this](const ConsoleArgs& a) {
                      if (a.count() != 1) return ConsoleResult::Error("usage: screenshot FILE");
                      // Gathers the world as it stands, without a step, so taking a picture moves
                      // no game time. The pixels are read right after drawing, and no Swap follows
                      // here.
                      collector_.Collect(world_, window_.pixelWidth(), window_.pixelHeight(), frame_, &services_.ads);
                      renderer_.Render(frame_);
                      std::vector<uint8_t> rgba;
                      Renderer::ReadPixels(window_.pixelWidth(), window_.pixelHeight(), rgba);
                      if (!WritePng(a[0], window_.pixelWidth(), window_.pixelHeight(), rgba))
                        return ConsoleResult::Error("cannot write " + a[0]);
                      return ConsoleResult::Ok("wrote " + a[0]);
                    });
  console_.Register(
      "render stats", "render stats: draw calls, instances and quads of the last frame", [this](const ConsoleArgs&) {
        const RenderStats& s = renderer_.stats();
        return ConsoleResult::Ok("draw calls " + std::to_string(s.drawCalls) + " (shadow " +
                                 std::to_string(s.shadowDrawCalls) + "), instances " + std::to_string(s.instances) +
                                 ", quads " + std::to_string(s.quads) + ", triangles " + std::to_string(s.triangles));
      });
  console_.Register("ads show", "ads show interstitial|rewarded|banner: shows a local ad over the game",
                    [this](const ConsoleArgs& a) {
                      if (a.count() != 1) return ConsoleResult::Error("usage: ads show interstitial|rewarded|banner");
                      LocalAdNetwork& ads = services_.ads;
                      const Settings& s = services_.settings;
                      if (!ads.IsInitialized()) {
                        ads.SetSdkKey(s.adSdkKey);
                        ads.InitializeSdk();
                      }
                      // Let the network come up and load: its answers arrive from Update, in real time.
                      auto pump = [&](double seconds) {
                        // Ad time is run forward without waiting and without stepping the world.
                        // The time is rounded up to whole steps: pump(0.22) makes five updates,
                        // 0.25 s in all.
                        for (double t = 0; t < seconds; t += 0.05) ads.Update(0.05);
                      };
                      pump(ads.Behaviour().initDelaySeconds + 0.1);
                      // A banner is created and shown first and then given its loading time; the
                      // two other kinds are loaded, waited for and only then shown.
                      if (a[0] == "banner") {
                        ads.CreateBanner(s.bannerAdUnitId, BannerPosition::BottomCenter);
                        ads.ShowBanner(s.bannerAdUnitId);
                        pump(ads.Behaviour().loadDelaySeconds + 0.1);
                      } else if (a[0] == "interstitial") {
                        ads.LoadInterstitial(s.interstitialAdUnitId);
                        pump(ads.Behaviour().loadDelaySeconds + 0.1);
                        ads.ShowInterstitial(s.interstitialAdUnitId);
                        // Answers arrive from Update, so this gives the network a turn after the
                        // show without adding ad time.
                        ads.Update(0);
                      } else if (a[0] == "rewarded") {
                        ads.LoadRewardedAd(s.rewardedAdUnitId);
                        pump(ads.Behaviour().loadDelaySeconds + 0.1);
                        ads.ShowRewardedAd(s.rewardedAdUnitId);
                        ads.Update(0);
                      } else {
                        return ConsoleResult::Error("unknown ad kind '" + a[0] + "'");
                      }
                      return ConsoleResult::Ok(a[0] + " shown");
                    });
}

// The order matters: sound and picture both follow the state the step has just left. With draw
// false nothing is gathered either, so RunScreenshot calls the collector itself. The time is taken
// before Render, which keeps drawing out of the result.
double Game::Frame(float realDt, bool draw) {
  const auto start = std::chrono::steady_clock::now();
  world_.Step(realDt);  // the outside services deliver their notifications inside the step
  audio_.Update(world_);
  if (!draw) return 0;
  collector_.Collect(world_, window_.pixelWidth(), window_.pixelHeight(), frame_, &services_.ads);
  const double game = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  renderer_.Render(frame_);
  return game;
}

// Arrow keys and letters share four slots, in the order KeyDirection takes them: left, right, up,
// down. Other keys are ignored.
void Game::SetKey(int scancode, bool down) {
  int k = -1;
  switch (scancode) {
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_A:
      k = 0;
      break;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_D:
      k = 1;
      break;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_W:
      k = 2;
      break;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_S:
      k = 3;
      break;
    default:
      return;
  }
  // Only a change of state goes further, so a release whose press was already forgotten leaves the
  // stick alone.
  if (keys_[k] == down) return;
  keys_[k] = down;
  // The direction is worked out from all four slots each time: letting go of right while up is
  // held leaves the stick pointing up. It stays active until the last slot is clear.
  Vector2 dir = Input::KeyDirection(keys_[0], keys_[1], keys_[2], keys_[3]);
  Input::SetVirtualStick(dir, keys_[0] || keys_[1] || keys_[2] || keys_[3]);
}

void Game::HandleEvent(const SDL_Event& e) {
  const int w = window_.pixelWidth(), h = window_.pixelHeight();
  // SDL gives finger positions as fractions from the top left, the game wants pixels from the
  // bottom left: (0.25, 0.1) on 540x960 becomes (135, 864).
  auto fingerPoint = [&](float x, float y) {
    return Vector2{x * static_cast<float>(w), (1 - y) * static_cast<float>(h)};
  };
  auto adOwns = [&](int id) { return std::find(adTouches_.begin(), adTouches_.end(), id) != adTouches_.end(); };
  auto down = [&](int id, Vector2 p) {
    AdTouch did = AdTouch::Nothing;
    // The id is remembered even when the tap did nothing to the ad, so the rest of that touch is
    // kept from the game as well.
    if (RouteAdTouch(services_.ads, w, h, p, &did)) {
      adTouches_.push_back(id);
      // A recording keeps what the tap did to the ads: the headless replay has no ads on screen to tap.
      if (RunRecorder* r = session_.recorder(); r && did != AdTouch::Nothing)
        r->Ad(did == AdTouch::Closed ? AdCall::Close : did == AdTouch::Clicked ? AdCall::Click : AdCall::Banner);
      return;
    }
    Input::TouchDown(id, p, &world_);
  };
  auto up = [&](int id, Vector2 p) {
    // The game never saw this touch go down, so it must not see it lifted. Forgetting the id lets
    // its next press be routed afresh.
    if (adOwns(id)) {
      adTouches_.erase(std::remove(adTouches_.begin(), adTouches_.end(), id), adTouches_.end());
      return;
    }
    Input::TouchUp(id, p);
  };
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      // SDL can send both events for one resize; handling both is harmless, as the sizes are just
      // read again. RefreshSize comes first because Screen takes its result.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        window_.RefreshSize();
        Screen::SetSize(window_.pixelWidth(), window_.pixelHeight());
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Lifts and key releases may go to another window from here on, so everything held is
        // dropped now. A late button release is then stopped by mouseDown_, and a late key release
        // by the check in SetKey.
        Input::CancelAll();
        adTouches_.clear();
        mouseDown_ = false;
        for (bool& k : keys_) k = false;
        Input::SetVirtualStick({}, false);
      }
      break;
    case SDL_FINGERDOWN:
      down(FingerId(e.tfinger.fingerId), fingerPoint(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      if (!adOwns(FingerId(e.tfinger.fingerId)))
        Input::TouchMove(FingerId(e.tfinger.fingerId), fingerPoint(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      up(FingerId(e.tfinger.fingerId), fingerPoint(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Mouse events that SDL makes up from touches are skipped, or one finger would press twice.
      // The motion and release cases do the same.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      down(Input::kMouseId, window_.ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Motion without the button held is hovering, which is no touch. A drag that began on an ad
      // stays with the ad.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_ || adOwns(Input::kMouseId)) break;
      Input::TouchMove(Input::kMouseId,
                       window_.ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      up(Input::kMouseId, window_.ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_KEYDOWN:
      // Key repeats are dropped here; the first press already set the slot.
      if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
        quit_ = true;
      else if (!e.key.repeat)
        SetKey(e.key.keysym.scancode, true);
      break;
    case SDL_KEYUP:
      SetKey(e.key.keysym.scancode, false);
      break;
    default:
      break;
  }
}

// Returns 0 after a quit or the last allowed frame, and 2 once a scene has failed to load. A
// maxFrames of 0 sets no limit. A quit seen while polling still lets that frame finish, since
// quit_ is tested at the top of the loop.
int Game::RunInteractive(int maxFrames) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto last = Clock::now();
  bool first = true;
  for (int frame = 0; !quit_; ++frame) {
    // Tested before the frame runs, so exactly maxFrames frames are drawn and timed.
    if (maxFrames > 0 && frame == maxFrames) {
      std::printf("brickfront: %s\n", times_.Describe().c_str());
      break;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    auto now = Clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    // The true time since the last frame began, not the clamped one: after a 0.7 s stall the game
    // moves on by 0.1 s, but 700 ms are recorded. The first frame has no predecessor and records
    // 0.
    const double interval = first ? 0 : ms(now - last);
    last = now;
    first = false;
    const double game = Frame(std::clamp(dt, 0.0f, kMaxFrame), true);
    // Recorded before Swap, so waiting for vsync does not count as this frame's work; it shows in
    // the next frame's interval.
    times_.Add(game, ms(Clock::now() - now), interval);
    window_.Swap();
    if (session_.brokenScenes() > 0) return 2;
  }
  return 0;
}

int Game::RunScreenshot(const AppOptions& opt) {
  // Rounds to the nearest whole step, with at least one: 1 s gives 60 frames, 0.02 s gives 1.2 and
  // so 1, and 0 also gives 1.
  const int frames = std::max(1, static_cast<int>(std::lround(opt.after / kFixedStep)));
  for (int i = 0; i < frames; ++i) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // A quit request is ignored so that the picture still gets made; Escape only sets quit_,
      // which this loop does not read.
      if (e.type != SDL_QUIT) HandleEvent(e);
    }
    Frame(kFixedStep, false);
    // Every frame is gathered (the poses keep their smoothing), the last one drawn.
    collector_.Collect(world_, window_.pixelWidth(), window_.pixelHeight(), frame_, &services_.ads);
  }
  // A failed scene ends the run before anything is written, with 2 where an unwritable file gives
  // 1.
  if (session_.brokenScenes() > 0) return 2;
  renderer_.Render(frame_);
  std::vector<uint8_t> rgba;
  Renderer::ReadPixels(window_.pixelWidth(), window_.pixelHeight(), rgba);
  if (!WritePng(opt.screenshot, window_.pixelWidth(), window_.pixelHeight(), rgba)) {
    std::fprintf(stderr, "brickfront: cannot write %s\n", opt.screenshot.c_str());
    return 1;
  }
  const RenderStats& s = renderer_.stats();
  std::printf("brickfront: wrote %s (%dx%d) after %.2f s: %d draw calls, %d instances, %d quads\n",
              opt.screenshot.c_str(), window_.pixelWidth(), window_.pixelHeight(),
              static_cast<double>(frames) * kFixedStep, s.drawCalls, s.instances, s.quads);
  // The picture is already on disk here, so a probe that cannot be written changes the exit status
  // but leaves the PNG in place.
  if (!opt.probe.empty() && !WriteProbe(opt.probe)) {
    std::fprintf(stderr, "brickfront: cannot write %s\n", opt.probe.c_str());
    return 1;
  }
  return 0;
}

// The defaulted destructor does not call this, so the owner does, while the window is still open:
// releasing GL objects needs its context.
void Game::Stop() {
  audio_.Shutdown();
  renderer_.Shutdown();
  session_.DropLoader();
}

}  // namespace bf
