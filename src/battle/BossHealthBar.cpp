/*
 * Keeps a health display floating above the boss and refreshes it from currentHealth and
 * maxHealth. The first Update that finds no display makes one from healthBarPrefab, hidden, and
 * later ones move and fill it. SetActiveHPbar therefore has an effect only after that first
 * Update.
 */
#include "battle/BossHealthBar.h"

#include <cmath>
#include <string>

#include "platform/ui.h"

namespace ml {

BossHealthBar* BossHealthBar::Instance = nullptr;

namespace {
const Vector3 kAbove{0, 8, 0};
}

void BossHealthBar::Start() {
  Instance = this;
}

void BossHealthBar::OnDestroy() {
  if (Instance == this) Instance = nullptr;
  if (GameObject* bar = hpBar.get()) scene().Destroy(*bar);
}

// Clearing the reference lets a later Update build a new display, which stays hidden until
// SetActiveHPbar is called again.
void BossHealthBar::OnDisable() {
  if (GameObject* bar = hpBar.get()) scene().Destroy(*bar);
  hpBar.reset();
}

void BossHealthBar::SetActiveHPbar() {
  if (GameObject* bar = hpBar.get()) bar->SetActive(true);
}

void BossHealthBar::Update() {
  GameObject* bar = hpBar.get();
  if (!bar) {
    GameObject* tmpl = healthBarPrefab.get();
    if (!tmpl) return;
    GameObject& made =
        scene().Instantiate(*tmpl, transform().position() + kAbove, Euler({25, 0, 0}));
    made.SetActive(false);
    hpBar = made;
    return;
  }
  bar->transform().SetPosition(transform().position() + kAbove);
  // Whole numbers only: a boss with 0.6 blood left shows 0 and an empty bar.
  const float shown = std::isfinite(currentHealth) ? std::trunc(std::max(currentHealth, 0.f)) : 0.f;
  // The fill uses the truncated health, so text and bar agree: 45.8 of 60 shows 45 and fills 0.75.
  // A zero or non-finite maximum gives an empty bar instead of a bad division.
  const float fill = std::isfinite(maxHealth) && maxHealth > 0.f ? shown / maxHealth : 0.f;
  Transform& t = bar->transform();
  if (t.childCount() > 0 && t.GetChild(0).childCount() > 0)
    if (auto* img = t.GetChild(0).GetChild(0).gameObject().GetComponent<Image>())
      img->fillAmount = std::clamp(fill, 0.f, 1.f);
  if (t.childCount() > 1)
    if (auto* text = t.GetChild(1).gameObject().GetComponent<Text>())
      text->text = std::to_string(static_cast<long long>(shown));
}

}  // namespace ml
