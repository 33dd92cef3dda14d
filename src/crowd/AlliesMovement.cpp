/*
 * Reads the finger once per frame and turns it into one displacement that is applied to all crowd
 * members. Update picks the mode from the endgame state: a march without input before the battle,
 * full control during play, nothing otherwise. Finger motion collects in XAxisInput as distance
 * still to travel, and MoveHorizontally pays it off at a ramped speed while steering the shared
 * yaw in currRotaion. A boost moves the crowd forward without a finger, strengthens the drag and
 * raises the sideways cap until its timer ends. Members are reached through a cache tied to the
 * crowd's version.
 */
#include "crowd/AlliesMovement.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "battle/EndgameController.h"
#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/TuningSlider.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ml {

namespace U = Utilities;

namespace {
// 12.5 becomes "12.50"; snprintf cuts a number too long for the buffer and still terminates it.
std::string SliderText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}
}  // namespace

// Half the path less half a fence and half a character, mirrored by RightLimit, so it bounds a
// member's centre rather than its side.
float AlliesMovement::LeftLimit() {
  return U::PATH_FENCE_WIDTH / 2 - U::RUNNING_PATH_WIDTH / 2 + U::NEUTRAL_ALLY_SCALE / 2;
}
float AlliesMovement::RightLimit() {
  return U::RUNNING_PATH_WIDTH / 2 - U::PATH_FENCE_WIDTH / 2 - U::NEUTRAL_ALLY_SCALE / 2;
}

void AlliesMovement::Start() {
  if (!alliesController) alliesController = GetComponent<AlliesController>();
  if (!endgameController)
    if (GameMaster* gm = gameMaster.get())
      endgameController = gm->GetComponent<EndgameController>();
  // Pixels per unit, used as a divisor in InputStep, hence the check that follows.
  kConvertPxtoWorldUnit = static_cast<float>(PlayerPrefsUtil::sensitivity.get());
  if (kConvertPxtoWorldUnit <= 0) {
    // Zero would divide the drag by nothing; a negative value would steer backwards.
    Debug::Log("AlliesMovement: stored sensitivity ", kConvertPxtoWorldUnit, " unusable, using 45");
    kConvertPxtoWorldUnit = 45;
  }
  minsh = static_cast<float>(PlayerPrefsUtil::minVelocityHoz.get());
  maxsh = static_cast<float>(PlayerPrefsUtil::maxVelocityHoz.get());
  // Keeps the range that increaseSpeed interpolates over rising: stored values of 12 and 10 become
  // 12 and 13.
  if (minsh >= maxsh) maxsh = minsh + 1;
  if (TuningSlider* a = slHspeed.get()) {
    WireSlider(*a, &AlliesMovement::maxSpeedHori);
    if (TuningSlider* b = slds.get()) WireSlider(*b, &AlliesMovement::kIncreaseSpeedHori);
  }
}

// The callbacks hold Refs, not raw pointers, so a slider event that arrives after either object is
// gone does nothing to it. The label is filled at once, but the field keeps its value until the
// slider first moves.
void AlliesMovement::WireSlider(TuningSlider& slider, float AlliesMovement::*field) {
  Ref<TuningSlider> sliderRef(slider);
  auto show = [sliderRef](float v) {
    if (TuningSlider* s = sliderRef.get())
      if (Transform* t = s->transform().Find("Text"))
        if (auto* text = t->gameObject().GetComponent<Text>()) text->text = SliderText(v);
  };
  show(slider.value);
  Ref<AlliesMovement> self(this);
  slider.onValueChanged = [self, field, show](float v) {
    if (AlliesMovement* m = self.get()) m->*field = v;
    show(v);
  };
}

