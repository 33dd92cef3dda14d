/*
 * Drives one costume tile: its locked or unlocked look, its brief highlight and the tap that wears
 * it. A tap that is not part of a swipe goes to OnTap, which clears the selection across the
 * OutfitPanel, marks this tile and tells PlayerStats what to equip. The costume's name is not
 * stored here but read from its picture's sprite path.
 */
#include "economy/ItemOutfit.h"

#include "economy/OutfitPanel.h"
#include "economy/PlayerStats.h"
#include "economy/SwipeMenu.h"
#include "game/AudioManager.h"
#include "game/UIController.h"
#include "platform/input.h"

namespace ml {

namespace {
GameObject* Child(Transform& t, int i) {
  return t.childCount() > i ? &t.GetChild(i).gameObject() : nullptr;
}
}  // namespace

void ItemOutfit::Awake() {
  if (!itemLocked)
    if (GameObject* c = Child(transform(), 0)) itemLocked = *c;
  if (!itemUnlocked)
    if (GameObject* c = Child(transform(), 1)) itemUnlocked = *c;
  if (!hightLightItem)
    if (GameObject* c = Child(transform(), 2)) hightLightItem = *c;
  // A tap is a finger lifted where it went down: one that swiped the pages wears nothing.
  auto* events = GetComponent<UIEvents>();
  if (!events) events = &gameObject().AddComponent<UIEvents>();
  events->onClick = UIAction<>(*this, [this] {
    if (auto* swipe = GetComponentInParent<SwipeMenu>())
      if (swipe->IsSwiping(Input::mousePosition().x)) return;
    OnTap();
  });
}

void ItemOutfit::OnEnable() {
  // A highlight cut short when the page was hidden must not stay lit.
  SetShown(hightLightItem, false);
}

// Changes this tile only; nothing is written to the owned costumes.
void ItemOutfit::Unlock() {
  SetShown(itemLocked, false);
  isUnlocked = true;
  SetShown(itemUnlocked, true);
}

void ItemOutfit::HightLightItem() {
  if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("SkinSelect", 0.7f);
  SetShown(hightLightItem, true);
  // The timer is started only on an active tile. A highlight set while hidden is put out by
  // OnEnable instead.
  if (gameObject().activeInHierarchy()) StartCoroutine(HideHighlight());
}

Routine ItemOutfit::HideHighlight() {
  co_await Wait(0.2f);
  SetShown(hightLightItem, false);
}

void ItemOutfit::SetFace(const char* sprite) {
  if (GameObject* face = itemUnlocked.get())
    if (auto* img = face->GetComponent<Image>()) img->sprite = sprite;
}

// Marks the tile without equipping anything; OnTap does that separately.
void ItemOutfit::SelectItem() {
  isSelecting = true;
  SetFace("Images/ItemSelect");
}

void ItemOutfit::DeSelect() {
  isSelecting = false;
  SetFace("Images/ItemBackground");
}

// "Images/IconOutfit/head5" gives "head5", and a path without a slash is returned whole. The
// result is empty for the default head, a placeholder or a tile without a picture, so renaming a
// sprite changes which costume is worn.
std::string ItemOutfit::GetItemName() const {
  if (defaultHead || placeholder) return "";
  GameObject* face = itemUnlocked.get();
  if (!face || face->transform().childCount() == 0) return "";
  auto* img = face->transform().GetChild(0).gameObject().GetComponent<Image>();
  if (!img) return "";
  const size_t slash = img->sprite.rfind('/');
  return slash == std::string::npos ? img->sprite : img->sprite.substr(slash + 1);
}

void ItemOutfit::OnTap() {
  if (!isUnlocked || placeholder) return;
  // The panel is looked for exactly two levels up: tile, page, panel. Without it the tile is still
  // selected, but no other is cleared.
  Transform* page = transform().parent();
  Transform* panelT = page ? page->parent() : nullptr;
  OutfitPanel* panel = panelT ? panelT->gameObject().GetComponent<OutfitPanel>() : nullptr;
  // The roulette chooses the worn costume itself when it ends.
  if (panel && panel->isRolling) return;
  // Clearing comes first; the other way round it would wipe this tile's own mark.
  if (panel) panel->DeSelectsAll();
  SelectItem();
  if (PlayerStats* stats = PlayerStats::Instance) {
    // The default head has no costume name, so it is equipped through the flag with an empty name.
    if (defaultHead)
      stats->EquipCostume("", true);
    else
      stats->EquipCostume(GetItemName(), false);
  }
}

}  // namespace ml
