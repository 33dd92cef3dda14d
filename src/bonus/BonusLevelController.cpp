/*
 * Runs the bonus level from Update, which compares counts and lists fed by the spawn button, the
 * wave timer and the fighters' death reports. The first successful SpawnAlly starts SpawnEnemy,
 * which then rearms itself through NextWave until turnCount is 0. OnAllyDied and OnEnemyDied keep
 * the books, and Update picks a win or a loss from them and starts EndGame. Tween callbacks hold
 * their objects by Ref, because a fighter or the level itself may be gone when they run.
 */
#include "bonus/BonusLevelController.h"

#include <algorithm>

#include "bonus/EnemyController.h"
#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AlliesGatherer.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/HeroEquipment.h"
#include "crowd/NeutralController.h"
#include "game/AudioManager.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace ml {

namespace U = Utilities;

BonusLevelController* BonusLevelController::Instance = nullptr;

namespace {

AlliesController* Crowd() {
  return GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
}

UIController* UI() {
  return UIController::Instance;
}

template <class T>
void Erase(std::vector<T>& list, const T& item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A lost marker reads as 0, the same as one placed at the centre.
float LocalX(const Ref<GameObject>& marker) {
  GameObject* m = marker.get();
  return m ? m->transform().localPosition().x : 0.f;
}

}  // namespace

// Of the rolls 0..99, 33 give the square (0..32), 35 the U (33 and 66..99) and 32 the A (34..65).
int BonusLevelController::FormationOf(int roll) {
  if (roll <= 32) return 0;
  if (roll == 33 || roll > 65) return 1;
  return 2;
}

std::vector<std::pair<int, int>> BonusLevelController::FormationCells(int formation) {
  // The square and the A have 8 cells, the U has 9 (3 + 3 + 3), so the size of the level's enemy
  // force depends on the rolls.
  std::vector<std::pair<int, int>> cells;
  switch (formation) {
    case 0:  // square: four columns, two deep
      for (int c = 0; c <= 3; ++c)
        for (int d = 0; d <= 1; ++d) cells.emplace_back(c, d);
      break;
    case 1:  // U: full sides, a back row between them
      for (int d = 0; d <= 2; ++d) cells.emplace_back(0, d);
      for (int c = 1; c <= 3; ++c) cells.emplace_back(c, 2);
      for (int d = 0; d <= 2; ++d) cells.emplace_back(4, d);
      break;
    default:  // A: the tip nearest the soldiers
      cells = {{0, 2}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 1}, {3, 2}, {4, 2}};
      break;
  }
  return cells;
}

void BonusLevelController::Awake() {
  Instance = this;
  NeutralController::bonusBehaviour = &BonusSoldier::Step;
}

// Soldiers are parented to the crowd, not to this object, so they would not go away with it. The
// hero is spared because he came from the crowd and was not spawned here.
void BonusLevelController::OnDestroy() {
  for (auto* list : {&listAllies, &listEnemies, &listAllEnemies})
    for (const Ref<GameObject>& r : *list)
      if (GameObject* o = r.get(); o && o != hero.get()) scene().Destroy(*o);
  if (Instance == this) Instance = nullptr;
}

// enemyPrefab and allyPrefab are left out: they are templates to instantiate from, not parts of
// the cloned module.
void BonusLevelController::OnCloned(const CloneMap& map) {
  for (Ref<GameObject>* r :
       {&allySpawner, &attackZone, &enemySpawner, &barrier, &gate, &explosion, &castle})
    map.Remap(*r);
  for (Ref<GameObject>& r : allyPosition) map.Remap(r);
}

// A fill of 1 marks a blocked button and 0 a ready one; the image must be on the button's second
// child.
void BonusLevelController::SetButtonFill(float fill) {
  UIController* ui = UI();
  GameObject* button = ui ? ui->btnSpawnAlly.get() : nullptr;
  if (!button || button->transform().childCount() < 2) return;
  if (auto* img = button->transform().GetChild(1).gameObject().GetComponent<Image>())
    img->fillAmount = fill;
}

void BonusLevelController::ShowHint(bool shown) {
  if (UIController* ui = UI()) SetShown(ui->tutorialBonusLevel, shown);
}

