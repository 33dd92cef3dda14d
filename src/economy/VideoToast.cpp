/*
 * Shows a refusal line with a sound and fades it out again. VideoRefused is static, so it reaches
 * the toast through Instance, fills in the text and hands the timing to ShowFor. Without an
 * instance or a toast object, only the sound is requested.
 */
#include "economy/VideoToast.h"

#include <algorithm>

#include "core/MutilLanguage.h"
#include "game/AudioManager.h"

namespace ml {

VideoToast* VideoToast::Instance = nullptr;

void VideoToast::Awake() {
  Instance = this;
}

void VideoToast::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void VideoToast::VideoRefused() {
  if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("SkinSelect", 0.35f);
  VideoToast* t = Instance;
  GameObject* o = t ? t->toast.get() : nullptr;
  if (!o) return;
  if (auto* text = o->GetComponentInChildren<Text>(true))
    text->text = MutilLanguage::getStringWithKey("_noVideo", StateCapText::None,
                                                 "No video right now, try again later");
  // An earlier ShowFor still running would go on lowering alpha and hide the panel too soon.
  t->StopAllCoroutines();
  o->SetActive(true);
  t->StartCoroutine(t->ShowFor());
}

Routine VideoToast::ShowFor() {
  GameObject* o = toast.get();
  if (!o) co_return;
  auto* group = o->GetComponent<CanvasGroup>();
  if (!group) group = &o->AddComponent<CanvasGroup>();
  group->alpha = 1;
  group->blocksRaycasts = false;
  co_await Wait(shownSeconds);
  // With fadeSeconds 0.4, alpha is 0.75 after 0.1 s. The object is fetched anew each frame because
  // it can go away between frames.
  for (float t = 0; t < fadeSeconds; t += Time::deltaTime()) {
    if (GameObject* g = toast.get())
      if (auto* cg = g->GetComponent<CanvasGroup>()) cg->alpha = 1 - t / fadeSeconds;
    co_await NextFrame();
  }
  if (GameObject* g = toast.get()) g->SetActive(false);
}

}  // namespace ml