void AlliesMovement::Update() {
  GameMaster* gm = gameMaster.get();
  if (gm && gm->isBonusLevel) return;
  EndgameController* eg = endgameController.get();
  // Without a controller the state is None, and the crowd stands still.
  const EndgameStates state = eg ? eg->CurrentState() : EndgameStates::None;
  if (state == EndgameStates::Prebattle) {
    MoveVertically();
    decreaseRotation();
    if (gm) gm->OnAlliesMoving();
    return;
  }
  if (state != EndgameStates::Ready4Play) return;

  AudioManager* audio = AudioManager::Instance;
  const float fingerX = Input::mousePosition().x;
  if (Input::GetMouseButtonDown(0)) {
    if (audio) audio->Play("Running", true);
    // Makes the first drag of a touch zero. Measured from the initial -10000, a finger landing at
    // 300 would count as 10300 pixels, about 229 units at 45 pixels per unit.
    prePos = fingerX;
    XAxisInput = 0;
    speedmoveHozi = 0;
  } else if (Input::GetMouseButtonUp(0)) {
    if (audio) audio->Stop("Running");
    XAxisInput = 0;
    speedmoveHozi = 0;
    prePos = fingerX;
  }
  const bool held = Input::GetMouseButton(0);
  if (!held) {
    if (audio) audio->Stop("Running");
    decreaseRotation();
  }

  if (boosting) {
    MoveVertically();
    // The factor 1.5 makes a 45 pixel drag worth 1.5 units instead of 1 at the default
    // sensitivity. Forward motion above does not depend on the finger.
    if (held && !UISystem::IsPointerOverGameObject()) InputStep(1.5f, fingerX);
    boostingTime += Time::deltaTime();
    // The forward step of this frame already ran at boost speed; protection ends with the timer,
    // in the same frame.
    if (boostingTime >= U::BOOSTING_DURATION) {
      boosting = false;
      kSpeedCurr = 1;
      if (AlliesController* allies = alliesController.get())
        allies->UpdateCrowdImmortalityStatus(false);
    }
    if (gm) gm->OnAlliesMoving();
    return;
  }
  if (!held || UISystem::IsPointerOverGameObject()) {
    IdleAll();
    decreaseRotation();
    return;
  }
  MoveVertically();
  InputStep(1.f, fingerX);
  if (gm) gm->OnAlliesMoving();
}

std::vector<AlliesMovement::Member>& AlliesMovement::Members(AlliesController& allies) {
  // The size is compared as well because a list can grow after its version was raised, as in
  // Reset, which adds the hero after the increment.
  if (membersOf_ != &allies || membersVersion_ != allies.CrowdVersion() ||
      members_.size() != allies.AlliesCrowd().size()) {
    membersOf_ = &allies;
    membersVersion_ = allies.CrowdVersion();
    members_.clear();
    for (const Ref<GameObject>& m : allies.AlliesCrowd()) {
      GameObject* o = m.get();
      members_.push_back({m, o ? o->GetComponent<CharacterAnimator>() : nullptr});
    }
  }
  return members_;
}

// A member without an animator is looked up again on each call, so one added later is still found.
CharacterAnimator* AlliesMovement::AnimatorOf(Member& m, GameObject& o) {
  if (CharacterAnimator* a = m.animator.get()) return a;
  CharacterAnimator* a = o.GetComponent<CharacterAnimator>();
  m.animator = a;
  return a;
}

void AlliesMovement::MoveAll(AlliesController& allies, const Vector3& delta, const Vector3* euler,
                             const float* runMultiplier) {
  // Members are children of the crowd: its matrix and inverse serve them all, the same
  // arithmetic Transform::position and SetPosition do for each.
  Transform& crowd = allies.transform();
  const Matrix4 toWorld = crowd.localToWorldMatrix();
  const Matrix4 toLocal = glm::inverse(toWorld);
  const Quaternion turned = euler ? Euler(*euler) : kIdentity;
  for (Member& m : Members(allies)) {
    GameObject* o = m.object.get();
    if (!o) continue;
    Transform& t = o->transform();
    // A member moved to another parent since the last rebuild cannot use the crowd's matrices and
    // takes the slower world-space path.
    if (t.parent() == &crowd) {
      const Vector3 p = Vector3(toWorld * Vector4(t.localPosition(), 1.f)) + delta;
      t.SetLocalPosition(Vector3(toLocal * Vector4(p, 1.f)));
    } else {
      t.SetPosition(t.position() + delta);
    }
    // The same angles give the same rotation: only a different one is written.
    if (euler) {
      const Quaternion now = t.localRotation();
      if (!SameBits(turned, now)) t.SetLocalEulerAngles(*euler);
    }
    if (runMultiplier)
      if (CharacterAnimator* a = AnimatorOf(m, *o)) {
        a->ChangeAnimationSpeedMultiplier(AnimationSpeedMultiplier::Running_Straight_Multiplier,
                                          *runMultiplier);
        a->OnRunTrigger(false);
      }
  }
}

