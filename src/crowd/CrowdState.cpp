/*
 * Reports the crowd's state as JSON text, reading it afresh from the AlliesController that
 * GameMaster holds. Both field functions return an empty list when there is no controller, and the
 * run fields also need an AlliesMovement on the same object.
 */
#include "crowd/CrowdState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "crowd/AlliesController.h"
#include "crowd/AlliesMovement.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"
#include "game/GameMaster.h"

namespace ml {

namespace {

std::string Num(float v) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // Takes the fewest digits that read back as the same float: 0.1f stops at 6 with "0.1", while
  // 16777216 needs 8. Nine digits are enough for any float.
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
    if (static_cast<float>(std::strtod(buf, nullptr)) == v) break;
  }
  return buf;
}

AlliesController* Crowd() {
  return GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
}

}  // namespace

StateFields CrowdMemberFields() {
  AlliesController* allies = Crowd();
  if (!allies) return {};
  std::string inv = "[", jump = "[", anim = "[";
  bool first = true;
  for (const Ref<GameObject>& m : allies->AlliesCrowd()) {
    // A member whose object is gone still gets an entry (false, false, "None"), so the three
    // arrays keep matching indexes.
    GameObject* o = m.get();
    const AllyStatus* s = o ? o->GetComponent<AllyStatus>() : nullptr;
    const CharacterAnimator* a = o ? o->GetComponent<CharacterAnimator>() : nullptr;
    const char* sep = first ? "" : ",";
    first = false;
    inv += std::string(sep) + (s && s->Invulnerable() ? "true" : "false");
    jump += std::string(sep) + (s && s->Jumping() ? "true" : "false");
    anim += std::string(sep) + "\"" +
            std::string(AnimationStateName(a ? a->CurrentState() : AnimationStates::None)) + "\"";
  }
  return {{"invulnerable", inv + "]"}, {"jumping", jump + "]"}, {"anim", anim + "]"}};
}

StateFields CrowdRunFields() {
  AlliesController* allies = Crowd();
  const AlliesMovement* mv = allies ? allies->GetComponent<AlliesMovement>() : nullptr;
  if (!mv) return {};
  return {{"boosting", mv->Boosting() ? "true" : "false"}, {"yaw", Num(mv->currRotaion.y)}};
}

}  // namespace ml
