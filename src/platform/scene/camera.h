// The screen and the cameras that look at the world.
//
// Screen coordinates are pixels with the origin at the bottom-left corner, x to the right and y
// up. Viewport coordinates are the same picture in 0..1. Touches, UI rectangles on screen-space
// canvases and the cameras' projections all use these coordinates. The front end sets the screen
// size (default 540 x 960, a portrait phone) and, on phones with a notch, the safe area.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class World;

// An axis-aligned rectangle: x, y is the minimum corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside, so a touch on the border of a button still presses it.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A plane through a point with a unit normal.
struct Plane {
  Vector3 normal{0, 1, 0};
  float distance = 0;  // Dot(normal, point) + distance == 0 on the plane

  Plane() = default;
  Plane(const Vector3& inNormal, const Vector3& point);
  // True when the ray meets the plane in front of its origin; enter is the distance along it.
  // A ray parallel to the plane or pointing away from it misses (enter is 0 when parallel).
  bool Raycast(const Ray& ray, float& enter) const;
  float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
};

class Screen {
 public:
  static int width();
  static int height();
  // Also resets the safe area to the whole screen; set the safe area after the size.
  static void SetSize(int width, int height);
  // The part of the screen clear of notches and rounded corners, in pixels.
  static Rect safeArea();
  static void SetSafeArea(const Rect& area);
};

// A perspective camera looking along its transform's forward (+z), y up. Its picture covers the
// whole screen.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

  // The camera the game sees through: the first enabled camera tagged "MainCamera" in the
  // current world, or the first enabled camera when none carries the tag; null when there is none.
  static Camera* main();
  static Camera* main(const World& world);

  float aspect() const;  // screen width / height

  // z of the result is the depth along the camera's forward in world units; points behind the
  // camera have a negative depth and come out mirrored through the centre.
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  // z of the argument is the depth in front of the camera.
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  // Starts on the near plane and points through the screen point.
  Ray ScreenPointToRay(Vector2 screen) const;
  Ray ViewportPointToRay(Vector2 viewport) const;

  // Column-major matrices in the renderer's convention (right-handed eye space looking down -z,
  // clip depth -1..1), so clip = projection * view * (world, 1) matches WorldToViewportPoint.
  void ViewMatrix(float out[16]) const;
  void ProjectionMatrix(float out[16]) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  float TanHalfFov() const;
  mutable float tanOfFov_ = NAN;  // the field of view tanHalfFov_ was worked out for
  mutable float tanHalfFov_ = 0;
};

}  // namespace bf
