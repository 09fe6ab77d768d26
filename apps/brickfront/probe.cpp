// --probe: where things ended up on the screenshot, so a test can read the picture at the right
// pixels instead of comparing whole images.
#include <fstream>

#include <nlohmann/json.hpp>

#include "app.h"
#include "platform/scene/camera.h"
#include "platform/scene/render_data.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

// The tags that get an entry of their own under "objects"; FindProbed passes through everything
// else in search of them.
bool Probed(const GameObject* go) {
  return go->CompareTag("Player") || go->CompareTag("RockStatic") || go->CompareTag("RockDynamic");
}

// Adds one entry for each mesh part of go and its descendants to the flat array out. An inactive
// object drops its whole subtree, while a missing or disabled renderer drops only its own parts
// and the children are still visited.
void Parts(const GameObject* go, const Camera& cam, nlohmann::json& out) {
  if (!go->activeInHierarchy()) return;
  if (auto* mr = go->GetComponent<MeshRenderer>(); mr && mr->enabled()) {
    for (int i = 0; i < mr->partCount(); ++i) {
      const MeshPart& part = mr->parts[static_cast<size_t>(i)];
      // A part's position is local to its renderer, so it goes to world space first and then
      // through the camera to the screen.
      Vector3 s = cam.WorldToScreenPoint(mr->transform()->TransformPoint(part.position));
      Color c = mr->PartColor(i);
      out.push_back({{"screen", {s.x, s.y, s.z}}, {"color", {c.r, c.g, c.b}}});
    }
  }
  for (const Transform* child : go->transform()->children()) Parts(child->gameObject(), cam, out);
}

// Walks down to the first tagged object on each branch and stops there: Parts has already gathered
// what hangs below, so a tagged object inside another gets no entry of its own.
void FindProbed(const GameObject* go, const Camera& cam, nlohmann::json& objects) {
  if (!go->activeInHierarchy()) return;
  if (Probed(go)) {
    nlohmann::json parts = nlohmann::json::array();
    Parts(go, cam, parts);
    Vector3 s = cam.WorldToScreenPoint(go->transform()->position());
    objects.push_back({{"path", go->Path()}, {"tag", go->tag}, {"screen", {s.x, s.y, s.z}}, {"parts", parts}});
    return;
  }
  for (const Transform* child : go->transform()->children()) FindProbed(child->gameObject(), cam, objects);
}

// Lists the texts that can be seen: active, enabled, not empty and with an effective alpha above
// 0.01. A text left out does not hide its children.
void Texts(const GameObject* go, nlohmann::json& out) {
  if (!go->activeInHierarchy()) return;
  auto* text = go->GetComponent<Text>();
  auto* rt = go->GetComponent<RectTransform>();
  if (text && rt && text->enabled() && !text->text.empty() && text->EffectiveAlpha() > 0.01f) {
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // The box starts at the first corner and grows over all four, so it holds whatever order they
    // come in: (10,50), (10,20), (90,20), (90,50) gives 10, 20, 90, 50.
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const Vector3& p : c) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    out.push_back({{"path", go->Path()},
                   {"text", text->text},
                   {"rect", {x0, y0, x1, y1}},
                   {"color", {text->color.r, text->color.g, text->color.b}}});
  }
  for (const Transform* child : go->transform()->children()) Texts(child->gameObject(), out);
}

}  // namespace

bool Game::WriteProbe(const std::string& path) {
  nlohmann::json j;
  j["width"] = window_.pixelWidth();
  j["height"] = window_.pixelHeight();
  j["drawCalls"] = renderer_.stats().drawCalls;
  // Both arrays are created up front so that the file has them even when nothing is found.
  j["objects"] = nlohmann::json::array();
  j["texts"] = nlohmann::json::array();
  // Without a main camera "objects" stays empty and "camera" is false, but the texts are still
  // written.
  if (const Camera* cam = Camera::main(world_)) {
    j["camera"] = true;
    for (const GameObject* root : world_.roots()) FindProbed(root, *cam, j["objects"]);
  } else {
    j["camera"] = false;
  }
  std::vector<Canvas*> canvases;
  Canvas::Collect(world_, canvases);
  // Texts writes the corners as they are, with no camera applied, so canvases in other render
  // modes are passed over.
  for (Canvas* c : canvases)
    if (c->renderMode == RenderMode::ScreenSpaceOverlay) Texts(c->gameObject(), j["texts"]);
  // If the file cannot be opened the stream is in a failed state, the write does nothing and the
  // result is false.
  std::ofstream out(path);
  out << j.dump(1) << "\n";
  return static_cast<bool>(out);
}

}  // namespace bf
