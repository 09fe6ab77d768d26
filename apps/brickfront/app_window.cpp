/*
 * Opens the SDL window with an OpenGL ES 3.0 context and translates between the window's units and
 * the framebuffer's pixels. Open must succeed before Swap or RefreshSize has a window to work on.
 * RefreshSize stores both sizes and ToScreen scales by them, so it has to run again after each
 * resize. Close can be called repeatedly, and the destructor calls it.
 */
#include <SDL2/SDL.h>

#include "app.h"

namespace bf {

AppWindow::~AppWindow() { Close(); }

bool AppWindow::Open(const AppOptions& opt, bool offscreen, std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("no display for the window (") + SDL_GetError() +
             "): run brickfront-sim for the headless game, or xvfb-run -a brickfront --screenshot FILE";
    return false;
  }
  // The driver name can be null, which a std::string must not be assigned.
  driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive once, as touches
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL reads these attributes when it creates the window and the context, so they are all set
  // before the loop below.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // A plain (not sRGB) buffer, like the browser's canvas, so translucent UI blends the same.
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (offscreen) flags |= SDL_WINDOW_HIDDEN;
  // Smooth edges when the driver offers them; without, the plain context.
  for (int samples : {4, 0}) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ =
        SDL_CreateWindow("Brickfront", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt.width, opt.height, flags);
    if (!window_) continue;
    context_ = SDL_GL_CreateContext(window_);
    if (context_) break;
    // The window goes too, because its pixel format was fixed at creation: the try without
    // multisampling needs a new one.
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (!window_ || !context_) {
    *error = std::string("cannot open a window with an OpenGL ES 3.0 context: ") + SDL_GetError();
    // Close calls SDL_Quit only when a window or context exists, and here neither is left. The
    // error text is copied first.
    SDL_Quit();
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  // Vsync paces the interactive loop; screenshots run as fast as they can.
  SDL_GL_SetSwapInterval(offscreen ? 0 : 1);
  RefreshSize();
  return true;
}

void AppWindow::Close() {
  // The context goes before its window. Nulling both pointers turns a second call into a no-op.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (context_ || window_) SDL_Quit();
  context_ = nullptr;
  window_ = nullptr;
}

void AppWindow::Swap() { SDL_GL_SwapWindow(window_); }

void AppWindow::RefreshSize() {
  SDL_GetWindowSize(window_, &windowW_, &windowH_);
  SDL_GL_GetDrawableSize(window_, &pixelW_, &pixelH_);
  if (pixelW_ <= 0 || pixelH_ <= 0) {
    pixelW_ = windowW_;
    pixelH_ = windowH_;
  }
}

// In a 540x960 window with 1080x1920 pixels both scales are 2, so an event at (100, 200) becomes
// (200, 1920 - 400) = (200, 1520). A zero window size scales by 1 and avoids the division.
Vector2 AppWindow::ToScreen(float x, float y) const {
  const float sx = windowW_ > 0 ? static_cast<float>(pixelW_) / static_cast<float>(windowW_) : 1;
  const float sy = windowH_ > 0 ? static_cast<float>(pixelH_) / static_cast<float>(windowH_) : 1;
  return {x * sx, static_cast<float>(pixelH_) - y * sy};
}

}  // namespace bf