void BonusLevelController::Start() {
  canSpawn = true;
  turnCount = kWaves;
  enemyDeathCount = 0;
  if (Transform* parent = transform().parent(); parent && parent->childCount() > 0)
    parent->GetChild(0).gameObject().SetActive(false);

  if (UIController* ui = UI()) {
    UIController::SetPressAction(ui->btnSpawnAlly.get(), *this, [this] { SpawnAlly(); });
    if (GameObject* label = ui->levelDisplay.get())
      if (auto* text = label->GetComponent<Text>())
        text->text =
            MutilLanguage::getStringWithKey("_bonuslevel", StateCapText::AllCap, "Bonus Level");
    SetShown(ui->processLevelBar, false);
  }

  if (AlliesController* crowd = Crowd()) {
    // The crowd's member list is searched first and its plain children second, so a hero who is
    // not listed as a member is still found.
    for (const Ref<GameObject>& m : crowd->AlliesCrowd())
      if (GameObject* o = m.get(); o && o->GetComponent<HeroEquipment>()) hero = m;
    if (!hero)
      for (GameObject* child : crowd->transform().children())
        if (child->GetComponent<HeroEquipment>()) hero = child;
  }
  if (GameObject* h = hero.get()) {
    h->transform().SetPosition(h->transform().position() + Vector3{0, 0, 4.5f});
    listAllies.push_back(hero);
    if (AlliesController* crowd = Crowd()) crowd->UpdateCrowdMembers();
  } else {
    Debug::LogError("BonusLevelController: no hero in the crowd");
  }

  currentEnemy = 0;
  posXally = posYally = 0;
  timeNextTutorial = 0;
  // The cast drops the fraction: a marker at local x 5.5 starts the row counter at 5.
  row = allyPosition.empty() ? 0 : static_cast<int>(LocalX(allyPosition[0]));
  isStart = false;
  if (allyPosition.size() < 2)
    Debug::LogError("BonusLevelController: needs two firing position markers, has ",
                    allyPosition.size());

  // A stored value of 0 or 1 shows the hint and is raised by one; from 2 on the level starts
  // without it.
  const int shown = PlayerPrefsUtil::FirstPlayBonusLevel;
  if (shown <= 1) {
    PlayerPrefsUtil::FirstPlayBonusLevel = shown + 1;
    ShowHint(true);
  }
}

// Any tap hides the hint and restarts its timer, even one that is refused below.
void BonusLevelController::SpawnAlly() {
  ShowHint(false);
  timeNextTutorial = 0;
  if (!canSpawn || GameMaster::gameStates == GameStates::ENDGAME) return;
  // Lowered before the checks, so each early return below has to raise it again, or the button
  // stays dead. After a successful spawn, Cooldown raises it.
  canSpawn = false;
  if (allyCount >= kMaxAllies) {
    canSpawn = true;
    SetButtonFill(1);
    return;
  }
  GameObject* prefab = allyPrefab.get();
  GameObject* marker0 = allyPosition.size() > 0 ? allyPosition[0].get() : nullptr;
  if (!prefab || !marker0 || allyPosition.size() < 2) {
    Debug::LogError("BonusLevelController: no soldier template or firing positions");
    canSpawn = true;
    return;
  }
  PlayOneShot(Random::Range(0, 2) == 0 ? "SoliderGoGo1" : "SoliderGoGo2", 0.5f);

  // Starts a new row once the counter has passed the limit marker. With markers at local x 6 and
  // -3, soldiers are placed at counts 6, 4, 2, 0 and -2; the count is then -4, so the sixth goes
  // back to the first column, 1.5 further back.
  if (LocalX(allyPosition[1]) > static_cast<float>(row)) {
    row = static_cast<int>(LocalX(allyPosition[0]));
    posXally = 0;
    posYally -= 1.5f;
  }
  // The first soldier sets off the waves. Update also tests isStart, so waiting before the first
  // tap cannot lose the level.
  if (!isStart) {
    isStart = true;
    SpawnEnemy();
  }

  const Vector3 from = allySpawner ? allySpawner->transform().position() : transform().position();
  AlliesController* crowd = Crowd();
  GameObject& soldier =
      scene().Instantiate(*prefab, from, kIdentity, crowd ? &crowd->transform() : nullptr);
  ++allyCount;
  // A soldier joins as a rescued neutral does: an ally body, no rescue trigger of its own.
  if (Transform* body = soldier.transform().Find("Collider"))
    body->gameObject().SetLayer(LayerMask::NameToLayer(U::ALLY_CHARACTER_LAYER));
  if (auto* gatherer = soldier.GetComponentInChildren<AlliesGatherer>())
    gatherer->gameObject().SetActive(false);
  if (crowd) crowd->UpdateCrowdMembers();
  listAllies.emplace_back(soldier);
  NeutralController* neutral = soldier.GetComponentInChildren<NeutralController>();
  if (neutral) {
    neutral->SetColorAllyMaterial();
    if (Animator* a = neutral->anim.get()) a->Play(U::RUN_ANIMATION_NAME);
    neutral->isMoving = true;
  }

  const Vector3 m0 = marker0->transform().position();
  Vector3 target{m0.x + posXally, 0, m0.z + posYally};
  // A position freed by a death is reused first, oldest first. The grid cursor (posXally and row)
  // moves only when a new cell is taken, so refilling gaps leaves no holes in the rows.
  if (posAllies.empty()) {
    posXally += 2;
    row -= 2;
  } else {
    target = posAllies.front();
    posAllies.erase(posAllies.begin());
  }
  const Ref<GameObject> self = soldier;
  const Ref<NeutralController> fighter = neutral;
  // The walk takes three seconds whatever the distance, and isMoving stays set until it ends.
  Tweens::Move(soldier, target, 3.f)
      .OnStart([self, target] {
        if (GameObject* s = self.get()) {
          // The aim point is raised to the soldier's own height so that he turns without tilting.
          // A target at his own spot gives no direction, hence the distance check.
          Vector3 p = target;
          p.y = s->transform().position().y;
          if (Distance(p, s->transform().position()) > 1e-4f) s->transform().LookAt(p);
        }
      })
      .OnComplete([fighter] {
        if (NeutralController* n = fighter.get()) n->isMoving = false;
      });

  SetButtonFill(1);
  StartCoroutine(Cooldown());
}

