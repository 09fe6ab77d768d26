/*
 * Draws one frame of prepared scene data with OpenGL ES 3: a shadow map, lit instanced meshes,
 * then blended quads for world and screen. Init must succeed first, with a GL context current; it
 * links the three programs, makes the buffers and the shadow target, and Render does nothing until
 * then. Each Render packs the instances into one shared buffer and records, for each primitive
 * kind, which range the shadow pass and the main pass draw. Both passes go through DrawBatch, and
 * both quad streams through DrawQuads, which fill the same statistics. Drawing ends up in whatever
 * framebuffer was bound when Render was called.
 */
#include "render/renderer.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "render/font_atlas.h"
#include "render/gl.h"

namespace bf {

namespace {

// ---------------------------------------------------------------- shaders (GLSL ES 3.00)

constexpr const char* kMeshVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aRow0;
layout(location = 2) in vec4 aRow1;
layout(location = 3) in vec4 aRow2;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec4 aEmissive;
layout(location = 6) in vec4 aFlags;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec4 vColor;
out vec3 vEmissive;
out vec2 vFlags;
out vec4 vShadow;
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 w = vec3(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p));
  vWorld = w;
  vColor = aColor;
  vEmissive = aEmissive.rgb;
  vFlags = aFlags.xy;
  vShadow = uLightViewProj * vec4(w, 1.0);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// vFlags.x blends from lit (0) to the plain colour (1), and vFlags.y above 0.5 lets the surface
// receive shadow. The shadow bias grows with slope: facing the light it is 0.6 texel, while at ndl
// 0.2 it is 0.6 + 1.8 * 0.98 / 0.2, about 9.4 texels. Fog is squared so it starts gently: with
// uFog (50, 100), a point 75 away has fog 0.5 and takes 0.25 of the fog colour.
constexpr const char* kMeshFS = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec4 vColor;
in vec3 vEmissive;
in vec2 vFlags;
in vec4 vShadow;
uniform sampler2DShadow uShadowMap;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPos;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 fragColor;

float Shadow(vec3 n, float ndl) {
  vec3 c = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
  // Steeper faces need a larger offset to stay clear of their own depth.
  float bias = uShadowTexel * (0.6 + 1.8 * sqrt(max(1.0 - ndl * ndl, 0.0)) / max(ndl, 0.2));
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      sum += texture(uShadowMap, vec3(c.xy + vec2(float(x), float(y)) * uShadowTexel * 1.25, c.z - bias));
  return sum / 9.0;
}

void main() {
  // Flat shading: the face normal from the slope of the position across the pixel.
  vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
  vec3 toEye = uCameraPos - vWorld;
  if (dot(n, toEye) < 0.0) n = -n;
  vec3 base = vColor.rgb;
  float ndl = max(dot(n, -uLightDir), 0.0);
  float sun = ndl;
  if (vFlags.y > 0.5 && ndl > 0.0) sun *= mix(1.0, Shadow(n, ndl), uShadowStrength);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 lit = base * (ambient + uLightColor * sun);
  vec3 col = mix(lit, base, vFlags.x) + vEmissive;
  float fog = clamp((length(toEye) - uFog.x) / max(uFog.y - uFog.x, 1.0), 0.0, 1.0);
  col = mix(col, uFogColor, fog * fog);
  fragColor = vec4(col, vColor.a);
}
)";

// Attribute locations 0 to 3 must match those in kMeshVS, because both passes draw from the same
// vertex arrays through DrawBatch. Colour, emissive and flags stay enabled there but are not read
// here.
constexpr const char* kShadowVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aRow0;
layout(location = 2) in vec4 aRow1;
layout(location = 3) in vec4 aRow2;
uniform mat4 uViewProj;
void main() {
  vec4 p = vec4(aPos, 1.0);
  gl_Position = uViewProj * vec4(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p), 1.0);
}
)";

