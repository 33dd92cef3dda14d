/*
 * Runs the closing scene of a chest level, from the crowd crossing a line to the win panel. The
 * trigger switches off its box and hands over to EndgameController; DeployAlly copies the crowd
 * list, sends the members to their row places and starts ChestSequence. That coroutine moves on by
 * timed waits, makes the chest burst, starts MoneyCount beside itself and ends by opening the
 * panel. The steps share alliesCrowd, so it has to be filled before the sequence starts. Its
 * members are looked up through their Ref again after a wait, because they may be gone by then.
 */
#include "bonus/FinalBonusCtr.h"

#include <cmath>

#include "battle/EndgameController.h"
#include "battle/EndgameDetector.h"
#include "battle/PoolingBullet.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "economy/PlayerStats.h"
#include "game/AudioManager.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "services/GameHelper.h"

namespace ml {

namespace U = Utilities;

FinalBonusCtr* FinalBonusCtr::Instance = nullptr;

namespace {

CharacterAnimator* AnimatorOf(GameObject& member) {
  return member.GetComponent<CharacterAnimator>();
}

}  // namespace

std::vector<Vector3> FinalBonusCtr::GenAllyPositions(const Vector3& anchor, int count,
                                                     float rowSize) {
  std::vector<Vector3> out;
  // A row too narrow for even its centre would never take anyone.
  if (count <= 0 || std::fabs(anchor.x) > rowSize) {
    // Falls back to single file behind the anchor, 1.5 apart; with a count of zero or less the
    // loop adds nothing.
    for (int i = 0; i < count; ++i) out.push_back({anchor.x, 0, anchor.z - 1.5f * i});
    return out;
  }
  int r = 0, step = 0;
  while (static_cast<int>(out.size()) < count) {
    // Steps 0, 1, 2, 3, 4 give k = 0, -1, 1, -2, 2. With the anchor at x = 0 and rowSize 8, step
    // 10 still fits at 7.5 and step 11 lands on -9, so a row takes 11 members.
    const int k = step == 0 ? 0 : (step % 2 == 1 ? -(step + 1) / 2 : step / 2);
    ++step;
    const float x = anchor.x + 1.5f * static_cast<float>(k);
    // The first place past the limit on either side closes the row. The loop still ends, because
    // the check above made sure that the centre place of a row fits.
    if (std::fabs(x) > rowSize) {
      ++r;
      step = 0;
      continue;
    }
    out.push_back({x, 0, anchor.z - 1.5f * static_cast<float>(r)});
  }
  return out;
}

float FinalBonusCtr::MoveTime(const Vector3& from, const Vector3& to) {
  return Distance(from, to) / U::CROWDS_STANDARD_MOVING_SPEED - 0.2f;
}

void FinalBonusCtr::Awake() {
  Instance = this;
}

void FinalBonusCtr::OnDestroy() {
  // A newer instance may have taken over in Awake, and destroying the older one must not clear it.
  if (Instance == this) Instance = nullptr;
}

// alliesCrowd is not remapped, since DeployAlly fills it afresh.
void FinalBonusCtr::OnCloned(const CloneMap& map) {
  map.Remap(chest);
  map.Remap(deployingAnchorAlly);
  map.Remap(chestAnchor);
}

void FinalBonusCtr::DeployAlly() {
  if (deployed_) return;
  // Set before any work, so a second call cannot restart the moves or start a second chest
  // sequence.
  deployed_ = true;
  alliesCrowd.clear();
  AlliesController* crowd =
      GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
  if (crowd)
    for (const Ref<GameObject>& m : crowd->AlliesCrowd()) alliesCrowd.push_back(m);
  const Vector3 anchor =
      deployingAnchorAlly ? deployingAnchorAlly->transform().position() : transform().position();
  deployingPositionsAlly =
      GenAllyPositions(anchor, static_cast<int>(alliesCrowd.size()), rowSizeAlly);
  const Vector3 chestAt = chest ? chest->transform().position() : anchor + Vector3{0, 0, 8};
  for (size_t i = 0; i < deployingPositionsAlly.size() && i < alliesCrowd.size(); ++i) {
    GameObject* m = alliesCrowd[i].get();
    if (!m) continue;
    const Vector3 to = deployingPositionsAlly[i];
    // The way to the chest from the member's place in the row, level: it arrives aiming there,
    // so its first shots already hit.
    const Vector3 aim{chestAt.x - to.x, 0, chestAt.z - to.z};
    // A member whose place is right at the chest has no direction to face, and LookAt would get a
    // zero vector.
    const bool turns = glm::length(aim) > 1e-4f;
    const float t = MoveTime(m->transform().position(), to);
    // A member closer than 0.2 seconds of travel has no time left for a tween and is placed at
    // once.
    if (t <= 0) {
      m->transform().SetPosition(to);
      if (turns) m->transform().LookAt(to + aim);
      continue;
    }
    // The tween callback runs later, so it holds a Ref and checks it instead of keeping the raw
    // pointer.
    const Ref<GameObject> self = m;
    Tweens::Move(*m, to, t).OnStart([self, aim, turns] {
      if (GameObject* o = self.get(); o && turns)
        o->transform().LookAt(o->transform().position() + aim);
    });
  }
  if (GameMaster* gm = GameMaster::Instance)
    if (CameraController* cam = gm->cameraController.get()) cam->ShottingGateScene();
  if (EndgameController* eg = EndgameController::Instance)
    eg->SetCurrentState(EndgameStates::Fighting);
  // Started last, when the crowd list is complete and the moves are under way.
  StartCoroutine(ChestSequence());
}

// Timeline from DeployAlly: shooting at 2 s, the burst and the coins at 4 s, the dance at 6 s, the
// win panel at 9 s. The waits are fixed and do not check whether the walking tweens have finished.
Routine FinalBonusCtr::ChestSequence() {
  co_await Wait(2.f);
  if (AudioManager* a = AudioManager::Instance) a->Stop("Running");
  const Vector3 chestAt = chest ? chest->transform().position() : transform().position();
  for (const Ref<GameObject>& r : alliesCrowd)
    if (GameObject* m = r.get()) {
      Tweens::LookAt(*m, chestAt, 0.2f, AxisConstraint::Y);
      if (CharacterAnimator* a = AnimatorOf(*m)) a->OnShoot1Trigger(false);
    }
  co_await Wait(2.f);
  if (GameObject* c = chest.get())
    if (auto* cc = c->GetComponent<ChestBonusController>()) cc->ChestDestroy();
  GameHelper::VibrateIfAny(Type_vibreate::Vib_Max);  // the strongest pulse the game has
  PlayOneShot("Explosion1", 1.f);
  PlayOneShot("CoinDrop", 0.5f);
  // Not awaited, so the coins count up while the crowd turns round and the camera changes.
  StartCoroutine(MoneyCount());
  for (const Ref<GameObject>& r : alliesCrowd)
    if (GameObject* m = r.get()) {
      if (CharacterAnimator* a = AnimatorOf(*m)) a->OnIdleTrigger(false);
      Tweens::Rotate(*m, {0, 180, 0}, U::ENDGAME_AIMING_TIME);
    }
  CameraController* cam =
      GameMaster::Instance ? GameMaster::Instance->cameraController.get() : nullptr;
  if (cam) cam->RecordWinningScene();
  co_await Wait(2.f);
  PlayOneShot("WinningBonus", 1.f);
  for (const Ref<GameObject>& r : alliesCrowd)
    if (GameObject* m = r.get())
      if (CharacterAnimator* a = AnimatorOf(*m)) a->OnDanceTrigger(true);
  if (LevelController* level = LevelController::Instance) level->FinishBonus();
  co_await Wait(3.f);
  if (UIController* ui = UIController::Instance) ui->OpenEndGamePanel(true, true);
}

// Adds 5 coins a frame until 300 are reached, which takes 60 frames, about one second at 60 frames
// per second. coinsPaid advances even without PlayerStats, so the loop ends either way.
Routine FinalBonusCtr::MoneyCount() {
  coinsPaid = 0;
  while (coinsPaid < kCoinTotal) {
    coinsPaid += kCoinsPerFrame;
    if (PlayerStats* stats = PlayerStats::Instance) stats->AddCoins(kCoinsPerFrame);
    co_await NextFrame();
  }
}

// ---- chest

void ChestBonusController::Start() {
  // Kept so that ChestDestroy can leave the chest's own body out of the blast.
  rigidBody = GetComponent<Rigidbody>();
  if (GameObject* e = explosion.get()) e->SetActive(false);
}

void ChestBonusController::OnCloned(const CloneMap& map) {
  for (Ref<GameObject>* r : {&explosion, &chestExplosion, &walls}) map.Remap(*r);
  for (Ref<GameObject>& c : coins) map.Remap(c);
}

void ChestBonusController::OnTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  // The spark comes first because it takes its position from the object that is released below.
  if (GameObject* spark = impact.get()) {
    GameObject& fx = scene().Instantiate(*spark, o.transform().position(), kIdentity, &transform());
    scene().Destroy(fx, 3.f);
  }
  // Pooled bullets go back to their pool rather than being lost to it.
  static const int allyBullet = LayerMask::NameToLayer("AllyBullet");
  if (PoolingBullet* pool = PoolingBullet::Instance; pool && o.layer() == allyBullet)
    pool->deSpawnEnemy(o);
  else
    scene().Destroy(o);
}