Routine BonusLevelController::Cooldown() {
  // Counts down from 2 s after first waiting a frame: with 0.5 s left the fill is 0.25.
  float remaining = kCooldown;
  while (true) {
    co_await NextFrame();
    remaining -= Time::deltaTime();
    if (remaining <= 0) break;
    SetButtonFill(remaining / kCooldown);
  }
  SetButtonFill(0);
  canSpawn = true;
}

// Called once more after the fifth wave: turnCount is then 0, so it records the final number of
// enemies and the chain of timers ends.
void BonusLevelController::SpawnEnemy() {
  if (turnCount == 0 || GameMaster::gameStates == GameStates::ENDGAME) {
    enemyCount = currentEnemy;
    return;
  }
  SpawnFormation(FormationOf(Random::Range(0, 100)));
  --turnCount;
  // The next wave comes 7 to 10 seconds later, whether or not this one has been beaten.
  StartCoroutine(NextWave(Random::Range(7.f, 10.f)));
}

Routine BonusLevelController::NextWave(float delay) {
  co_await Wait(delay);
  SpawnEnemy();
}

void BonusLevelController::SpawnFormation(int formation) {
  GameObject* prefab = enemyPrefab.get();
  if (!prefab || !enemySpawner || !attackZone) {
    Debug::LogError("BonusLevelController: no enemy template, spawner or attack zone");
    return;
  }
  // The upper bound is exclusive, so the base column is -6 to 2. With offsets up to 4, enemies
  // stay within x -6 to 6.
  const int a = Random::Range(-6, 3);
  const float spawnZ = enemySpawner->transform().position().z;
  const float lineZ = attackZone->transform().position().z;
  for (const auto& [column, depth] : FormationCells(formation)) {
    const Vector3 at{static_cast<float>(a + column), 0, spawnZ + static_cast<float>(depth)};
    GameObject& enemy = scene().Instantiate(*prefab, at, Euler({0, -180, 0}), transform().parent());
    ++currentEnemy;
    listAllEnemies.emplace_back(enemy);
    EnemyController* ec = enemy.GetComponentInChildren<EnemyController>();
    if (ec) {
      ec->SetColorEnemyMaterial();
      if (Animator* an = ec->anim.get()) an->Play(U::RUN_ANIMATION_NAME);
    }
    const Ref<EnemyController> fighter = ec;
    const Ref<BonusLevelController> self(this);
    const Ref<GameObject> walker = enemy;
    // Stalled reads this list: while a living enemy is on its way, the fight is not given up as
    // lost.
    marching_.push_back(walker);
    // The depth is added to both the start and the goal, so the formation keeps its shape over the
    // 15-second march.
    Tweens::MoveZ(enemy, lineZ + static_cast<float>(depth), 15.f)
        .OnComplete([fighter] {
          if (EnemyController* e = fighter.get()) e->Attack();
        })
        .OnKill([self, walker] {
          if (BonusLevelController* b = self.get()) Erase(b->marching_, walker);
        });
  }
}

