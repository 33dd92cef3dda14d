#include "crowd/AllyJumping.h"

#include "core/Utilities.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"

namespace ml {

void AllyJumping::Start() {
  if (!allyStatus) allyStatus = GetComponent<AllyStatus>();
  if (!selfAnimator) selfAnimator = GetComponent<CharacterAnimator>();
}

void AllyJumping::OnCloned(const CloneMap& map) {
  map.Remap(allyStatus);
  map.Remap(selfAnimator);
}

void AllyJumping::Jump() {
  SetEnabled(true);  // on the ground it is switched off, out of every frame
  Start();           // a pad may throw a character before its first frame
  jumpingTime = 0;
  isJumping = true;
  if (AllyStatus* s = allyStatus.get()) {
    s->SetInvulnerable(true);
    s->SetJumping(true);
  }
  if (CharacterAnimator* a = selfAnimator.get()) a->OnFlipTrigger(false);
}

void AllyJumping::Update() {
  if (!isJumping) {
    // Nothing to do until the next jump, which switches it back on in its place in the frame.
    SetEnabled(false);
    return;
  }
  jumpingTime += Time::deltaTime();
  const float t = jumpingTime;
  float y = startJumpingSpeed * t - 0.5f * Utilities::JUMPTING_GRAVITY_MAGNITUDE * t * t;
  if (y < 0.1f && t > 0.6f) {
    isJumping = false;
    if (AllyStatus* s = allyStatus.get()) {
      s->SetInvulnerable(false);
      s->SetJumping(false);
    }
    if (CharacterAnimator* a = selfAnimator.get()) a->OnIdleTrigger(false);
    y = 0;
  }
  Vector3 p = transform().position();
  p.y = y;
  transform().SetPosition(p);
}

}  // namespace ml
