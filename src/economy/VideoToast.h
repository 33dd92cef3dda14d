#pragma once
// A short line over every screen telling why a video button did nothing (no video loaded, the
// day's videos used up, too soon after the last one), with a soft sound. It changes nothing
// else: the button stays, and a later press may find a video.
#include "platform/routine.h"
#include "platform/ui.h"

namespace ml {

class VideoToast : public Behaviour<VideoToast> {
 public:
  static VideoToast* Instance;
  Ref<GameObject> toast;  // hidden until a refusal; carries a Text in its subtree
  float shownSeconds = 1.6f, fadeSeconds = 0.4f;

  /// What a video button does when the ad layer refuses it.
  static void VideoRefused();

  void Awake() override;
  void OnDestroy() override;

 private:
  Routine ShowFor();
};

}  // namespace ml