void BonusLevelController::Update() {
  // The wave level starts without a tap on the start panel: it goes as a tap would take it.
  if (!ended_ && GameMaster::gameStates == GameStates::INGAME)
    if (UIController* ui = UI()) SetShown(ui->panelStart, false);

  // Soldiers that were destroyed from outside leave the lists.
  const auto prune = [](std::vector<Ref<GameObject>>& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const Ref<GameObject>& r) { return !r; }),
        list.end());
  };
  prune(listAllies);
  prune(listEnemies);
  prune(listAllEnemies);

  // Clears a button that was filled at the limit, once a death brings allyCount down to 13.
  if (allyCount <= kMaxAllies - 1) SetButtonFill(0);
  const bool ended = GameMaster::gameStates == GameStates::ENDGAME;
  // The win is tested before the loss: when the last enemy is shot, Stalled can be true as well,
  // and the order decides for the win.
  if (!ended_ && enemyDeathCount == enemyCount && turnCount == 0 && !ended) {
    ended_ = true;
    GameMaster::gameStates = GameStates::ENDGAME;
    StartCoroutine(EndGame(true));
  } else if (!ended_ && (listAllies.empty() || Stalled()) && isStart && !ended) {
    Lose();
  }
  if (turnCount == 0) enemyCount = currentEnemy;
  timeNextTutorial += Time::deltaTime();
  if (timeNextTutorial >= 4.f && allyCount <= kMaxAllies - 1 &&
      GameMaster::gameStates != GameStates::ENDGAME) {
    // Held at 4, so the hint is asked for again each frame until a tap sets the timer to 0.
    timeNextTutorial = 4.f;
    ShowHint(true);
  }
}

bool BonusLevelController::Stalled() const {
  if (turnCount > 0 || !listEnemies.empty()) return false;
  // Update does not prune marching_, so handles of destroyed enemies may remain here; just the
  // living ones count.
  for (const Ref<GameObject>& e : marching_)
    if (e) return false;
  return true;
}

void BonusLevelController::Lose() {
  // Both flags are set before the coroutine starts, so Update cannot choose a second ending while
  // it waits.
  ended_ = true;
  GameMaster::gameStates = GameStates::ENDGAME;
  SetButtonFill(1);
  ShowHint(false);
  if (GameObject* zone = attackZone.get()) zone->SetActive(false);
  StartCoroutine(EndGame(false));
}

void BonusLevelController::OnAllyDied(GameObject& soldier) {
  const Ref<GameObject> ref = soldier;
  const bool isHero = ref == hero;
  Erase(listAllies, ref);
  // The position must be read before the body is moved and destroyed.
  posAllies.push_back(soldier.transform().position());
  // The hero is not one of the spawned soldiers: its death leaves the count of soldiers alone.
  if (!isHero) allyCount = std::max(0, allyCount - 1);
  AlliesController* crowd = Crowd();
  GameObject* dead = crowd ? crowd->deadCharsContainer.get() : nullptr;
  // The body leaves the crowd's transform, keeping its world position, before the crowd is
  // refreshed.
  soldier.transform().SetParent(dead ? &dead->transform() : nullptr, true);
  if (crowd) crowd->UpdateCrowdMembers();
  scene().Destroy(soldier);
}

void BonusLevelController::OnEnemyDied(GameObject& enemy, bool counted) {
  const Ref<GameObject> ref = enemy;
  Erase(listEnemies, ref);
  Erase(listAllEnemies, ref);
  // An uncounted enemy leaves the lists but never reaches enemyDeathCount. With 40 enemies sent
  // and one lost this way, the deaths stop at 39 and cannot match enemyCount, so Stalled has to
  // end the level as a loss.
  if (!counted) return;
  ++enemyDeathCount;
  scene().Destroy(enemy);
}