// The colour goes nowhere, as the shadow framebuffer has its draw buffer set to none; the pass is
// run for its depth alone.
constexpr const char* kShadowFS = R"(#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Serves both world and screen quads: the corners arrive already placed, and only uViewProj
// differs between the two DrawQuads calls of a frame.
constexpr const char* kQuadVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aParams;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
out vec4 vParams;
void main() {
  vUV = aUV;
  vColor = aColor;
  vParams = aParams;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kQuadFS = R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec4 vColor;
in vec4 vParams;
uniform sampler2D uFont;
out vec4 fragColor;
const float TAU = 6.2831853;

void main() {
  int mode = int(vParams.x + 0.5);
  vec3 rgb = vColor.rgb;
  float a = 1.0;
  if (mode == 1) {
    float d = texture(uFont, vUV).r;
    float w = max(fwidth(d) * 0.7, 0.01);
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    if (vParams.y > 0.0) {
      // A dark rim so light text reads over the busy world.
      float rim = smoothstep(0.5 - vParams.y - w, 0.5 - vParams.y + w, d);
      rgb = mix(rgb * 0.12, rgb, fill);
      a = rim;
    } else {
      a = fill;
    }
  } else if (mode == 2) {
    float r = length(vUV);
    float aa = max(fwidth(r), 0.001);
    a = 1.0 - smoothstep(1.0 - aa, 1.0, r);
    if (vParams.y > 0.0) a *= smoothstep(vParams.y - aa, vParams.y, r);
    float fill = vParams.z;
    if (abs(fill) < 0.9999) {
      // Angle from the top, clockwise, as a fraction of the turn.
      float t = atan(vUV.x, vUV.y) / TAU;
      t = fract(t - vParams.w + 1.0);
      if (fill < 0.0) t = 1.0 - t;
      float edge = max(fwidth(t), 0.0005);
      a *= 1.0 - smoothstep(abs(fill) - edge, abs(fill), t);
    }
  } else if (mode == 3) {
    vec2 half_ = vec2(vParams.z, vParams.w);
    float rad = min(vParams.y, min(half_.x, half_.y));
    vec2 q = abs(vUV) - half_ + vec2(rad);
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - rad;
    float aa = max(fwidth(dist), 0.001);
    a = 1.0 - smoothstep(-aa, aa, dist);
  } else if (mode == 4) {
    // Up-pointing triangle in -1..1: inside the two slanted edges and above the base.
    vec2 p = vUV;
    float e1 = (p.y - 1.0) + 2.0 * p.x;   // right edge
    float e2 = (p.y - 1.0) - 2.0 * p.x;   // left edge
    float dist = max(max(e1, e2) / 2.236, -1.0 - p.y);
    float aa = max(fwidth(dist), 0.001);
    a = 1.0 - smoothstep(-aa, aa, dist);
  } else if (mode == 5) {
    float r2 = dot(vUV, vUV);
    a = clamp(1.0 - r2, 0.0, 1.0);
    a *= a;
  }
  a *= vColor.a;
  if (a <= 0.002) discard;
  fragColor = vec4(rgb, a);
}
)";

