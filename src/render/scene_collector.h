// Fills a FrameData from a World: the main camera, every shown model part (posed characters
// included), particles, trails and lines, world sprites, the canvases, the joystick, and the ad
// network's banner and full-screen overlays on top.
//
// One walk of the object tree per frame computes every world transform once, top down. All lists
// keep their capacity between frames, so once the level has been seen a frame allocates nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/frame_data.h"
#include "render/pose.h"

namespace bf {

class AdNetwork;
class Canvas;
class FontAtlas;
class GameObject;
class Text;
class World;

struct CollectStats {
  int meshParts = 0;
  int characters = 0;
  int particles = 0;
  int graphics = 0;
  int glyphs = 0;
};

class SceneCollector {
 public:
  explicit SceneCollector(FontAtlas* font = nullptr) : font_(font) {}

  void SetFont(FontAtlas* font) { font_ = font; }
  // The whole frame: world, UI and, when ads is given, its overlays. width x height is the
  // framebuffer in pixels (the platform's screen size).
  void Collect(World& world, int width, int height, FrameData& out, const AdNetwork* ads = nullptr);

  // The parts, for callers that compose a frame themselves.
  void CollectCamera(World& world, FrameData& out);
  void CollectWorld(World& world, FrameData& out);
  void CollectEffects(World& world, FrameData& out);
  void CollectUI(World& world, FrameData& out);
  void CollectJoystick(World& world, FrameData& out);
  void CollectAds(const AdNetwork& ads, FrameData& out);
  // Sorts the transparent instances far to near; the last step of a frame.
  void Finish(FrameData& out);

  const CollectStats& stats() const { return stats_; }

 private:
  struct Visit;
  void VisitObject(GameObject* go, const Affine& parent, const Visit& ctx, FrameData& out);
  void DrawCanvas(Canvas* canvas, FrameData& out);
  void DrawUITree(GameObject* go, const Affine& parent, float alpha, bool worldSpace, QuadStream& stream);
  void DrawText(QuadStream& stream, const Affine& world, float x, float y, float w, float h, std::string_view text,
                const struct TextStyle& style, const Color& color, bool worldSpace);

  FontAtlas* font_;
  PoseMemory poses_;
  std::vector<Canvas*> canvases_;
  std::vector<std::pair<float, Canvas*>> worldCanvases_;
  std::vector<std::pair<float, size_t>> sortScratch_;
  std::vector<InstanceData> sortTmp_;
  Vector3 cameraPos_;
  Vector3 cameraForward_;
  Quaternion cameraRot_;
  Mat4 viewProj_;
  float time_ = 0, dt_ = 0;
  int64_t frame_ = 0;
  double adCountdown_ = 0;
  CollectStats stats_;
};

}  // namespace bf
