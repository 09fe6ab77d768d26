#pragma once

#include <string>

#include "platform/scene/world.h"

namespace bf {

class Camera;
class Image;
class RectTransform;

// An on-screen icon that points the player to a place in the level: over the place while it is
// in the middle of the view, otherwise held at the edge of the central box with an arrow toward it.
class ReturnHomeMarker : public Component {
 public:
  // The central box, as fractions of the screen, and how far behind the camera the mirrored case
  // starts along the world depth axis.
  static constexpr float kBoxMin = 0.2f;
  static constexpr float kBoxMax = 0.8f;
  static constexpr float kBehindDepth = 15.0f;
  static constexpr float kPlaneDistance = 100.0f;
  static constexpr float kIconDepth = 20.0f;
  static constexpr float kInsideAlpha = 0.8f;

  Ref<RectTransform> homeIcon;
  Ref<RectTransform> arrow;  // its up direction is what it points along
  Ref<GameObject> target;
  Ref<Camera> mainCamera;
  Ref<Image> home;  // the icon's image
  bool isActive = false;

  void SetMarkerTo(bool isEnabled);
  // Puts sprite into the icon's image and shows the icon's picture of that name, if it has one.
  void SetHomeIcon(const std::string& sprite);

  void Awake() override;
  void OnDisable() override;
  void Update() override;

 private:
  void PlaceIcon();

  // What the last placement was made from: while none of it changes (the camera and the place
  // stand still) the icon stays where it is and nothing is projected again.
  struct Placed {
    Vector3 camera, goal, icon;
    Quaternion cameraRotation;
    int width = 0, height = 0;
    bool valid = false;
    bool operator==(const Placed&) const = default;
  };
  Placed placed_;
};

}  // namespace bf
