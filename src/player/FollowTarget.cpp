/*
 * Moves the camera on two levels: the rig trails the target in LateUpdate, while the camera's
 * local pose is tweened inside it between the normal, third-person and close-up views. The stored
 * IsZoomed setting picks one of the first two, at start and on the toggle event. A close-up blocks
 * view switches until ZoomOut brings back the saved position. To look at the base, call ShowBase
 * before StartBaseFollow, since it stops the trailing and sets the destination.
 */
#include "player/FollowTarget.h"

#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/camera.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/button.h"

namespace bf {

BF_REGISTER_COMPONENT(FollowTarget) {
  r.Field("target", &FollowTarget::target);
  r.Field("mainCamera", &FollowTarget::mainCamera);
  r.Field("zoomToggleButton", &FollowTarget::zoomToggleButton);
  r.Field("cameraPosition", &FollowTarget::cameraPosition);
  r.Field("zoomCameraPos", &FollowTarget::zoomCameraPos);
  r.Field("zoomCameraPosTPS", &FollowTarget::zoomCameraPosTPS);
  r.Field("vel", &FollowTarget::vel);
  r.Field("followPlayer", &FollowTarget::followPlayer);
  r.Field("followBasePos", &FollowTarget::followBasePos);
  r.Field("cameraInitPos", &FollowTarget::cameraInitPos);
  r.Field("cameraSavePos", &FollowTarget::cameraSavePos);
  r.Field("isZooming", &FollowTarget::isZooming);
  r.Field("tpCamera", &FollowTarget::tpCamera);
  r.Callable("ToggleCamera", [](FollowTarget& f) {
    f.ToggleCamera();
    return f.tpCamera ? "third-person" : "normal";
  });
  r.Callable("ZoomIn", [](FollowTarget& f) {
    f.ZoomIn();
    return "zooming in";
  });
  r.Callable("ZoomOut", [](FollowTarget& f) {
    f.ZoomOut();
    return "zooming out";
  });
  r.Callable("ShowBase", [](FollowTarget& f, float x, float y, float z) {
    f.ShowBase({x, y, z});
    return "showing base";
  });
  r.Callable("StartBaseFollow", [](FollowTarget& f) {
    f.StartBaseFollow();
    return "moving to base";
  });
}

// Only a stored 1 means third person; any other value counts as the normal view.
static bool StoredZoomed() { return Store().GetInt(PPController::ToggleKey(ToggleType::IsZoomed)) == 1; }

void FollowTarget::Awake() {
  Instance = this;
  // Taken before any tween here has moved the camera, because ToggleCamera returns to this
  // position for the normal view.
  if (Camera* cam = mainCamera.get()) cameraInitPos = cam->transform()->localPosition();
  tpCamera = StoredZoomed();
}

void FollowTarget::Start() {
  // The camera was placed in the normal pose; glide into the third-person one when it is chosen.
  if (tpCamera) {
    // ToggleCamera flips the flag, so it is cleared first for the flip to land on third person.
    tpCamera = false;
    ToggleCamera();
  }
}

void FollowTarget::OnEnable() { EventsController::OnToggleButtonPressed.Subscribe(this, &FollowTarget::ZoomToggle); }

void FollowTarget::OnDisable() { EventsController::OnToggleButtonPressed.Unsubscribe(this, &FollowTarget::ZoomToggle); }

void FollowTarget::OnDestroy() {
  // Another rig may have taken over the pointer in its own Awake; that one must stay.
  if (Instance == this) Instance = nullptr;
}

void FollowTarget::LateUpdate() {
  if (!followPlayer) return;
  GameObject* t = target.get();
  if (!t) return;
  Transform* rig = transform();
  // The smoothing velocity in vel has to survive from frame to frame, which is why it is a member
  // and not a local.
  rig->SetPosition(
      Vector3::SmoothDamp(rig->position(), t->transform()->position(), vel, kSmoothTime, Time::deltaTime()));
}

void FollowTarget::ToggleCamera() {
  // A switch during a close-up would pull the camera out of it and leave cameraSavePos belonging
  // to the other view.
  if (isZooming) return;
  const bool wasThirdPerson = tpCamera;
  tpCamera = !tpCamera;
  Camera* cam = mainCamera.get();
  if (!cam) return;
  Transform* t = cam->transform();
  if (wasThirdPerson) {
    DOLocalRotate(t, {kNormalPitch, 0, 0}, kToggleDuration);
    DOLocalMove(t, cameraInitPos, kToggleDuration);
  } else {
    DOLocalRotate(t, {kThirdPersonPitch, 0, 0}, kToggleDuration);
    DOLocalMove(t, cameraPosition, kToggleDuration);
  }
}

void FollowTarget::ZoomToggle(ToggleType toggle) {
  if (toggle != ToggleType::IsZoomed) return;
  // The switch also announces itself when it is enabled, with nothing changed: only a setting
  // that differs from the current view turns the camera.
  if (StoredZoomed() != tpCamera) ToggleCamera();
}

void FollowTarget::SetToggleButtonInteractable(bool on) {
  if (Button* b = zoomToggleButton.get()) b->interactable = on;
}

void FollowTarget::ZoomIn() {
  SetToggleButtonInteractable(false);
  Camera* cam = mainCamera.get();
  // A second close-up keeps the pose to come back to, so the camera never stays stuck close in.
  if (cam && !isZooming) cameraSavePos = cam->transform()->localPosition();
  // Set even without a camera, so that ZoomOut still gets past its check and re-enables the
  // button.
  isZooming = true;
  if (!cam) return;
  Transform* t = cam->transform();
  KillTweens(t->gameObject());
  DOLocalMove(t, tpCamera ? zoomCameraPosTPS : zoomCameraPos, kZoomInDuration).SetEase(Ease::InOutSine);
}

void FollowTarget::ZoomOut() {
  // Without a ZoomIn before it there is no saved position to return to, so a stray call does
  // nothing.
  if (!isZooming) return;
  SetToggleButtonInteractable(true);
  isZooming = false;
  Camera* cam = mainCamera.get();
  if (!cam) return;
  Transform* t = cam->transform();
  // Drops an unfinished zoom-in, so that two moves do not pull on the camera at once.
  KillTweens(t->gameObject());
  DOLocalMove(t, cameraSavePos, kZoomOutDuration).SetEase(Ease::InOutSine);
}

void FollowTarget::ShowBase(const Vector3& position) {
  followPlayer = false;
  followBasePos = position;
}

void FollowTarget::StartBaseFollow() {
  // The wait of 0.2 s, the move of 1.5 s and the hold of 1.5 s add up to about 3.2 s before
  // trailing resumes. followBasePos is read when the move starts, so a ShowBase during the first
  // wait still changes the destination.
  Helper::Wait(this, 0.2f, [this] {
    DOMove(transform(), followBasePos, 1.5f).OnComplete([this] {
      Helper::Wait(this, 1.5f, [this] { followPlayer = true; });
    });
  });
}

}  // namespace bf
