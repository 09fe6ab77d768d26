/*
 * Opens an EGL display and an OpenGL ES 3 context without a surface, then builds a framebuffer
 * object with colour and depth renderbuffers to draw into. Create stores each handle in a member
 * as it goes, so a failure at a later step can leave the release to Destroy. Bind only switches
 * framebuffers and expects the context to be current already.
 */
#include "render/offscreen_context.h"

#if !defined(__EMSCRIPTEN__)

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "render/gl.h"

namespace bf {

OffscreenContext::~OffscreenContext() { Destroy(); }

bool OffscreenContext::Create(int width, int height, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    Destroy();
    return false;
  };
  // An extension function has to be looked up at run time. If it is absent or yields no display,
  // the default display is tried instead.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay dpy = EGL_NO_DISPLAY;
  if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return fail("no EGL display");
  // Stored only once initialised, so Destroy never terminates a display that failed to start.
  display_ = dpy;
  // eglCreateContext makes a context for the bound API, so this has to come first.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL has no OpenGL ES");
  // Drawing goes to a framebuffer object, so any kind of surface the config offers will do.
  const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // EGL can report success with no matching config, hence the test of count.
  if (!eglChooseConfig(dpy, attrs, &config, 1, &count) || count < 1) return fail("no EGL config for OpenGL ES 3");
  const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttrs);
  if (ctx == EGL_NO_CONTEXT) return fail("cannot create an OpenGL ES 3 context");
  context_ = ctx;
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) return fail("cannot make the context current");
  width_ = width;
  height_ = height;
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("offscreen target incomplete");
  return true;
}

void OffscreenContext::Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

void OffscreenContext::Destroy() {
  // The GL objects belong to the context, so they are deleted before it is released and destroyed;
  // the display goes last.
  if (context_) {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  if (display_) eglTerminate(display_);
  // Cleared handles make a second call harmless, as when the destructor runs after a failed
  // Create.
  fbo_ = color_ = depth_ = 0;
  context_ = nullptr;
  display_ = nullptr;
}

}  // namespace bf

#endif