// Returns the shader, which the caller then owns, or 0 after deleting it. On failure the driver's
// log goes to error if one was given, cut to what fits in the local buffer.
unsigned Compile(GLenum type, const char* src, std::string* error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof(log), nullptr, log);
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns a linked program owned by the caller, or 0 with the reason in error. Each failure path
// deletes what was made before it, so a caller has nothing to free after a 0.
unsigned Link(const char* vs, const char* fs, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Deleting an attached shader only marks it; GL keeps it until the program goes, so the program
  // becomes the one thing left to free.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof(log), nullptr, log);
    if (error) *error = std::string("link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// While a buffer is bound, GL takes the pointer argument of an attribute call as a byte offset
// into that buffer, hence the cast from a number.
const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

Renderer::Renderer() = default;
// GL objects are not released here but in Shutdown, which has to be called while the context still
// exists.
Renderer::~Renderer() = default;

// The sample count and the sRGB test describe the framebuffer bound at the time, so call this with
// the window bound to describe the window. A string the driver doesn't give shows as "?".
std::string Renderer::Describe() {
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  return str(GL_VERSION) + ", " + str(GL_RENDERER) +
         (samples > 1 ? ", " + std::to_string(samples) + "x multisampling" : "") +
         (WindowIsSrgb() ? ", an sRGB window" : "");
}

// Answers true only while framebuffer 0 is bound; an offscreen target gives false whatever its
// format.
bool Renderer::WindowIsSrgb() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (bound != 0) return false;
  GLint encoding = GL_LINEAR;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
  // A driver may reject the query above. Then encoding keeps its GL_LINEAR start value, and the
  // error is cleared here so that it doesn't fail the glGetError check at the end of Init.
  while (glGetError() != GL_NO_ERROR) {
  }
  return encoding == GL_SRGB;
}

void Renderer::BlendAsStored() {
  // Colours and their blends are meant in the stored (display) values, as the browser's canvas
  // blends them. A window whose buffer the driver made sRGB would convert every write and blend
  // in linear light instead, which lifts a dark see-through backdrop (0.6 black over sand leaves
  // two thirds of its brightness rather than two fifths): switch the conversion off where the
  // driver lets us.
  if (!WindowIsSrgb()) return;
  const GLubyte* ext = glGetString(GL_EXTENSIONS);
  // The switch is context state, so doing it once in Init is enough. Without the extension the
  // window keeps converting.
  if (ext && std::strstr(reinterpret_cast<const char*>(ext), "GL_EXT_sRGB_write_control")) {
    constexpr GLenum kFramebufferSrgb = 0x8DB9;  // GL_FRAMEBUFFER_SRGB_EXT
    glDisable(kFramebufferSrgb);
  }
}

// Stops at the first program that fails, leaving the reason in error. Locations are looked up
// after linking, since they don't exist before it.
bool Renderer::BuildPrograms(std::string* error) {
  // One lookup serves all three programs: a uniform a program lacks gets location -1, which GL
  // ignores when it is set.
  auto fill = [](Program& p) {
    p.viewProj = glGetUniformLocation(p.id, "uViewProj");
    p.lightViewProj = glGetUniformLocation(p.id, "uLightViewProj");
    p.shadowMap = glGetUniformLocation(p.id, "uShadowMap");
    p.lightDir = glGetUniformLocation(p.id, "uLightDir");
    p.lightColor = glGetUniformLocation(p.id, "uLightColor");
    p.skyAmbient = glGetUniformLocation(p.id, "uSkyAmbient");
    p.groundAmbient = glGetUniformLocation(p.id, "uGroundAmbient");
    p.cameraPos = glGetUniformLocation(p.id, "uCameraPos");
    p.shadowTexel = glGetUniformLocation(p.id, "uShadowTexel");
    p.shadowStrength = glGetUniformLocation(p.id, "uShadowStrength");
    p.fogColor = glGetUniformLocation(p.id, "uFogColor");
    p.fog = glGetUniformLocation(p.id, "uFog");
    p.font = glGetUniformLocation(p.id, "uFont");
  };
  mesh_.id = Link(kMeshVS, kMeshFS, error);
  if (!mesh_.id) return false;
  shadow_.id = Link(kShadowVS, kShadowFS, error);
  if (!shadow_.id) return false;
  quad_.id = Link(kQuadVS, kQuadFS, error);
  if (!quad_.id) return false;
  fill(mesh_);
  fill(shadow_);
  fill(quad_);
  return true;
}

void Renderer::BuildMeshes() {
  // Made before the loop because each vertex array below is set up with this buffer bound.
  glGenBuffers(1, &instanceBuffer_);
  for (int k = 0; k < kPrimitiveKindCount; ++k) {
    MeshData data = BuildPrimitive(static_cast<PrimitiveKind>(k));
    Mesh& m = meshes_[k];
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.positions.size() * sizeof(Vector3)),
                 data.positions.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), Offset(0));
    glGenBuffers(1, &m.ibo);
    // The element buffer binding is stored in the bound vertex array, so this must come after
    // glBindVertexArray; DrawBatch then gets the indices just by binding m.vao.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<int>(data.indices.size());
    // Instance attributes: pointed at the right part of the instance buffer by each draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (GLuint a = 1; a <= 6; ++a) {
      glEnableVertexAttribArray(a);
      // A divisor of 1 moves the attribute on once per instance rather than once per vertex, so
      // all corners of one mesh share its matrix rows and colours.
      glVertexAttribDivisor(a, 1);
    }
  }
  // Unbound so that later element buffer bindings can't change the last mesh's vertex array.
  glBindVertexArray(0);

  glGenVertexArrays(1, &quadVao_);
  glBindVertexArray(quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glGenBuffers(1, &quadIbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), Offset(offsetof(QuadVertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), Offset(offsetof(QuadVertex, u)));
  // Four bytes scaled to 0..1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), Offset(offsetof(QuadVertex, rgba)));
  // Reads four floats in a row starting at mode as aParams, so mode and the three parameters after
  // it must stay adjacent and in that order in QuadVertex.
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), Offset(offsetof(QuadVertex, mode)));
  glBindVertexArray(0);
}

