/*
 * Each showing starts with no star lit. A tapped star looks up through its parents for the panel
 * and hands it its number, and submitting reads the stored number to choose between opening the
 * store page and just closing.
 */
#include "economy/RattingPanel.h"

#include "core/PlayerPrefsUtil.h"
#include "game/UIController.h"
#include "services/GameHelper.h"

namespace ml {

void RattingPanel::OnEnable() {
  currentStar = 0;
  UIController::SetPressAction(submitBtn.get(), *this, [this] { SubmitStar(); });
  if (UIController* ui = UIController::Instance)
    SetShown(ui->closeRatingPanelBtn, PlayerPrefsUtil::isShowBtnCloseRatePn == 1);
  StarRate(0);
}

void RattingPanel::StarRate(int star) {
  currentStar = star;
  for (size_t i = 0; i < stars.size(); ++i) {
    GameObject* s = stars[i].get();
    if (!s || s->transform().childCount() == 0) continue;
    // The index starts at 0 and the rating at 1, so a rating of 3 lights indices 0, 1 and 2, and 0
    // clears the row.
    s->transform().GetChild(0).gameObject().SetActive(static_cast<int>(i) < star);
  }
}

void RattingPanel::SubmitStar() {
  // Without a chosen star the prompt stays open.
  if (currentStar == 0) return;
  if (currentStar > 3) {
    ++storePagesOpened;
    if (GameHelper::Instance) GameHelper::Instance->rate();
  }
  if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  gameObject().SetActive(false);
}

void StarButton::Awake() {
  auto* events = GetComponent<UIEvents>();
  if (!events) events = &gameObject().AddComponent<UIEvents>();
  events->onClick = UIAction<>(*this, [this] {
    for (Transform* t = transform().parent(); t; t = t->parent())
      if (auto* panel = t->gameObject().GetComponent<RattingPanel>()) {
        panel->StarRate(id);
        return;
      }
  });
}

}  // namespace ml
