/*
 * Turns anchors into world-space cubic curves, measures them, and answers lookups by distance. The
 * setters and the constructor all end in Rebuild, which refills the control points, the arc-length
 * table and the vertices from scratch, so these always belong to the same anchors, spacing and
 * transform. Point and direction lookups go through Locate, which turns a distance into a segment
 * and a t, and then evaluate the cubic or its derivative there. Reading from JSON gathers
 * everything in locals first and changes the path only once the whole input has passed.
 */
#include "platform/animation/bezier_path.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace bf {

namespace {

// Resolution of the arc-length table. Lookups interpolate linearly between samples, so more
// samples give steadier speed along the curve at the cost of a longer Rebuild; two segments make
// 129 entries.
constexpr int kSamplesPerSegment = 64;

Vector3 Cubic(const Vector3* c, float t) {
  float u = 1.0f - t;
  return c[0] * (u * u * u) + c[1] * (3.0f * u * u * t) + c[2] * (3.0f * u * t * t) + c[3] * (t * t * t);
}

Vector3 CubicDerivative(const Vector3* c, float t) {
  float u = 1.0f - t;
  return (c[1] - c[0]) * (3.0f * u * u) + (c[2] - c[1]) * (6.0f * u * t) + (c[3] - c[2]) * (3.0f * t * t);
}

// Writes components as it goes, so [1, 2, "x"] fails with the first two already in out; callers
// must drop out on false.
bool ReadVector(const nlohmann::json& j, Vector3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    out[static_cast<int>(i)] = j[i].get<float>();
  }
  return true;
}

nlohmann::json WriteVector(const Vector3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

}  // namespace

BezierPath::BezierPath(const std::vector<Vector3>& points, float spacing) : spacing_(spacing) { SetPoints(points); }

void BezierPath::SetPoints(const std::vector<Vector3>& points) {
  std::vector<BezierAnchor> anchors;
  anchors.reserve(points.size());
  for (const Vector3& p : points) anchors.push_back({p, std::nullopt, std::nullopt});
  SetAnchors(std::move(anchors));
}

void BezierPath::SetAnchors(std::vector<BezierAnchor> anchors) {
  anchors_ = std::move(anchors);
  Rebuild();
}

void BezierPath::SetSpacing(float spacing) {
  spacing_ = spacing;
  Rebuild();
}

void BezierPath::SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  position_ = position;
  rotation_ = rotation;
  scale_ = scale;
  Rebuild();
}

// Neighbouring segments share an anchor, hence the stride of 3: segment 1 reads controls 3 to 6.
// The index is not checked and must lie in 0..segmentCount()-1.
void BezierPath::SegmentControls(int i, Vector3 out[4]) const {
  size_t base = static_cast<size_t>(i) * 3;
  for (size_t k = 0; k < 4; ++k) out[k] = controls_[base + k];
}

