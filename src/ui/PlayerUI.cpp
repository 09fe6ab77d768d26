#include "ui/PlayerUI.h"

#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/graphic.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerUI) {
  r.Field("floatingText", &PlayerUI::floatingText);
  r.Callable("ShowText", [](PlayerUI& ui, std::string msg, float x, float y, float z) {
    GameObject* copy = ui.ShowText(msg, {x, y, z}, 1, PlayerUI::FloatingTextType::None);
    return copy ? "shown" : "no template";
  });
}

void PlayerUI::Awake() {
  GameObject* templ = floatingText.get();
  if (templ) templ->SetActive(false);
  shown_.resize(kMaxShown);
  if (!templ) return;
  // The copies made now, while the level loads, rather than on the first hits of a battle.
  ObjectPool& pool = world()->pool();
  if (pool.FreeCount(*templ) >= static_cast<size_t>(kMaxShown)) return;
  std::vector<GameObject*> copies;
  for (int i = 0; i < kMaxShown; ++i) copies.push_back(pool.Spawn(*templ, Vector3::zero(), Quaternion::identity()));
  for (GameObject* c : copies) pool.Return(c);
}

void PlayerUI::OnEnable() {
  EventsController::OnBulkDepositRockEvent.Subscribe(this, &PlayerUI::BulkDepositRockCallback);
  EventsController::OnPlayerDamageDealEvent.Subscribe(this, &PlayerUI::PlayerDamageDealCallback);
  EventsController::OnPlayerGetCoinEvent.Subscribe(this, &PlayerUI::PlayerGetCoin);
}

void PlayerUI::OnDisable() {
  EventsController::OnBulkDepositRockEvent.Unsubscribe(this, &PlayerUI::BulkDepositRockCallback);
  EventsController::OnPlayerDamageDealEvent.Unsubscribe(this, &PlayerUI::PlayerDamageDealCallback);
  EventsController::OnPlayerGetCoinEvent.Unsubscribe(this, &PlayerUI::PlayerGetCoin);
}

void PlayerUI::PlayerGetCoin(int amount, Vector3 position) {
  world()->feedback().PlaySound(Sound::CoinCollect);
  ShowText("+" + std::to_string(amount), position + Vector3(0, kRaise, 0), kSmallScale, FloatingTextType::Coin);
}

void PlayerUI::PlayerDamageDealCallback(int amount, Vector3 position) {
  ShowText("-" + std::to_string(amount), position + Vector3(0, kRaise, 0), kSmallScale, FloatingTextType::None);
}

void PlayerUI::BulkDepositRockCallback(int amount) {
  _totalRock += amount;
  if (showPopup) return;
  // Bricks landing within the window join one text, shown where the template stands then.
  showPopup = true;
  Helper::Wait(this, kRockMergeTime, [self = Ref<PlayerUI>(this)] {
    PlayerUI* ui = self.get();
    if (!ui) return;
    GameObject* t = ui->floatingText.get();
    const Vector3 at = t ? t->transform()->position() : ui->transform()->position();
    ui->ShowText("+" + std::to_string(ui->_totalRock), at, 1, FloatingTextType::Rock);
    ui->_totalRock = 0;
    ui->showPopup = false;
  });
}

GameObject* PlayerUI::ShowText(const std::string& msg, Vector3 position, float endScale, FloatingTextType type) {
  const GameObject* templ = floatingText.get();
  if (!templ) return nullptr;
  ObjectPool& pool = world()->pool();
  if (shown_.empty()) shown_.resize(kMaxShown);
  Ref<GameObject>& slot = shown_[nextShown_];
  nextShown_ = (nextShown_ + 1) % shown_.size();
  // The text shown kMaxShown texts ago, if it still shows, makes way: the pool hands it out again.
  if (GameObject* old = slot.get(); old && old->activeSelf()) pool.Return(old);
  GameObject* copy = pool.Spawn(*templ, position, templ->transform()->rotation());
  for (Ref<GameObject>& s : shown_)
    if (s == copy) s = nullptr;
  slot = copy;
  Transform* t = copy->transform();
  t->SetPosition(position);
  Transform* label = t->childCount() > 0 ? t->GetChild(0) : nullptr;
  if (label)
    if (Text* text = label->gameObject()->GetComponent<Text>()) text->text = msg;

  KillTweens(copy);  // a reused copy may still hold the last run's tweens
  t->SetLocalScale(Vector3::zero());
  DOScale(t, endScale, kPopTime).SetEase(Ease::OutBack);
  const Vector3 p = t->localPosition();
  DOLocalMove(t, Vector3(p.x, p.y + kRiseHeight, p.z), kRiseTime).SetDelay(kRiseDelay);
  DOScale(t, 0.0f, kShrinkTime).SetDelay(kShrinkDelay);
  // Back to the pool as it has shrunk away; the pool's own timer holds no callback to allocate.
  pool.Return(copy, kShrinkDelay + kShrinkTime);

  copy->SetActive(true);
  if (t->childCount() > 1) t->GetChild(1)->gameObject()->SetActive(type == FloatingTextType::Rock);
  if (t->childCount() > 2) t->GetChild(2)->gameObject()->SetActive(type == FloatingTextType::Coin);
  return copy;
}

}  // namespace bf