void AlliesMovement::IdleAll() {
  AlliesController* allies = alliesController.get();
  if (!allies) return;
  for (Member& m : Members(*allies))
    if (GameObject* o = m.object.get())
      if (CharacterAnimator* a = AnimatorOf(m, *o)) a->OnIdleTrigger(false);
}

// A reversal drops the distance still owed the other way. With -0.5 pending and 10 pixels to the
// right at 45 per unit, the result is +0.22; without the drop it would be -0.28 and the crowd
// would go on left. The yaw jumps to 2 degrees on the old side, so the turn starts almost from
// straight ahead.
void AlliesMovement::InputStep(float dragFactor, float fingerX) {
  const float dx = fingerX - prePos;
  if (XAxisInput < -kcheckzero && dx > kcheckpx) {
    XAxisInput = 0;
    currRotaion.y = -2;
    Debug::Log("checkrun: change dir1");
  } else if (XAxisInput > kcheckzero && dx < -kcheckpx) {
    XAxisInput = 0;
    currRotaion.y = 2;
    Debug::Log("checkrun: change dir2");
  }
  XAxisInput += dx * dragFactor / kConvertPxtoWorldUnit;
  prePos = fingerX;
  if (std::fabs(XAxisInput) > kcheckzero)
    MoveHorizontally();
  else
    decreaseRotation();
}

void AlliesMovement::MoveVertically() {
  AlliesController* allies = alliesController.get();
  if (!allies) return;
  const float v = boosting ? U::BOOSTING_SPEED_MOVING : U::CROWDS_STANDARD_MOVING_SPEED;
  const float m = boosting ? U::ALLIES_BOOSTED_RUNNING_ANIMATION_MULTIPLIER
                           : U::ALLIES_NORMAL_RUNNING_ANIMATION_MULTIPLIER;
  const float dz = v * Time::deltaTime();
  MoveAll(*allies, Vector3(0, 0, dz), nullptr, &m);
}

// Pays off part of the pending input per frame: with -0.3 pending, a speed of 10 and a frame of
// 0.02 s, the step is -0.2 and -0.1 stays for later. With followTouch on, the stored maxMoveWhen1
// limits the step instead of the ramped speed.
void AlliesMovement::MoveHorizontally() {
  AlliesController* allies = alliesController.get();
  if (!allies) return;
  const bool followTouch = PlayerPrefsUtil::IsMoveFollowATouch.get() == 1;
  float step = 0;
  if (XAxisInput < -kcheckzero) {
    increaseSpeed();
    const float s =
        followTouch ? PlayerPrefsUtil::maxMoveWhen1.get() : speedmoveHozi * Time::deltaTime();
    // Called before the step is deducted, so the target yaw reflects the whole pending input.
    calcurotation();
    step = std::max(XAxisInput, -s);
    XAxisInput -= step;
    if (GameObject* left = allies->LeftChar()) {
      const float lx = left->transform().position().x;
      // MoveAll shifts all members alike, so testing the leftmost is enough. At -6.9 with a step
      // of -0.2 and the limit at -7, the step shrinks to -0.1. A member already beyond the limit
      // gets a positive step that brings it back.
      if (lx + step <= LeftLimit()) {
        step = LeftLimit() - lx;
        currRotaion.y /= 2;
        XAxisInput = 0;
      }
    }
    if (XAxisInput >= -kcheckzero) XAxisInput = 0;
  } else if (XAxisInput > kcheckzero) {
    increaseSpeed();
    const float s =
        followTouch ? PlayerPrefsUtil::maxMoveWhen1.get() : speedmoveHozi * Time::deltaTime();
    calcurotation();
    step = std::min(XAxisInput, s);
    XAxisInput -= step;
    if (GameObject* right = allies->RightChar()) {
      const float rx = right->transform().position().x;
      if (rx + step >= RightLimit()) {
        step = RightLimit() - rx;
        currRotaion.y /= 2;
        // Drops the remaining input, so the crowd does not keep pressing against the wall after
        // the finger stops.
        XAxisInput = 0;
      }
    }
    if (XAxisInput < kcheckzero) XAxisInput = 0;
  }
  changeRotation();
  MoveAll(*allies, Vector3(step, 0, 0), &currRotaion, nullptr);
}