// A second call after success returns true at once. BlendAsStored looks at the bound framebuffer,
// so the window should be bound here for its sRGB setting to be dealt with.
bool Renderer::Init(std::string* error) {
  if (initialized_) return true;
  if (!BuildPrograms(error)) return false;
  BlendAsStored();
  BuildMeshes();
  glGenTextures(1, &fontTex_);
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  // A single empty texel stands in until UploadFont brings the real atlas, so quads can be drawn
  // with a valid texture even when no font is set.
  const uint8_t zero = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &zero);
  // The texture has no mipmaps, and the default minifying filter would need them; without this it
  // would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  staging_.reserve(8192);
  initialized_ = true;
  EnsureShadowMap();
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    if (error) *error = "GL error " + std::to_string(err) + " while setting up";
    return false;
  }
  return true;
}

// Needs the context that Init used to be current, because the object names belong to it. Does
// nothing if Init never got as far as making the buffers.
void Renderer::Shutdown() {
  if (!initialized_) return;
  for (Mesh& m : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  glDeleteBuffers(1, &instanceBuffer_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadVbo_);
  glDeleteBuffers(1, &quadIbo_);
  glDeleteTextures(1, &shadowTex_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &fontTex_);
  glDeleteProgram(mesh_.id);
  glDeleteProgram(shadow_.id);
  glDeleteProgram(quad_.id);
  initialized_ = false;
}

// Rebuilds the depth texture and its framebuffer only when the wanted size differs from the built
// one, so calling it every frame costs one comparison.
void Renderer::EnsureShadowMap() {
  if (shadowBuilt_ == shadowSize_) return;
  GLint bound = 0;
  // Kept and bound again at the end, so a rebuild doesn't redirect the caller's drawing into the
  // shadow map.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Needed by sampler2DShadow: a lookup returns the result of comparing depths, not the depth.
  // With linear filtering GL may blend neighbouring results, which softens the edge further than
  // the shader's nine taps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  GLenum none = GL_NONE;
  // The framebuffer has depth and no colour attachment, so colour drawing and reading are turned
  // off.
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  shadowBuilt_ = shadowSize_;
}

void Renderer::UploadFont() {
  if (!font_ || !font_->dirty()) return;
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  // Atlas rows are packed one byte per texel; the default alignment of 4 would skew the image at
  // widths not divisible by 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (fontW_ != font_->width() || fontH_ != font_->height()) {
    fontW_ = font_->width();
    fontH_ = font_->height();
    // A changed size needs new storage, so the whole atlas is sent, whatever rows are marked
    // dirty.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, fontW_, fontH_, 0, GL_RED, GL_UNSIGNED_BYTE, font_->pixels());
  } else if (font_->dirtyBottom() > font_->dirtyTop()) {
    // Only the rows that new glyphs went into.
    const int top = font_->dirtyTop(), rows = font_->dirtyBottom() - top;
    // Whole rows are sent, so the source is contiguous. With an atlas 512 wide and dirty rows 40
    // to 60, this sends 20 rows starting at byte 40 * 512 = 20480.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, fontW_, rows, GL_RED, GL_UNSIGNED_BYTE,
                    font_->pixels() + static_cast<size_t>(top) * static_cast<size_t>(fontW_));
  }
  font_->ClearDirty();
}

// Lays each batch out as shadowOnly, casters, others, so that the two passes use overlapping
// ranges and casters are stored once. With 2, 3 and 4 of them starting at instance 10, the shadow
// range is 10 with count 5 and the main range is 12 with count 7.
void Renderer::UploadInstances(const FrameData& frame) {
  staging_.clear();
  auto append = [&](const MeshBatch& b, Range& r) {
    r.shadowFirst = staging_.size();
    r.shadowCount = b.shadowOnly.size() + b.casters.size();
    r.mainFirst = staging_.size() + b.shadowOnly.size();
    r.mainCount = b.casters.size() + b.others.size();
    staging_.insert(staging_.end(), b.shadowOnly.begin(), b.shadowOnly.end());
    staging_.insert(staging_.end(), b.casters.begin(), b.casters.end());
    staging_.insert(staging_.end(), b.others.begin(), b.others.end());
  };
  for (int k = 0; k < kPrimitiveKindCount; ++k) append(frame.opaque[k], opaqueRanges_[k]);
  // Transparent batches get a shadow range too, but Render draws shadows from the opaque ranges
  // alone.
  for (int k = 0; k < kPrimitiveKindCount; ++k) append(frame.transparent[k], transparentRanges_[k]);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  size_t bytes = staging_.size() * sizeof(InstanceData);
  if (bytes > instanceCapacity_) {
    // Grows by half again plus 4096 bytes, so a slowly growing scene doesn't enlarge the buffer
    // every frame: 100000 bytes needed gives 154096.
    instanceCapacity_ = bytes + bytes / 2 + 4096;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphan the old contents so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging_.data());
  stats_.instances = static_cast<int>(staging_.size());
}

