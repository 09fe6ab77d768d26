#pragma once

#include "core/GameTypes.h"
#include "platform/scene/world.h"

namespace bf {

class Button;
class Camera;

// The camera rig: trails the player with a soft lag and poses the camera inside it, in the normal
// view, the closer third-person view ("IsZoomed") or a close-up while an upgrade popup is open.
class FollowTarget : public Component {
 public:
  static inline FollowTarget* Instance = nullptr;

  static constexpr float kSmoothTime = 0.2f;
  static constexpr float kNormalPitch = 42.0f;
  static constexpr float kThirdPersonPitch = 22.0f;
  static constexpr float kToggleDuration = 0.3f;
  static constexpr float kZoomInDuration = 0.6f;
  static constexpr float kZoomOutDuration = 0.5f;

  Ref<GameObject> target;
  Ref<Camera> mainCamera;
  Ref<Button> zoomToggleButton;
  Vector3 cameraPosition;    // third-person view
  Vector3 zoomCameraPos;     // close-up from the normal view
  Vector3 zoomCameraPosTPS;  // close-up from the third-person view

  Vector3 vel;
  bool followPlayer = true;
  Vector3 followBasePos;
  Vector3 cameraInitPos;  // the normal view, as placed in the scene
  Vector3 cameraSavePos;
  bool isZooming = false;
  bool tpCamera = false;

  void ToggleCamera();
  void ZoomToggle(ToggleType toggle);
  void ZoomIn();
  void ZoomOut();
  void ShowBase(const Vector3& position);
  void StartBaseFollow();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void SetToggleButtonInteractable(bool on);
};

}  // namespace bf