void BezierPath::Rebuild() {
  controls_.clear();
  sampleLength_.clear();
  sampleT_.clear();
  vertices_.clear();
  length_ = 0.0f;
  size_t n = anchors_.size();
  auto toWorld = [this](const Vector3& p) { return position_ + rotation_ * Vector3::Scale(p, scale_); };
  // Without anchors there is still one vertex, at the path's position, with length 0 and no table.
  if (n == 0) {
    vertices_.push_back(position_);
    return;
  }

  // Local control points, then placed in the world: an affine map of the controls is the same map
  // of the curve, and lengths are measured where the path is used.
  auto tangent = [&](size_t i) {
    const Vector3& prev = anchors_[i == 0 ? 0 : i - 1].position;
    const Vector3& next = anchors_[i + 1 < n ? i + 1 : n - 1].position;
    // For anchors at x = 0, 10 and 30 the middle tangent is (30 - 0) * 0.5 = 15, which puts its
    // handles at 5 and 15. The first anchor has only the step to its neighbour, 10, and takes it
    // whole.
    float span = (i == 0 || i + 1 == n) ? 1.0f : 0.5f;  // one-sided at the ends
    return (next - prev) * span;
  };
  for (size_t i = 0; i < n; ++i) {
    const BezierAnchor& a = anchors_[i];
    // The push order in, anchor, out gives the layout SegmentControls relies on. The first anchor
    // has no in handle and the last no out handle, so n anchors make 3(n - 1) + 1 controls, and a
    // single anchor makes just one.
    if (i > 0) controls_.push_back(toWorld(a.in ? a.position + *a.in : a.position - tangent(i) / 3.0f));
    controls_.push_back(toWorld(a.position));
    if (i + 1 < n) controls_.push_back(toWorld(a.out ? a.position + *a.out : a.position + tangent(i) / 3.0f));
  }
  if (n == 1) {
    vertices_.push_back(controls_[0]);
    return;
  }

  int segments = static_cast<int>(n) - 1;
  sampleLength_.reserve(static_cast<size_t>(segments * kSamplesPerSegment + 1));
  sampleT_.reserve(sampleLength_.capacity());
  // The table starts with an entry for distance 0, so every later distance has a sample below it
  // to interpolate from.
  sampleLength_.push_back(0.0f);
  sampleT_.push_back(0.0f);
  Vector3 prev = controls_[0];
  for (int s = 0; s < segments; ++s) {
    const Vector3* c = &controls_[static_cast<size_t>(s) * 3];
    for (int k = 1; k <= kSamplesPerSegment; ++k) {
      float t = static_cast<float>(k) / kSamplesPerSegment;
      Vector3 p = Cubic(c, t);
      length_ += Vector3::Distance(prev, p);
      prev = p;
      sampleLength_.push_back(length_);
      sampleT_.push_back(static_cast<float>(s) + t);
    }
  }

  // A spacing that is zero, negative or tiny would break the division below or ask for a huge
  // number of vertices, so 1 is used instead; spacing_ itself keeps the given value.
  float spacing = spacing_ > 1e-4f ? spacing_ : 1.0f;
  // Rounding to whole gaps makes the last vertex land on the end: length 10 with spacing 3 gives 3
  // gaps of 3.33. A path of zero length still gets one gap, so two equal vertices.
  int count = std::max(1, static_cast<int>(std::lround(length_ / spacing)));
  vertices_.reserve(static_cast<size_t>(count) + 1);
  // Must come last, since GetPointAtDistance reads the finished table and the final length_.
  for (int i = 0; i <= count; ++i) vertices_.push_back(GetPointAtDistance(length_ * static_cast<float>(i) / count));
}

void BezierPath::Locate(float distance, int& segment, float& t) const {
  segment = 0;
  t = 0.0f;
  if (sampleLength_.size() < 2) return;
  float d = Mathf::Clamp(distance, 0.0f, length_);
  auto it = std::upper_bound(sampleLength_.begin(), sampleLength_.end(), d);
  // At the full length upper_bound returns the end of the table, so hi is pulled back to the last
  // sample and the interpolation comes out at its far end.
  size_t hi = std::min(static_cast<size_t>(it - sampleLength_.begin()), sampleLength_.size() - 1);
  size_t lo = hi > 0 ? hi - 1 : 0;
  float span = sampleLength_[hi] - sampleLength_[lo];
  // Coinciding anchors give samples of equal length; the zero span then counts as fraction 0
  // instead of dividing by it.
  float f = span > 0.0f ? (d - sampleLength_[lo]) / span : 0.0f;
  float st = sampleT_[lo] + (sampleT_[hi] - sampleT_[lo]) * Mathf::Clamp01(f);
  int segments = segmentCount();
  // The whole part of st is the segment and the rest is t: 1.25 means segment 1 at 0.25. At the
  // very end of two segments st is 2.0, which the min turns into segment 1 with t = 1.
  segment = std::min(static_cast<int>(st), segments - 1);
  t = Mathf::Clamp01(st - static_cast<float>(segment));
}

Vector3 BezierPath::GetPointAtDistance(float distance) const {
  if (anchors_.size() < 2) return controls_.empty() ? position_ : controls_[0];
  int s;
  float t;
  Locate(distance, s, t);
  return Cubic(&controls_[static_cast<size_t>(s) * 3], t);
}