// The caller must have its program in use and the instances uploaded. The range is chosen by
// pointing the instance attributes at its first entry, since ES 3.0 has no draw call with a base
// instance. An empty range costs no draw call.
void Renderer::DrawBatch(int kind, size_t first, size_t count) {
  if (count == 0) return;
  const Mesh& m = meshes_[kind];
  glBindVertexArray(m.vao);
  // glVertexAttribPointer records the buffer bound at that moment, so this has to come before the
  // calls below.
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  size_t base = first * sizeof(InstanceData);
  const GLsizei stride = sizeof(InstanceData);
  // The offsets 0, 16 and 32 rely on InstanceData beginning with the three matrix rows, four
  // floats each.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + 0));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + 16));
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + 32));
  glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(base + offsetof(InstanceData, color)));
  glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(base + offsetof(InstanceData, emissive)));
  glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(base + offsetof(InstanceData, flags)));
  // Measures the time spent inside the call on the CPU, not the time the GPU takes to draw.
  auto t0 = std::chrono::steady_clock::now();
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
  stats_.drawCallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ++stats_.drawCalls;
  stats_.triangles += m.indexCount / 3 * static_cast<int>(count);
}

// Expects four consecutive vertices per quad and draws them in stream order, later ones on top. It
// leaves blending on, culling off and depth writes off; Render sets these again where it needs
// them.
void Renderer::DrawQuads(const QuadStream& stream, const Mat4& viewProj, bool depthTest) {
  size_t quads = stream.quadCount();
  if (quads == 0) return;
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  size_t bytes = stream.vertices.size() * sizeof(QuadVertex);
  if (bytes > quadVboCapacity_) quadVboCapacity_ = bytes + bytes / 2 + 4096;
  // Fresh storage on each call, so the screen quads don't have to wait for the world quads drawn
  // from the same buffer earlier in the frame.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVboCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream.vertices.data());
  // The index pattern is the same for any stream, so it is rebuilt only when more quads are
  // needed, with room to spare: 100 quads build indices for 406. Quad 1 gets 4, 5, 6 and 4, 6, 7.
  if (quads > quadIndexQuads_) {
    size_t n = quads + quads / 2 + 256;
    quadIndices_.resize(n * 6);
    for (size_t q = 0; q < n; ++q) {
      uint32_t b = static_cast<uint32_t>(q * 4);
      uint32_t* o = &quadIndices_[q * 6];
      o[0] = b;
      o[1] = b + 1;
      o[2] = b + 2;
      o[3] = b;
      o[4] = b + 2;
      o[5] = b + 3;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIndices_.size() * sizeof(uint32_t)),
                 quadIndices_.data(), GL_STATIC_DRAW);
    quadIndexQuads_ = n;
  }
  glUseProgram(quad_.id);
  glUniformMatrix4fv(quad_.viewProj, 1, GL_FALSE, viewProj.m);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  glUniform1i(quad_.font, 0);
  if (depthTest)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  // See-through quads must not write depth, or the clear parts of one would hide what is drawn
  // behind it later.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 *
  // 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  auto t0 = std::chrono::steady_clock::now();
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  stats_.drawCallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ++stats_.drawCalls;
  stats_.quads += static_cast<int>(quads);
  stats_.triangles += static_cast<int>(quads * 2);
}

