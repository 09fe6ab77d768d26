// The GLES 3.0 / WebGL2 renderer: draws a FrameData into the current framebuffer.
//
// Passes: the sun's shadow map (depth of the shadow-casting instances), the opaque meshes lit
// flat per face with soft shadows (3 x 3 filtered comparisons) and a two-colour ambient, the
// transparent meshes back to front, the world quads (effects, world-space UI), then the screen
// quads (HUD, popups, overlays). Meshes are instanced per primitive kind and every quad of a
// stream shares one draw, so the count of draw calls does not grow with the army.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/frame_data.h"

namespace bf {

class FontAtlas;

struct RenderStats {
  int drawCalls = 0;
  int shadowDrawCalls = 0;  // included in drawCalls
  int instances = 0;
  double drawCallMs = 0;  // time inside the draw calls themselves (a software rasteriser works there)
  int quads = 0;
  int triangles = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GLES 3 context. False with the reason in error when something failed.
  bool Init(std::string* error = nullptr);
  // Frees the GL objects; the context must still be current.
  void Shutdown();
  bool initialized() const { return initialized_; }

  // The atlas text quads sample; re-uploaded when it changed.
  void SetFontAtlas(FontAtlas* atlas) { font_ = atlas; }

  // Draws the frame into the bound framebuffer (frame.width x frame.height).
  void Render(const FrameData& frame);
  const RenderStats& stats() const { return stats_; }

  // Reads the bound framebuffer as RGBA rows from the top down.
  static void ReadPixels(int width, int height, std::vector<uint8_t>& rgba);

  // The OpenGL version and renderer strings, for the start-up log line.
  static std::string Describe();
  // Whether the window's buffer (bound as framebuffer 0) stores sRGB-encoded colour.
  static bool WindowIsSrgb();

 private:
  // Keeps blending in stored colour values when the driver handed an sRGB window.
  static void BlendAsStored();
  struct Mesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  struct Program {
    unsigned id = 0;
    int viewProj = -1, lightViewProj = -1, shadowMap = -1, lightDir = -1, lightColor = -1, skyAmbient = -1,
        groundAmbient = -1, cameraPos = -1, shadowTexel = -1, shadowStrength = -1, fogColor = -1, fog = -1, font = -1,
        distanceRange = -1;
  };

  bool BuildPrograms(std::string* error);
  void BuildMeshes();
  void EnsureShadowMap();
  void UploadFont();
  void UploadInstances(const FrameData& frame);
  void DrawBatch(int kind, size_t first, size_t count);
  void DrawQuads(const QuadStream& stream, const Mat4& viewProj, bool depthTest);

  bool initialized_ = false;
  Program mesh_, shadow_, quad_;
  Mesh meshes_[kPrimitiveKindCount];
  unsigned instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;  // bytes
  unsigned quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0;
  size_t quadVboCapacity_ = 0;  // bytes
  size_t quadIndexQuads_ = 0;   // quads the index buffer covers
  unsigned shadowTex_ = 0, shadowFbo_ = 0;
  int shadowSize_ = 2048, shadowBuilt_ = 0;
  unsigned fontTex_ = 0;
  int fontW_ = 0, fontH_ = 0;
  FontAtlas* font_ = nullptr;

  // Where each batch starts in the instance buffer this frame (in instances).
  struct Range {
    size_t shadowFirst = 0, shadowCount = 0, mainFirst = 0, mainCount = 0;
  };
  Range opaqueRanges_[kPrimitiveKindCount];
  Range transparentRanges_[kPrimitiveKindCount];
  std::vector<InstanceData> staging_;
  std::vector<uint32_t> quadIndices_;
  RenderStats stats_;
};

}  // namespace bf
