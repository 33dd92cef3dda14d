/*
 * Collects items from the track and flies interface items to their counter. A crowd member's
 * collider leads to Collect, which swaps the model for the grab effect, credits PlayerStats if
 * there is one and plays a sound. ItemToUI works separately, starting its flight each time it is
 * enabled.
 */
#include "crowd/ItemPickUp.h"

#include "core/Utilities.h"
#include "crowd/CrowdHooks.h"
#include "economy/PlayerStats.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace ml {

void ItemPickUp::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(Utilities::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  Collect();
}

void ItemPickUp::Collect() {
  // The object lives on for 1 s after collection so the effect can show; this flag stops other
  // members from collecting it again meanwhile.
  if (hasEnter) return;
  hasEnter = true;
  if (GameObject* g = glow.get()) g->SetActive(false);
  if (GameObject* m = mesh.get()) m->SetActive(false);
  if (GameObject* fx = key_GrabEffect.get()) fx->SetActive(true);
  PlayerStats* stats = PlayerStats::Instance;
  switch (itemType) {
    case ItemType::Key:
      if (stats) stats->AddKey();
      CrowdSound::PlayOneShot("KeyUP", 0.5f);
      break;
    case ItemType::Gift:
      CrowdSound::PlayOneShot("SurpriseBoxUP", 0.5f);
      if (stats) stats->currentSurpriseGift = 1;
      break;
    case ItemType::Coin:
      CrowdSound::PlayOneShot("CoinUP", 0.5f);
      if (stats) {
        stats->AddCoins(1);
        stats->UpdateCoinDisplay();
      }
      break;
  }
  scene().Destroy(gameObject(), 1.f);
}

void ItemToUI::OnEnable() {
  if (!posInUI) {
    auto tagged = scene().FindGameObjectsWithTag("Pos_Coin");
    if (!tagged.empty()) posInUI = *tagged.front();
  }
  if (auto* rt = GetComponent<RectTransform>()) rt->anchoredPosition = {0, 0};
  transform().SetLocalPosition({0, 0, -200});
  MoveToPosUI(1.f);
}

void ItemToUI::MoveToPosUI(float timeTo) {
  GameObject* target = posInUI.get();
  if (!target) {
    scene().Destroy(gameObject());
    return;
  }
  // The callback holds a Ref, not a pointer, so it does nothing if the item is destroyed before
  // the flight ends.
  Ref<GameObject> self(gameObject());
  Tweens::Move(gameObject(), target->transform().position(), timeTo).OnComplete([self] {
    if (GameObject* o = self.get()) o->scene().Destroy(*o);
  });
}

}  // namespace ml