Vector3 BezierPath::GetPointAtFraction(float t) const { return GetPointAtDistance(Mathf::Clamp01(t) * length_); }

Vector3 BezierPath::GetDirectionAtDistance(float distance) const {
  // With fewer than two anchors there is no curve to follow, so the direction is the path's own
  // forward axis.
  if (anchors_.size() < 2) return rotation_ * Vector3::forward();
  int s;
  float t;
  Locate(distance, s, t);
  const Vector3* c = &controls_[static_cast<size_t>(s) * 3];
  Vector3 d = CubicDerivative(c, t);
  if (d.SqrMagnitude() < 1e-12f) d = c[3] - c[0];  // a handle on its anchor: the chord's way
  return d.Normalized();
}

Vector3 BezierPath::GetDirectionAtFraction(float t) const {
  return GetDirectionAtDistance(Mathf::Clamp01(t) * length_);
}

bool BezierPath::FromJson(const nlohmann::json& j, BezierPath& path, std::string& error) {
  if (!j.is_object()) {
    error = "/: expected an object with \"points\"";
    return false;
  }
  auto pts = j.find("points");
  if (pts == j.end() || !pts->is_array()) {
    error = "/points: expected a list of points";
    return false;
  }
  std::vector<BezierAnchor> anchors;
  for (size_t i = 0; i < pts->size(); ++i) {
    const nlohmann::json& p = (*pts)[i];
    std::string where = "/points/" + std::to_string(i);
    BezierAnchor a;
    if (p.is_array()) {
      if (!ReadVector(p, a.position)) {
        error = where + ": expected [x, y, z]";
        return false;
      }
    } else if (p.is_object()) {
      for (auto it = p.begin(); it != p.end(); ++it) {
        const std::string& key = it.key();
        Vector3 v;
        // Names are checked before values, so a misspelt key is reported as unknown whatever it
        // holds.
        if (key != "position" && key != "in" && key != "out") {
          error = where + "/" + key + ": unknown field (expected position, in or out)";
          return false;
        }
        if (!ReadVector(it.value(), v)) {
          error = where + "/" + key + ": expected [x, y, z]";
          return false;
        }
        if (key == "position") a.position = v;
        if (key == "in") a.in = v;
        if (key == "out") a.out = v;
      }
      // Can only be tested after the loop, because the keys may come in any order.
      if (!p.contains("position")) {
        error = where + "/position: missing";
        return false;
      }
    } else {
      error = where + ": expected [x, y, z] or {\"position\": [x, y, z], \"in\": ..., \"out\": ...}";
      return false;
    }
    anchors.push_back(a);
  }
  // Input without a spacing keeps the one the path already has.
  float spacing = path.spacing_;
  if (auto sp = j.find("spacing"); sp != j.end()) {
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!sp->is_number() || !(sp->get<float>() > 0.0f)) {
      error = "/spacing: expected a number above 0";
      return false;
    }
    spacing = sp->get<float>();
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() != "points" && it.key() != "spacing") {
      error = "/" + it.key() + ": unknown field (expected points or spacing)";
      return false;
    }
  }
  // Set directly, not through SetSpacing, so that the single Rebuild inside SetAnchors sees both
  // changes.
  path.spacing_ = spacing;
  path.SetAnchors(std::move(anchors));
  return true;
}

// Anchors without handles go out in the short array form, so automatic handles stay automatic when
// read back. The transform is not written.
nlohmann::json BezierPath::ToJson() const {
  nlohmann::json points = nlohmann::json::array();
  for (const BezierAnchor& a : anchors_) {
    if (!a.in && !a.out) {
      points.push_back(WriteVector(a.position));
      continue;
    }
    nlohmann::json p = {{"position", WriteVector(a.position)}};
    if (a.in) p["in"] = WriteVector(*a.in);
    if (a.out) p["out"] = WriteVector(*a.out);
    points.push_back(p);
  }
  return {{"points", points}, {"spacing", spacing_}};
}

}  // namespace bf
