/*
 * Plays one chest from its entrance to its reward. Each time the object is enabled, Appear bounces
 * and spins the closed chest and then lets it be tapped. OnTap takes a key from the
 * ChestPanelController above, has it credit the reward, and starts Open, which shakes the chest
 * and ends in OpenReward. The panel fills in itemName or coinReward and clears isOpen before
 * enabling the chest; a non-empty itemName means a costume.
 */
#include "economy/ChestController.h"

#include <cmath>

#include "economy/ChestPanelController.h"
#include "game/AudioManager.h"
#include "game/UIController.h"
#include "platform/tween.h"

namespace ml {

namespace {
GameObject* Child(Transform& t, int i) {
  return t.childCount() > i ? &t.GetChild(i).gameObject() : nullptr;
}
void SetChildText(GameObject* o, int child, const std::string& text) {
  if (!o) return;
  if (GameObject* c = Child(o->transform(), child))
    if (auto* t = c->GetComponentInChildren<Text>(true)) t->text = text;
}
}  // namespace

void ChestController::Awake() {
  // Only references left unset are filled from the child order, so an assigned object may sit
  // elsewhere.
  if (!chest)
    if (GameObject* c = Child(transform(), 0)) chest = *c;
  if (!OpenEffect)
    if (GameObject* c = Child(transform(), 1)) OpenEffect = *c;
  if (!reward)
    if (GameObject* c = Child(transform(), 2)) reward = *c;
  if (!item)
    if (GameObject* c = Child(transform(), 3)) item = *c;
  UIController::SetPressAction(&gameObject(), *this, [this] { OnTap(); });
}

// Climbs through all ancestors, as the chest may sit deeper than a direct child of the panel. Null
// when there is none, and then a tap does nothing.
ChestPanelController* ChestController::Panel() const {
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* p = t->gameObject().GetComponent<ChestPanelController>()) return p;
  return nullptr;
}

void ChestController::OnEnable() {
  canOpen = false;
  SetShown(item, false);
  SetShown(OpenEffect, false);
  SetShown(reward, false);
  StartCoroutine(Appear());
}

void ChestController::SetSpin(float degrees) {
  // The room is flat: a turn about the vertical axis shows as the chest's width.
  if (GameObject* c = chest.get()) {
    Vector3 s = c->transform().localScale();
    // 180 degrees gives full width, 120 gives half and 90 gives none; the absolute value keeps the
    // chest from being mirrored.
    s.x = std::abs(std::cos(degrees * 3.14159265f / 180.f));
    c->transform().SetLocalScale(s);
  }
}

Routine ChestController::Appear() {
  GameObject* model = chest.get();
  if (!model) co_return;
  // A chest already opened stays hidden if its object is enabled again.
  model->SetActive(!isOpen);
  Tweens::Kill(*model);
  model->transform().SetLocalScale({1, 1, 1});
  SetSpin(180.f);
  model->transform().SetLocalPosition({0, 0, 0});
  // With the default fields this moves to y = 10 - 80 = -70 in 0.16 s and back in another 0.16 s.
  Tweens::LocalMoveY(*model, distance - 80.f, scaleTime / 2.5f)
      .SetEase(Ease::OutCirc)
      .SetLoops(2, LoopType::Yoyo);
  // At the default 0.4 this waits 0.12 s, so the spin starts while the bounce is still running.
  co_await Wait(scaleTime * 0.3f);
  Ref<ChestController> self(this);
  // From 180 to 540 is one whole turn, so the chest starts and ends at full width.
  float spin = 180.f;
  Tweens::Value(
      *this, [spin] { return spin; },
      [self](float v) {
        if (ChestController* c = self.get()) c->SetSpin(v);
      },
      540.f, rotateTime)
      .SetEase(Ease::InOutQuint);
  canOpen = !isOpen;
}

void ChestController::OnTap() {
  ChestPanelController* panel = Panel();
  if (!canOpen || isOpen || !panel || panel->currentkey <= 0) return;
  // Both flags change before anything else, so a second tap during the shake can't spend another
  // key.
  canOpen = false;
  isOpen = true;
  // Both counts must drop before UpdateDisplayPanelChest, which reads them to choose the end
  // buttons.
  panel->currentkey -= 1;
  panel->currentChest -= 1;
  panel->UpdateDisplayPanelChest();
  panel->DisplayCurrentKey();
  // Credited before the lid moves: the reward is on record whatever happens next.
  if (!itemName.empty())
    panel->TotalReward(0, itemName);
  else
    panel->TotalReward(coinReward, "");
  if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("OpenChest", 0.7f);
  StartCoroutine(Open());
}

Routine ChestController::Open() {
  if (GameObject* model = chest.get()) {
    Tweens::Kill(*model);
    SetSpin(0.f);
    model->transform().SetLocalPosition({0, 0, 0});
    Tweens::ShakePosition(*model, 0.3f, Vector3(14, 6, 0), 30, 90.f, false);
  }
  // As long as the shake, so the lid opens when it ends.
  co_await Wait(0.3f);
  OpenReward();
}

void ChestController::OpenReward() {
  SetShown(chest, false);
  SetShown(OpenEffect, true);
  if (GameObject* fx = OpenEffect.get()) {
    fx->transform().SetLocalScale({0.6f, 0.6f, 1});
    Tweens::Scale(*fx, 1.f, 0.35f).SetEase(Ease::OutBack);
  }
  GameObject* shown = nullptr;
  if (!itemName.empty()) {
    if (GameObject* it = item.get(); it && it->transform().childCount() > 0)
      if (auto* icon = it->transform().GetChild(0).gameObject().GetComponent<Image>())
        icon->sprite = "Images/IconOutfit/" + itemName;
    SetShown(item, true);
    shown = item.get();
  } else {
    // Three bursts, a quarter of a second apart, run beside the growing reward.
    for (float delay : {0.25f, 0.5f, 0.75f}) StartCoroutine(CoinBurst(delay));
    SetChildText(reward.get(), 1, std::to_string(coinReward));
    SetShown(reward, true);
    shown = reward.get();
  }
  if (shown) {
    shown->transform().SetLocalScale({0.2f, 0.2f, 1});
    Tweens::Scale(*shown, 1.f, 0.45f).SetEase(Ease::OutBack);
  }
}

Routine ChestController::CoinBurst(float delay) {
  co_await Wait(delay);
  if (GameObject* fx = coinFX.get()) {
    GameObject& burst = scene().Instantiate(*fx, transform().position(), kIdentity, &transform());
    // Each copy removes itself after 1.5 s; the template stays.
    scene().Destroy(burst, 1.5f);
  }
}

}  // namespace ml