void Renderer::Render(const FrameData& frame) {
  // Reset before the check below, so the statistics read zero and not the last frame's when
  // nothing is drawn.
  stats_ = {};
  if (!initialized_) return;
  // Draw into whatever was bound: the window, or a test's offscreen target.
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  if (frame.shadowMapSize != shadowSize_) shadowSize_ = frame.shadowMapSize;
  EnsureShadowMap();
  UploadFont();
  const Color& bg = frame.camera.background;
  if (frame.camera.valid) {
    const Mat4& lightViewProj = frame.lightViewProjection;
    UploadInstances(frame);
    Mat4 viewProj = frame.camera.projection * frame.camera.view;

    // Shadow map.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Clearing depth obeys this mask, so it has to be on before the glClear below.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Both sides of a face write depth, so a mesh casts a shadow whichever way it is wound.
    glDisable(GL_CULL_FACE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, more on slopes, and works along with
    // the bias in kMeshFS against surfaces shadowing themselves. Tune the two together.
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(shadow_.id);
    glUniformMatrix4fv(shadow_.viewProj, 1, GL_FALSE, lightViewProj.m);
    int before = stats_.drawCalls;
    for (int k = 0; k < kPrimitiveKindCount; ++k)
      DrawBatch(k, opaqueRanges_[k].shadowFirst, opaqueRanges_[k].shadowCount);
    stats_.shadowDrawCalls = stats_.drawCalls - before;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));

    // Lit meshes.
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Meshes are wound counter-clockwise from outside in the game's left-handed world, which the
    // view's mirror turns clockwise on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glUseProgram(mesh_.id);
    glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, viewProj.m);
    glUniformMatrix4fv(mesh_.lightViewProj, 1, GL_FALSE, lightViewProj.m);
    // The shadow map sits on unit 1 and the font on unit 0, so neither binding replaces the other.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glUniform1i(mesh_.shadowMap, 1);
    const LightSettings& L = frame.light;
    // The shader takes the dot product with a unit normal, so a longer direction would brighten
    // the light.
    Vector3 ld = L.direction.Normalized();
    glUniform3f(mesh_.lightDir, ld.x, ld.y, ld.z);
    glUniform3f(mesh_.lightColor, L.color.r * L.intensity, L.color.g * L.intensity, L.color.b * L.intensity);
    glUniform3f(mesh_.skyAmbient, L.skyAmbient.r, L.skyAmbient.g, L.skyAmbient.b);
    glUniform3f(mesh_.groundAmbient, L.groundAmbient.r, L.groundAmbient.g, L.groundAmbient.b);
    glUniform3f(mesh_.cameraPos, frame.camera.position.x, frame.camera.position.y, frame.camera.position.z);
    // One texel in texture coordinates, 1/2048 for a map of 2048; the shader scales both its tap
    // spacing and its bias by it.
    glUniform1f(mesh_.shadowTexel, 1.0f / static_cast<float>(shadowSize_));
    glUniform1f(mesh_.shadowStrength, L.shadowStrength);
    glUniform3f(mesh_.fogColor, L.fogColor.r, L.fogColor.g, L.fogColor.b);
    glUniform2f(mesh_.fog, L.fogStart, L.fogEnd);
    glDepthMask(GL_TRUE);
    for (int k = 0; k < kPrimitiveKindCount; ++k) DrawBatch(k, opaqueRanges_[k].mainFirst, opaqueRanges_[k].mainCount);
    // Transparent meshes: blended, depth tested, not written.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Nothing is sorted here: transparent meshes blend by primitive kind and then in the order the
    // batch holds them.
    for (int k = 0; k < kPrimitiveKindCount; ++k)
      DrawBatch(k, transparentRanges_[k].mainFirst, transparentRanges_[k].mainCount);
    glDepthMask(GL_TRUE);
    DrawQuads(frame.world, viewProj, true);
  } else {
    // Without a valid camera the frame is still cleared to the background, and the screen quads
    // below are still drawn.
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // One unit is one pixel of the frame, so screen quads are given in pixels.
  Mat4 ortho = Mat4::Ortho(0, static_cast<float>(frame.width), 0, static_cast<float>(frame.height), -1000, 1000);
  DrawQuads(frame.screen, ortho, false);
  glBindVertexArray(0);
  // DrawQuads leaves depth writes off, and the branch without a camera clears depth without
  // setting the mask, so it must be on again for the next frame.
  glDepthMask(GL_TRUE);
}

// Reads from the framebuffer bound at the time and resizes rgba to width * height * 4 bytes, top
// row first.
void Renderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL rows run bottom-up; images top-down.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in: with height 5, rows 0 and 4, then 1 and 3, change places, and
  // row 2 stays where it is.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = &rgba[static_cast<size_t>(y) * row];
    uint8_t* b = &rgba[static_cast<size_t>(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

}  // namespace bf
