/*
 * Rebuilds the list of crowd members from the children of the crowd object and derives from it the
 * outermost members and the one nearest their middle. The steps build on each other: members
 * first, then anchors, then commander, since each reads what the one before stored. Growth, death
 * and reset run different parts of that chain, and a death that empties the list reports the game
 * over. Each rebuild raises crowdVersion, by which AlliesMovement notices that its own cached
 * member list is stale.
 */
#include "crowd/AlliesController.h"

#include <algorithm>

#include "crowd/AlliesMovement.h"
#include "crowd/AllyStatus.h"
#include "game/GameMaster.h"
#include "platform/animation.h"

namespace ml {

void AlliesController::Reset() {
  Transform& self = transform();
  GameMaster* gm = gameMaster.get();
  // Moving each child out first takes it out of the crowd now; destruction waits for the frame end.
  for (int i = self.childCount() - 1; i >= 0; --i) {
    // Counting down keeps the indices still to be visited valid, because SetParent takes each
    // child out of the list being walked.
    GameObject& child = self.GetChild(i).gameObject();
    child.transform().SetParent(gm ? &gm->transform() : nullptr, true);
    scene().Destroy(child);
  }
  alliesCrowd.clear();
  ++crowdVersion;
  // A boost still on (the crowd died or reached the castle boosted) ends with the run.
  if (AlliesMovement* movement = GetComponent<AlliesMovement>()) movement->StopBoosting();
  if (GameObject* prefab = heroPrefab.get()) {
    GameObject& hero = scene().Instantiate(*prefab, Vec3::zero, kIdentity, &self);
    alliesCrowd.emplace_back(hero);
  }
  UpdateCrowdAnchors();
  UpdateCrowdCommander();
  if (gm) gm->OnAlliesDataUpdated();
}

void AlliesController::UpdateAllCrowdData() {
  UpdateCrowdMembers();
  UpdateCrowdAnchors();
  UpdateCrowdCommander();
  if (GameMaster* gm = gameMaster.get()) gm->OnAlliesDataUpdated();
}

// Joining removes nobody, so centerChar still refers to a member; only the outline may have
// changed.
void AlliesController::OnCrowdGrowth() {
  UpdateCrowdMembers();
  UpdateCrowdAnchors();
}

void AlliesController::UpdateCrowdMembers() {
  const AlliesMovement* movement = GetComponent<AlliesMovement>();
  const bool boosting = movement && movement->Boosting();
  alliesCrowd.clear();
  ++crowdVersion;
  for (GameObject* child : transform().children()) {
    alliesCrowd.emplace_back(*child);
    // A member is never far from the camera: its animator need not ask whether it is in view.
    if (Transform* model =
            child->transform().childCount() ? &child->transform().GetChild(0) : nullptr)
      if (auto* animator = model->gameObject().GetComponent<Animator>())
        animator->cullingMode = AnimatorCullingMode::AlwaysAnimate;
    std::vector<MeshRenderer*> meshes;
    child->GetComponentsInChildren(meshes, true);
    // Colours are compared rather than material pointers, so a member that already looks right
    // keeps its material. Only the first renderer found is changed.
    if (!meshes.empty() && allyMaterial && meshes.front()->material &&
        !(meshes.front()->material->color == allyMaterial->color))
      meshes.front()->material = allyMaterial;
    // A member that joins during a boost missed the call StartBoosting made, so it gets its
    // protection here. Outside a boost the flag is left as it is, which keeps a jumper protected
    // through a rebuild.
    if (boosting)
      if (auto* status = child->GetComponent<AllyStatus>()) status->SetInvulnerable(true);
  }
}

void AlliesController::UpdateCrowdAnchors() {
  if (alliesCrowd.empty()) return;
  GameObject* left = alliesCrowd[0].get();
  GameObject* right = left;
  GameObject* top = left;
  GameObject* bottom = left;
  for (size_t i = 1; i < alliesCrowd.size(); ++i) {
    GameObject* m = alliesCrowd[i].get();
    if (!m) continue;
    const Vector3 p = m->transform().position();
    if (p.x < left->transform().position().x) left = m;
    if (p.x > right->transform().position().x) right = m;
    if (p.z > top->transform().position().z) top = m;
    if (p.z < bottom->transform().position().z) bottom = m;
  }
  leftChar = Ref<GameObject>(left);
  rightChar = Ref<GameObject>(right);
  topChar = Ref<GameObject>(top);
  // A lone member leaves the old value in place; UpdateCrowdCommander returns before reading it in
  // that case.
  if (alliesCrowd.size() > 1) bottomAnchor = bottom->transform().position();
}

void AlliesController::UpdateCrowdCommander() {
  if (alliesCrowd.empty()) return;
  if (alliesCrowd.size() == 1) {
    centerChar = alliesCrowd[0];
    return;
  }
  GameObject* left = leftChar.get();
  GameObject* right = rightChar.get();
  GameObject* top = topChar.get();
  if (!left || !right || !top) return;
  const Vector3 l = left->transform().position();
  const Vector3 r = right->transform().position();
  const Vector3 t = top->transform().position();
  // The middle of the bounding box, not the average of the members: x from -2 to 4 and z from 10
  // to 16 give (1, 13), however the members are spread. On equal distances the strict comparison
  // below keeps the earlier member.
  const Vector3 mid{l.x + (r.x - l.x) / 2.f, l.y, bottomAnchor.z + (t.z - bottomAnchor.z) / 2.f};
  GameObject* best = alliesCrowd[0].get();
  float bestD = best ? Distance(best->transform().position(), mid) : 1e30f;
  for (size_t i = 1; i < alliesCrowd.size(); ++i) {
    GameObject* m = alliesCrowd[i].get();
    if (!m) continue;
    const float d = Distance(m->transform().position(), mid);
    if (d < bestD) {
      best = m;
      bestD = d;
    }
  }
  centerChar = Ref<GameObject>(best);
}

void AlliesController::KillAnAlly(GameObject& deadAlly) {
  GameObject* container = deadCharsContainer.get();
  // Has to come before the rebuild, which reads the children and would otherwise list the dead
  // member again.
  deadAlly.transform().SetParent(container ? &container->transform() : nullptr, true);
  UpdateCrowdMembers();
  GameMaster* gm = gameMaster.get();
  if (alliesCrowd.empty()) {
    if (gm) gm->OnGameOver();
  } else {
    UpdateCrowdAnchors();
    const bool commanderStays =
        std::find(alliesCrowd.begin(), alliesCrowd.end(), centerChar) != alliesCrowd.end();
    if (!commanderStays) UpdateCrowdCommander();
  }
  if (gm) gm->OnAlliesDataUpdated();
}

void AlliesController::UpdateCrowdImmortalityStatus(bool invulnerable) {
  for (auto& m : alliesCrowd)
    if (GameObject* o = m.get())
      if (auto* status = o->GetComponent<AllyStatus>()) status->SetInvulnerable(invulnerable);
}

}  // namespace ml
