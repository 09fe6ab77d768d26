#include "economy/RockController.h"

#include <algorithm>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/Layer.h"
#include "core/MoveTowards.h"
#include "core/Tag.h"
#include "economy/RockSpawner.h"
#include "platform/base/random.h"
#include "platform/scene/registry.h"
#include "platform/scene/render_data.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(RockController) {
  r.Field("broken", &RockController::broken);
  r.Field("ps", &RockController::ps);
  r.Field("stoneBroken", &RockController::stoneBroken);
  r.Field("stoneCount", &RockController::stoneCount);
  r.Field("spawnDone", &RockController::spawnDone);
}

void RockController::OnEnable() {
  // A used-up rock stays out even if it is shown again: only minable rocks are listed, once each.
  if (spawnDone) return;
  if (std::find(RockList.begin(), RockList.end(), transform()) == RockList.end()) RockList.push_back(transform());
}

void RockController::OnDestroy() { LeaveRockList(); }

void RockController::LeaveRockList() {
  RockList.erase(std::remove(RockList.begin(), RockList.end(), transform()), RockList.end());
}

Transform* RockController::pieceHolder() const {
  return transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
}

int RockController::PieceThreshold() const {
  const Transform* holder = pieceHolder();
  return (holder ? holder->childCount() : 0) - 2;
}

// The piece is the holder's child that holds the collider, itself or through its own children.
GameObject* RockController::PieceOf(Collider* c) const {
  const Transform* holder = pieceHolder();
  if (!c || !holder) return nullptr;
  for (Transform* t = c->transform(); t; t = t->parent())
    if (t->parent() == holder) return t->gameObject();
  return nullptr;
}

void RockController::HitByAxe(Collider* piece) {
  // Each hit that reaches the threshold takes the next piece still in play, until none is left or
  // the next one found is already loose.
  for (GameObject* p = PieceOf(piece); p && KnockLoose(p);) p = NextStandingPiece();
}

bool RockController::KnockLoose(GameObject* piece) {
  if (piece->CompareTag(Tag::RockDynamic)) return false;  // a loose piece never counts twice
  if (ParticleSystem* effect = ps.get()) effect->Stop();
  piece->tag = Tag::RockDynamic;
  const int layer = piece->layer();
  piece->SetLayer(Layer::Disable);  // out of reach of the next swing
  Helper::Wait(this, kFlightDelay, [this, p = Ref<GameObject>(piece), layer] { Fly(p.get(), layer); });
  if (auto* body = piece->GetComponent<Rigidbody>()) {
    body->SetKinematic(false);
    body->AddForce(GlobalRandom().InsideUnitSphere() * kPopImpulse, ForceMode::Impulse);
  }
  if (auto* mesh = piece->GetComponent<MeshRenderer>()) mesh->SetMaterial(broken);
  ++stoneBroken;
  return stoneBroken >= PieceThreshold();
}

GameObject* RockController::NextStandingPiece() {
  Transform* holder = pieceHolder();
  if (!holder) return nullptr;
  scratch_.clear();
  holder->gameObject()->GetComponentsInChildren<Collider>(scratch_);  // the holder first, then depth first
  for (Collider* c : scratch_) {
    if (c->gameObject()->layer() == Layer::Disable) continue;
    // A collider on the holder itself belongs to no piece.
    if (GameObject* p = PieceOf(c)) return p;
  }
  return nullptr;
}

void RockController::Fly(GameObject* piece, int layer) {
  if (!piece || piece->destroyRequested()) return;
  if (auto* body = piece->GetComponent<Rigidbody>()) body->SetKinematic(true);
  piece->SetLayer(layer);  // still "RockDynamic", so the tool leaves it alone
  scratch_.clear();
  piece->GetComponentsInChildren<Collider>(scratch_);
  for (Collider* c : scratch_) c->SetTrigger(true);

  auto* follow = piece->AddComponent<MoveTowards>();
  if (DataManager* data = DataManager::Instance)
    if (ALife* player = data->playerLife.get()) follow->target = player->gameObject();
  follow->offset = kFlightOffset;

  EventsController::RaiseBulkDepositRockEvent(1);  // the brick is the player's from now on

  DOScale(piece->transform(), 0.0f, kShrinkTime)
      .OnComplete([self = Ref<RockController>(this), p = Ref<GameObject>(piece)] {
        if (self && p) self->Landed(p.get());
      });
}

void RockController::Landed(GameObject* piece) {
  ++stoneCount;
  if (stoneCount >= PieceThreshold() && !spawnDone) {
    if (RockSpawner* spawner = RockSpawner::Instance)
      spawner->SpawnRock(transform()->position(), transform()->rotation());
    spawnDone = true;
    LeaveRockList();
  }
  world()->Destroy(piece);
}

}  // namespace bf