void ChestBonusController::ChestDestroy() {
  const Vector3 at = transform().position();
  if (GameObject* e = chestExplosion.get()) e->SetActive(true);
  // Brings the physics side up to date with the pieces just activated before the overlap query
  // looks for them.
  Physics::SyncTransforms();
  const std::vector<Collider*> hit = Physics::OverlapSphere(at, 4.f);
  std::vector<Ref<Rigidbody>> bodies;
  for (Collider* c : hit)
    if (Rigidbody* rb = c->attachedRigidbody()) bodies.emplace_back(rb);
  // Shown after the query, so coins that were hidden until now are not among the bodies pushed
  // below.
  for (const Ref<GameObject>& c : coins)
    if (GameObject* o = c.get()) o->SetActive(true);
  for (const Ref<Rigidbody>& r : bodies)
    if (Rigidbody* rb = r.get(); rb && rb != rigidBody.get()) {
      // A kinematic body ignores forces, so this has to come before the push.
      rb->isKinematic = false;
      rb->useGravity = true;
      // The centre lies 1 below the chest to throw pieces upwards. A point within 4 of the chest
      // is at most 5 from that centre, so the radius of 5 covers the whole query sphere.
      rb->AddExplosionForce(1200.f, at - Vector3{0, 1, 0}, 5.f, 20.f, ForceMode::Force);
    }
  if (GameObject* e = explosion.get()) e->SetActive(true);
  gameObject().SetActive(false);
}

// ---- trigger line

void BonusFinalTrigger::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  if (CanFire()) Fire();
}

bool BonusFinalTrigger::CanFire() const {
  const EndgameController* eg = EndgameController::Instance;
  return GameMaster::gameStates == GameStates::INGAME && eg &&
         eg->CurrentState() == EndgameStates::Ready4Play;
}

void BonusFinalTrigger::Fire() {
  auto* box = GetComponent<BoxCollider>();
  // The enabled state of the box is the memory that the line has fired. OnTriggerEnter and Update
  // both end here, so whichever comes second does nothing.
  if (box && !box->enabled()) return;
  if (box) box->SetEnabled(false);
  if (EndgameController* eg = EndgameController::Instance) eg->OnPreBattle();
}

void BonusFinalTrigger::Update() {
  const auto* box = GetComponent<BoxCollider>();
  if (!box || !box->enabled() || !CanFire()) return;
  if (CrowdPassed(*box)) Fire();
}

}  // namespace ml