// Cap and increment both grow with the pending distance. With caps 10 and 16 and the default
// settings, 0.525 pending lies halfway between 0.05 and 1, giving a cap of 13 and an increment of
// 1.4 per frame.
void AlliesMovement::increaseSpeed() {
  const float d = std::fabs(XAxisInput);
  float cap, k;
  if (d <= mindxin) {
    cap = minsh;
    k = minksh;
  } else if (d >= maxndxin) {
    cap = maxsh;
    k = maxksh;
  } else {
    const float t = (d - mindxin) / (maxndxin - mindxin);
    cap = minsh + (maxsh - minsh) * t;
    k = minksh + (maxksh - minksh) * t;
  }
  maxSpeedHori = cap;
  kIncreaseSpeedHori = k;
  // kSpeedCurr is 1 normally and kModeSpeed in a boost, so a cap of 13 becomes 19.5. A speed
  // already above the limit is not pulled down here.
  const float limit = kSpeedCurr * cap;
  if (speedmoveHozi < limit) {
    // Softens the start: with cap 13 and k 1.4, the speed grows by 1.12 per frame until it passes
    // 3.25, then by 1.4.
    speedmoveHozi += (speedmoveHozi < cap / 4 && k >= 1) ? 0.8f * k : k;
    speedmoveHozi = std::min(speedmoveHozi, limit);
  }
}

void AlliesMovement::calcurotation() {
  if (std::fabs(XAxisInput) <= kcheckzero) {
    CurrRotationY = 0;
    return;
  }
  // 60 degrees per pending unit, held between 25 and 70 on either side: 0.1 gives 6 and is raised
  // to 25, 1 gives 60, 2 is cut to 70. The minimum keeps small drags visible as a turn.
  CurrRotationY = Mathf::Clamp(60.f * XAxisInput, -70.f, 70.f);
  if (XAxisInput > 0 && CurrRotationY < 25.f) CurrRotationY = 25.f;
  if (XAxisInput < 0 && CurrRotationY > -25.f) CurrRotationY = -25.f;
}

void AlliesMovement::changeRotation() {
  const float cur = currRotaion.y, target = CurrRotationY;
  const bool across = (target < 0 && 0 < cur) || (cur < 0 && 0 < target);
  // Crossing straight ahead turns three times faster. From -2 toward 60 with 0.02 s frames, the
  // yaw reaches 5.2 in one frame, then gains 2.4 per frame.
  const float rate = across ? 360.f : 120.f;
  currRotaion.y = Mathf::MoveTowards(cur, target, rate * Time::deltaTime());
}

void AlliesMovement::decreaseRotation() {
  // MoveTowards stops exactly at 0, and that call still writes the straight pose to the members,
  // so later calls can leave early.
  if (currRotaion.y == 0) return;
  currRotaion.y = Mathf::MoveTowards(currRotaion.y, 0.f, 150.f * Time::deltaTime());
  AlliesController* allies = alliesController.get();
  if (!allies) return;
  const Quaternion turned = Euler(currRotaion);
  for (Member& member : Members(*allies))
    if (GameObject* o = member.object.get()) {
      const Quaternion now = o->transform().localRotation();
      if (!SameBits(turned, now)) o->transform().SetLocalEulerAngles(currRotaion);
    }
}

void AlliesMovement::StartBoosting() {
  if (!alliesController) alliesController = GetComponent<AlliesController>();
  if (GameObject* fx = speedWarpFX.get()) fx->SetActive(true);
  StartCoroutine(DisableSpeedFX());
  // Covers the members present now; those who join later get the flag from UpdateCrowdMembers,
  // which asks Boosting().
  if (AlliesController* allies = alliesController.get()) allies->UpdateCrowdImmortalityStatus(true);
  boostingTime = 0;
  boosting = true;
  // Affects only the sideways cap; the forward speed follows the boosting flag in MoveVertically.
  kSpeedCurr = kModeSpeed;
}

void AlliesMovement::StopBoosting() {
  // A routine still waiting would otherwise switch off the effect of a boost started after this
  // one.
  StopAllCoroutines();  // only the effect routines run here
  if (GameObject* fx = speedWarpFX.get()) fx->SetActive(false);
  boosting = false;
  boostingTime = 0;
  kSpeedCurr = 1;
}

// Runs on its own wait, apart from boostingTime, which grows only in frames where Update reaches
// the boost branch.
Routine AlliesMovement::DisableSpeedFX() {
  co_await Wait(U::BOOSTING_DURATION);
  if (GameObject* fx = speedWarpFX.get()) fx->SetActive(false);
}

}  // namespace ml
