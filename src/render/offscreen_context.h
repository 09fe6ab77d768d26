// A GLES 3 context with no window (Mesa's surfaceless EGL platform) drawing into a framebuffer
// object of a fixed size: for tests and benchmarks on machines without a display. Native only.
#pragma once

#include <string>

namespace bf {

class OffscreenContext {
 public:
  ~OffscreenContext();
  // Makes the context current with a width x height colour and depth target bound. False with
  // the reason in error when EGL or GLES 3 is not available.
  bool Create(int width, int height, std::string* error = nullptr);
  void Destroy();
  int width() const { return width_; }
  int height() const { return height_; }
  // Binds the target again (the renderer binds its own framebuffers and then 0).
  void Bind() const;

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace bf