void BonusLevelController::ShakeCastle() {
  GameObject* c = castle.get();
  if (!c) return;
  const Ref<GameObject> self = *c;
  Tweens::ShakeRotation(*c, 0.3f, {0, -1, 0}, 100, 90, true).OnComplete([self] {
    // Sets the resting angle outright, so overlapping shakes cannot leave the castle turned.
    if (GameObject* o = self.get()) o->transform().SetEulerAngles({0, 180, 0});
  });
}

void BonusLevelController::HideSpawnButton() {
  if (UIController* ui = UI()) SetShown(ui->btnSpawnAlly, false);
}

// Update goes on pruning the lists during the waits, so no loop over them may contain a co_await.
// The win panel opens after 8 seconds (1.5 + 1.5 + 5), the loss panel after 7 (1 + 1 + 5).
Routine BonusLevelController::EndGame(bool isWin) {
  if (LevelController* level = LevelController::Instance) level->FinishBonus();
  ShowHint(false);
  // No soldier is sent once the level is over, and the end screens are not to be covered.
  HideSpawnButton();
  // Held by handle: the camera may be gone by the time a wait below resumes.
  const Ref<CameraController> cam =
      GameMaster::Instance ? GameMaster::Instance->cameraController : Ref<CameraController>();
  if (isWin) {
    SetShown(castle, false);
    for (const Ref<GameObject>& r : listAllies)
      if (GameObject* s = r.get()) {
        Tweens::Rotate(*s, {0, -180, 0}, 0.5f);
        if (auto* n = s->GetComponent<NeutralController>()) n->PlayIdleAnim();
      }
    co_await Wait(1.5f);
    PlayOneShot("winning", 1.f);
    for (const Ref<GameObject>& r : listAllies)
      if (GameObject* s = r.get()) {
        // The hero dances through HeroAnimator, the soldiers through their NeutralController's
        // animator.
        if (r == hero) {
          if (auto* a = s->GetComponent<HeroAnimator>()) a->OnDanceTrigger(true);
        } else if (auto* n = s->GetComponent<NeutralController>()) {
          if (Animator* an = n->anim.get()) an->Play(U::DANCE_ANIMATION_NAME);
        }
      }
    co_await Wait(1.5f);
    if (CameraController* c = cam.get()) c->BonusWinningScene();
    co_await Wait(5.f);
    if (UIController* ui = UI()) ui->OpenEndGamePanel(true, false);
    co_return;
  }
  const Vector3 barrierAt = barrier ? barrier->transform().position() : transform().position();
  // At first just the enemies at the line turn and shoot at the barrier; those still marching join
  // in after the explosion.
  for (const Ref<GameObject>& r : listEnemies)
    if (GameObject* e = r.get()) Tweens::LookAt(*e, barrierAt, 1.f, AxisConstraint::Y);
  if (CameraController* c = cam.get()) c->BonusLosingScene();
  // The catcher has to be on before the shooting starts a second later.
  if (GameObject* b = barrier.get())
    if (auto* cover = b->GetComponentInChildren<CoverExplosion>(true)) cover->EnableColl();
  co_await Wait(1.f);
  for (const Ref<GameObject>& r : listEnemies)
    if (GameObject* e = r.get())
      if (auto* ec = e->GetComponent<EnemyController>())
        if (Animator* an = ec->anim.get()) an->CrossFade(U::SHOOT1_ANIMATION_NAME, 0.f);
  co_await Wait(1.f);
  PlayOneShot("ExplosionBarrier", 0.7f);
  PlayOneShot("LoseBonus", 1.f);
  SetShown(explosion, true);
  SetShown(barrier, false);
  const float gateZ = gate ? gate->transform().position().z : transform().position().z;
  for (const Ref<GameObject>& r : listAllEnemies)
    if (GameObject* e = r.get()) {
      if (auto* ec = e->GetComponent<EnemyController>())
        if (Animator* an = ec->anim.get()) an->Play(U::RUN_ANIMATION_NAME);
      scene().tweens().Kill(*e);  // a wave still marching in turns about too
      // Random times of 5 to 7 seconds break up the ranks; the slower ones are still running when
      // the panel opens.
      Tweens::MoveZ(*e, gateZ, Random::Range(5.f, 7.f));
    }
  co_await Wait(5.f);
  if (UIController* ui = UI()) ui->OpenEndGamePanel(false, true);
}

}  // namespace ml
