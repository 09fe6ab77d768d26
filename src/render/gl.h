// The one place the renderer includes OpenGL ES 3.0 (WebGL2 on the web build).
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <GLES3/gl3.h>
#endif
