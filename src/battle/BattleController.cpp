/*
 * Runs the castle battle from building both armies to the end panel. OnPreBattle gives the
 * fighters their values, adjusts the difficulty and fills the boss bar; OnBattleStart then walks
 * everybody to a slot and starts HandleDPS, which opens the fight. From there Update calls Fight
 * and CheckLosing each frame until Win or Lose starts its closing coroutines. A living fighter is
 * in allyCrowd or enemyCrowd, and also in a waiting list (listIdx4fighting...) or, once it takes
 * damage, an engaged list (list...fighted). SpawnBoss has to come before OnPreBattle, and
 * OnPreBattle before OnBattleStart, because each builds on the crowds the earlier one left.
 */
#include "battle/BattleController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "battle/BossHealthBar.h"
#include "battle/EndgameController.h"
#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/CharactersDeathFX.h"
#include "economy/PlayerStats.h"
#include "game/AudioManager.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "level/PoolEnemy.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "services/AnaLyticHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"
#include "services/GameHelper.h"

namespace ml {

namespace U = Utilities;

BattleController* BattleController::Instance = nullptr;

namespace {

using Records = std::vector<Ref<FighterRecord>>;

// Sums of remote values may overflow a float; an infinity must never reach a fighter or the bar.
float Finite(double v) {
  // NaN needs its own test: its comparisons are all false, so clamp would hand it through
  // unchanged.
  if (std::isnan(v)) return 0;
  // The clamp is done in double, before the cast, because converting a double outside float's
  // range is undefined.
  return static_cast<float>(
      std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Adds up in double, so that large floats do not overflow on the way, and narrows once at the end.
// Records that are gone count as nothing and an empty list gives 0.
template <class F>
float Sum(const Records& list, F field) {
  double s = 0;
  for (const auto& r : list)
    if (const FighterRecord* f = r.get()) s += field(f->info);
  return Finite(s);
}

// The first record still alive, which need not be at index 0; null when none is left. For
// enemyCrowd this is the boss as long as it lives, since troops are appended behind it.
BaseEnemyObj* First(const Records& list) {
  for (const auto& r : list)
    if (FighterRecord* f = r.get()) return &f->info;
  return nullptr;
}

void Erase(Records& list, const FighterRecord* f) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [f](const Ref<FighterRecord>& r) { return r.get() == f; }),
             list.end());
}

// A Ref gives null once its record is destroyed; such entries would still count in size() and so
// distort the slots and the emptiness tests.
void DropGone(Records& list) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const Ref<FighterRecord>& r) { return !r.get(); }),
             list.end());
}

CharacterAnimator* AnimatorOf(GameObject& body) {
  if (auto* a = body.GetComponent<CharacterAnimator>()) return a;
  return body.GetComponentInChildren<CharacterAnimator>(true);
}

void OnRun(GameObject& body) {
  if (CharacterAnimator* a = AnimatorOf(body)) a->OnRunTrigger(false);
}
void OnShoot(GameObject& body) {
  if (CharacterAnimator* a = AnimatorOf(body)) a->OnShoot1Trigger(false);
}
void OnDance(GameObject& body, bool sync) {
  if (CharacterAnimator* a = AnimatorOf(body)) a->OnDanceTrigger(sync);
}

// A walk in a straight line; the fighter's animator gets the shooting pose at its end.
void WalkThenShoot(GameObject& body, const Vector3& to, float speed) {
  // The time follows from the distance, so everybody moves at the same speed and those with a
  // shorter way take up the pose earlier.
  const float seconds = Distance(body.transform().position(), to) / speed;
  // The callback holds a Ref, not the reference: the body may be destroyed before the walk ends.
  Ref<GameObject> self(body);
  Tweens::Move(body, to, seconds).OnComplete([self] {
    if (GameObject* b = self.get()) OnShoot(*b);
  });
}

int StoredLevel() {
  return PlayerPrefsUtil::Level;
}
bool SecondPlay() {
  return PlayerPrefsUtil::IsSecondPlay != 0;
}
int BattleType() {
  return PlayerPrefsUtil::TypeBattleFight;
}

// The share of net damage that really takes blood, with 0.2 standing in when there is no level
// controller or its value is not finite. Fight and TunePace both multiply by it, so the forecast
// and the fight use the same factor.
float KSubBlood() {
  const float k = LevelController::Instance ? LevelController::Instance->kSubBlood : 0.2f;
  return std::isfinite(k) ? k : 0.2f;
}

AlliesController* Crowd() {
  if (GameMaster* gm = GameMaster::Instance)
    if (AlliesController* a = gm->alliesController.get()) return a;
  if (LevelController* lc = LevelController::Instance) return lc->alliesController.get();
  return nullptr;
}

void SetPhase(EndgameStates s) {
  if (EndgameController::Instance) EndgameController::Instance->SetCurrentState(s);
}

// False without an EndgameController, and then Update never fights.
bool InPhase(EndgameStates s) {
  return EndgameController::Instance && EndgameController::Instance->CurrentState() == s;
}

void Show(const Ref<GameObject>& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

// Turns the fighters of `from` to random fighters of `to`, recording the pairs in `map`.
void AimAtRandom(const Records& from, const Records& to,
                 std::vector<std::pair<Ref<GameObject>, Ref<GameObject>>>& map) {
  // The living targets are gathered first, so the random index can only land on a body that
  // exists.
  std::vector<GameObject*> targets;
  for (const auto& r : to)
    if (FighterRecord* f = r.get()) targets.push_back(&f->gameObject());
  // Cleared before the empty test, so that pairs of an earlier call do not survive when nobody is
  // left to aim at.
  map.clear();
  if (targets.empty()) return;
  for (const auto& r : from) {
    FighterRecord* f = r.get();
    if (!f) continue;
    GameObject& target =
        *targets[static_cast<size_t>(Random::Range(0, static_cast<int>(targets.size())))];
    map.emplace_back(Ref<GameObject>(f->gameObject()), Ref<GameObject>(target));
    Tweens::LookAt(f->gameObject(), target.transform().position(), U::ENDGAME_AIMING_TIME);
  }
}

}  // namespace

// Goes by the start of the name, so "Main Player(Clone)" counts too. A hero body under another
// name would get a soldier's values in BuildAllyArmy.
bool BattleController::IsHero(const GameObject& body) {
  return body.name().rfind("Main Player", 0) == 0;
}

// ---- Lifecycle

void BattleController::Start() {
  if (GameMaster* gm = GameMaster::Instance) cameraController = gm->cameraController;
  Instance = this;
  Show(gateExplosion, false);
  Show(winningEffect, false);
  Show(gate, true);
}

void BattleController::Update() {
  // Both conditions matter: HandleDPS or EndWithoutFight sets them together and Win or Lose clears
  // them. Damage comes before the outcome, so a last death is decided in the frame it happens.
  if (!fightRunning || !InPhase(EndgameStates::Fighting)) return;
  Fight();
  CheckLosing();
}

void BattleController::OnDisable() {
  // The level takes the castle off the track before destroying it: the pooled bodies under it
  // go back to the pool while they still can.
  ReleaseArmies();
}

void BattleController::OnDestroy() {
  ReleaseArmies();
  // Another castle may have made itself Instance in the meantime; its pointer must stay.
  if (Instance == this) Instance = nullptr;
}

void BattleController::ReleaseArmies() {
  // OnDisable and OnDestroy both lead here, and the flag keeps the bodies from going back to the
  // pool twice. A template has no army to give back.
  if (released || gameObject().isTemplate()) return;
  released = true;
  allyCrowd.clear();
  if (PoolEnemy* pool = PoolEnemy::Instance) {
    // Only type 0 goes back: those are the troops SpawnEnemyTroops took from the pool, while the
    // boss was instantiated under the castle.
    for (auto it = enemyCrowd.rbegin(); it != enemyCrowd.rend(); ++it)
      if (FighterRecord* f = it->get(); f && f->info.typeEnemy == 0)
        pool->deSpawnEnemy(f->gameObject());
    pool->desSpawnAllUse();
  }
  enemyCrowd.clear();
}

// Redirects the references to parts of the castle, so that a clone works on its own gate, spawners
// and anchors. A new reference to a part belongs in this list; bossPrefab and kingPrefab stay out
// because they are templates to instantiate from.
void BattleController::OnCloned(const CloneMap& map) {
  for (Ref<GameObject>* r :
       {&leftSpawner, &rightSpawner, &deployingAnchorEnemy, &gate, &gateExplosion, &winningEffect,
        &gateAnchor, &kingSpawnAnchor, &heroDanceAnchor})
    map.Remap(*r);
  map.Remap(batsSwarmFx);
  for (auto& p : gatePath) map.Remap(p);
}

// ---- Sums

float BattleController::GetAllyCrowdHP() const {
  // This and the following sums cover the whole living crowd, waiting fighters included, not just
  // the engaged ones.
  return Sum(allyCrowd, [](const BaseEnemyObj& r) { return r.blood; });
}
float BattleController::GetAllyCrowdArmor() const {
  return Sum(allyCrowd, [](const BaseEnemyObj& r) { return r.armor; });
}
float BattleController::GetAllyCrowdDPS() const {
  return Sum(allyCrowd, [](const BaseEnemyObj& r) { return r.power; });
}
float BattleController::GetEnemyCrowdHP() const {
  return Sum(enemyCrowd, [](const BaseEnemyObj& r) { return r.blood; });
}
float BattleController::GetEnemyCrowdArmor() const {
  return Sum(enemyCrowd, [](const BaseEnemyObj& r) { return r.armor; });
}
float BattleController::GetEnemyCrowdDPS() const {
  return Sum(enemyCrowd, [](const BaseEnemyObj& r) { return r.power; });
}

// ---- Pre-battle

void BattleController::SpawnBoss(const BaseEnemyObj& data) {
  GameObject* tmpl = bossPrefab.get();
  bool stand_in = false;
  if (!tmpl && PoolEnemy::Instance) {
    // Without a boss body the boss fights as a large troop, so the level stays winnable.
    Debug::LogError("BattleController: no boss template; the boss fights in a troop body");
    tmpl = PoolEnemy::Instance->enemyPrefab.get();
    stand_in = true;
  }
  if (!tmpl) {
    Debug::LogError("BattleController: no boss template and no troop template; no boss");
    return;
  }
  const Vector3 anchor =
      deployingAnchorEnemy ? deployingAnchorEnemy->transform().position() : transform().position();
  // Ten units beyond the anchor and turned half round. The first enemy slot is the anchor itself,
  // so OnBattleStart later walks the boss forward by those ten units.
  GameObject& boss = scene().Instantiate(*tmpl, anchor + Vector3{0, 0, 10},
                                         transform().rotation() * Euler({0, 180, 0}), &transform());
  if (stand_in) {
    // The borrowed troop body is renamed and enlarged so that it still reads as the boss.
    boss.SetName("Boss");
    boss.transform().SetLocalScale(Vector3(1.8f));
  }
  FighterRecord* record = boss.GetComponent<FighterRecord>();
  if (!record) record = &boss.AddComponent<FighterRecord>();
  record->info.copyData(data);
  // OnPreBattle keeps this entry and appends the troops after it, which leaves the boss first,
  // where the balancing, the rescaling and the health bar look for it.
  enemyCrowd.emplace_back(*record);
}

// The order counts: both armies must be complete before BalanceDifficulty compares them, the
// rescaling works on the balanced numbers, and the boss bar copies blood values and so comes last.
// On a second play neither adjustment is made, and the armies keep the values they were built
// with.
void BattleController::OnPreBattle() {
  StartCoroutine(FogRoutine());
  listIdx4fightingAlly.clear();
  listIdx4fightingEnemy.clear();
  allyCrowd.clear();
  BuildAllyArmy();
  DropGone(enemyCrowd);
  listIdx4fightingEnemy = enemyCrowd;  // the boss
  SpawnEnemyTroops();
  armiesBuilt = true;
  LogArmies("");
  if (!SecondPlay()) BalanceDifficulty();
  const int level = StoredLevel();
  // Every third level from 6 on: 3 is divisible too but fails the first test.
  if (level >= 4 && level % 3 == 0 && !SecondPlay()) RescaleBossDisplay();
  ShowBossBar();
  // Nobody would arrive to trigger a deployment, so the battle is sent straight to its outcome.
  if (allyCrowd.empty()) StartCoroutine(EndWithoutFight());
}

Routine BattleController::FogRoutine() {
  float t = 0;
  while (t < 2.f) {
    t += Time::deltaTime();
    // Each frame starts from the value the last one left while t grows, so a rising share of the
    // remaining gap is closed: half of it at t = 0.5, all of it around t = 1, well before the loop
    // ends.
    RenderSettings::fogStartDistance = Mathf::Lerp(RenderSettings::fogStartDistance, 100, t);
    RenderSettings::fogEndDistance = Mathf::Lerp(RenderSettings::fogEndDistance, 130, t);
    co_await NextFrame();
  }
}

void BattleController::BuildAllyArmy() {
  AlliesController* allies = Crowd();
  if (!allies) {
    Debug::LogError("BattleController: no crowd to build the ally army from");
    return;
  }
  const PlayerStats* stats = PlayerStats::Instance;
  // Without a level controller the soldiers fight with the defaults of BaseEnemyObj.
  const BaseEnemyObj soldier =
      LevelController::Instance ? LevelController::Instance->alliesInfo : BaseEnemyObj{};
  // The crowd's order is kept. Later steps test index 0 for the hero and take index 1 as the
  // typical soldier.
  for (const Ref<GameObject>& m : allies->AlliesCrowd()) {
    GameObject* body = m.get();
    if (!body) continue;
    FighterRecord* record = body->GetComponent<FighterRecord>();
    if (!record) record = &body->AddComponent<FighterRecord>();
    BaseEnemyObj& r = record->info;
    if (IsHero(*body)) {
      const int defLevel = stats ? stats->playerDEF.level : PlayerPrefsUtil::DEFLevel.get();
      // The hero's blood comes from the defence level, not from the defence value: level 3 gives
      // 10 * 3 + 5 = 35.
      r.blood = 10.f * static_cast<float>(defLevel) + 5.f;
      r.power = static_cast<float>(stats ? stats->playerATK.value : 10);
      r.armor = static_cast<float>(stats ? stats->playerDEF.value : 10);
    } else {
      r.blood = soldier.blood;
      r.power = soldier.power;
      r.armor = soldier.armor;
    }
    allyCrowd.emplace_back(*record);
  }
}

void BattleController::SpawnEnemyTroops() {
  const LevelController* lc = LevelController::Instance;
  if (!lc) return;
  PoolEnemy* pool = PoolEnemy::Instance;
  const Vector3 left = leftSpawner ? leftSpawner->transform().position() : transform().position();
  // Without a right spawner the segment shrinks to a point and all troops appear at the left one.
  const Vector3 right = rightSpawner ? rightSpawner->transform().position() : left;
  for (const BaseEnemyObj& data : lc->ListEnemys) {
    // Drawn before the type test, so skipped entries use up a number as well. Moving it below the
    // test would shift all later draws under a fixed seed.
    const float f = Random::Range(0.f, 1.f);
    if (data.typeEnemy != 0) continue;
    GameObject* body = pool ? pool->spawnEnemy(left + (right - left) * f, &transform()) : nullptr;
    if (!body) {
      Debug::LogError("BattleController: no enemy pool or troop template; a troop is missing");
      continue;
    }
    FighterRecord* record = body->GetComponent<FighterRecord>();
    if (!record) record = &body->AddComponent<FighterRecord>();
    record->info.copyData(data);
    // Each troop enters both lists: the waiting one, from which AddListEnemyfighted draws, and the
    // living one, which decides the outcome.
    listIdx4fightingEnemy.emplace_back(*record);
    enemyCrowd.emplace_back(*record);
  }
}

void BattleController::LogArmies(const char* stage) const {
  const std::string p = std::string("checkplay: ") + stage;
  Debug::Log(p, "atp=", GetAllyCrowdDPS(), ", atb=", GetAllyCrowdHP(),
             ", ata=", GetAllyCrowdArmor());
  // The second ally is preferred because the first may be the hero, whose values say little about
  // the soldiers.
  const FighterRecord* a = allyCrowd.size() >= 2 ? allyCrowd[1].get()
                           : allyCrowd.empty()   ? nullptr
                                                 : allyCrowd[0].get();
  if (a)
    Debug::Log(p, "apower=", a->info.power, ", a bl=", a->info.blood, ", a ar=", a->info.armor);
  Debug::Log(p, "etp=", GetEnemyCrowdDPS(), ", etb=", GetEnemyCrowdHP(),
             ", eta=", GetEnemyCrowdArmor());
  if (const FighterRecord* e = enemyCrowd.empty() ? nullptr : enemyCrowd[0].get())
    Debug::Log(p, "epower=", e->info.power, ", e bl=", e->info.blood, ", e ar=", e->info.armor);
}

// Gives the enemies more blood when the allies are clearly stronger. X / Y against etb compares
// how long each side would last, so B is how many times longer the allies hold out; the added
// blood brings that down to f. Example with 5 enemies: atb 400, atp 110, eA 10 give X = 40000; etp
// 60, aA 10 give Y = 50; with etb 200, B is 4. Then C = 40000 / 62.5 - 200 = 440, so 88 each, and
// B becomes 40000 / (640 * 50) = 1.25.
void BattleController::BalanceDifficulty() {
  const BaseEnemyObj* firstEnemy = First(enemyCrowd);
  const BaseEnemyObj* firstAlly = First(allyCrowd);
  if (!firstEnemy || !firstAlly) return;  // nothing to balance: the fight ends at once
  const float eA = firstEnemy->armor;
  float aA = firstAlly->armor;
  // With the hero in front, the armor of the soldier behind him stands for the crowd.
  if (allyCrowd.size() >= 2 && allyCrowd[0] && IsHero(allyCrowd[0]->gameObject()))
    if (const FighterRecord* second = allyCrowd[1].get()) aA = second->info.armor;
  const double atp = GetAllyCrowdDPS(), atb = GetAllyCrowdHP();
  const double etp = GetEnemyCrowdDPS(), etb = GetEnemyCrowdHP();
  // Both etb and Y are divisors below. A Y of 0 or less also means that the enemies' summed power
  // does not exceed the allies' armor.
  if (etb <= 0) return;
  const double Y = etp - aA;
  if (Y <= 0) return;
  if (StoredLevel() < 9) return;
  const double X = atb * (atp - eA);
  const double B = X / (etb * Y);
  const size_t n = enemyCrowd.size();
  // A single enemy is left alone until the allies are more than 4 times ahead, and is then raised
  // only to a lead of 2.
  if (!((B > 1.5 && n > 1) || (B > 4 && n == 1))) return;
  const double f = n == 1 ? 2.0 : 1.25;
  const double C = X / (Y * f) - etb;
  if (C > 0 && std::isfinite(C)) {
    const float add = Finite(C / static_cast<double>(n));
    for (auto& r : enemyCrowd)
      if (FighterRecord* e = r.get()) {
        e->info.blood = Finite(static_cast<double>(e->info.blood) + add);
        // The full blood rises with the current one, otherwise the bar would show more than its
        // maximum.
        e->info.originBlood = e->info.blood;
      }
  }
  Debug::Log("checkplay:=====================================");
  LogArmies("after ");
  Debug::Log("checkplay:=====================================");
}

// Brings the boss's shown blood near 50 * level / 3 and divides the allies' values by the same k,
// so the proportions between them stay. At level 9 the reference is 150, and 120 to 225 is left as
// it is. A boss of 900 with r = 1.2 gets 180, so k is 5 and an ally of 50 blood and 20 power
// becomes 10 and 4. A k below 1 scales upwards in the same way.
void BattleController::RescaleBossDisplay() {
  BaseEnemyObj* boss = First(enemyCrowd);
  if (!boss) return;
  const float v = 50.f * static_cast<float>(StoredLevel()) / 3.f;
  const float w = boss->originBlood / v;
  if (w >= 0.8f && w <= 1.5f) return;
  const float r = Random::Range(1.2f, 1.5f);
  const float nb = r * v;
  const float k = boss->originBlood / nb;
  Debug::Log("checkplay: edit blood display k=", k);
  // A boss of no blood cannot be scaled to a shown number: dividing by k = 0 would make
  // every value infinite.
  if (!(k > 0) || !std::isfinite(k)) {
    Debug::LogWarning("checkplay: boss blood ", boss->originBlood, " cannot be rescaled; kept");
    return;
  }
  boss->originBlood = nb;
  boss->blood = nb;
  boss->power = boss->power / k;
  boss->armor = boss->armor / k;
  for (auto& ref : allyCrowd)
    if (FighterRecord* a = ref.get()) {
      a->info.blood = Finite(a->info.blood / static_cast<double>(k));
      a->info.originBlood = a->info.blood;
      a->info.power = Finite(a->info.power / static_cast<double>(k));
      a->info.armor = Finite(a->info.armor / static_cast<double>(k));
    }
  Debug::Log("checkplay:=====================================");
  LogArmies("after edit ");
  Debug::Log("checkplay:=====================================");
  HandOverEditedValues();
}

void BattleController::HandOverEditedValues() {
  LevelController* lc = LevelController::Instance;
  const BaseEnemyObj* a = First(allyCrowd);
  const BaseEnemyObj* e = First(enemyCrowd);
  // With one side empty there is no pair of values to show, and the level keeps its own.
  if (!lc || !a || !e) return;
  lc->afterEditInfo4Display(a->blood, a->armor, a->power, e->blood, e->armor, e->power);
}

void BattleController::ShowBossBar() {
  BossHealthBar* bar = BossHealthBar::Instance;
  // Held as a Ref because Fight uses the bar many frames later, when it may be gone; without a bar
  // the Ref is emptied.
  hpBoss = bar ? Ref<BossHealthBar>(*bar) : Ref<BossHealthBar>();
  const BaseEnemyObj* first = First(enemyCrowd);
  if (!bar || !first) return;
  bar->SetActiveHPbar();
  bar->maxHealth = first->originBlood;
  bar->currentHealth = first->blood;
}

Routine BattleController::EndWithoutFight() {
  Debug::Log("checkplay: no crowd reached the castle; the battle ends without a fight");
  // Lets OnPreBattle and its caller finish first. The next Update then finds no allies and takes
  // Lose, or Win if there are no enemies either.
  co_await NextFrame();
  fightRunning = true;
  SetPhase(EndgameStates::Fighting);
}

// ---- Deployment

void BattleController::OnBattleStart(const Vector3& allyCrowdAnchor) {
  // A second call would start a second HandleDPS and with it a second set of waves.
  if (isPreBattle) return;
  isPreBattle = true;
  if (AudioManager* audio = AudioManager::Instance) {
    audio->Stop("Running");
    audio->Play("BeforeTheFight", false);
  }
  // The crowd is read again, so that members lost since OnPreBattle drop out. The records stay on
  // the bodies, so the balanced values are kept.
  allyCrowd.clear();
  listIdx4fightingAlly.clear();
  if (AlliesController* allies = Crowd())
    for (const Ref<GameObject>& m : allies->AlliesCrowd())
      if (GameObject* body = m.get()) {
        FighterRecord* record = body->GetComponent<FighterRecord>();
        if (!record) record = &body->AddComponent<FighterRecord>();
        allyCrowd.emplace_back(*record);
        listIdx4fightingAlly.emplace_back(*record);
      }
  deployingAnchorAlly = allyCrowdAnchor;
  GenDeployingAllyPositions();
  if (CameraController* cam = cameraController.get()) cam->RecordBattleScene();

  const size_t n = allyCrowd.size();
  // Slots are handed out from the back of the crowd: with 5 allies, index 4 gets slot 0 at the
  // front and index 0, the hero's place, gets slot 4 in the rear.
  for (size_t i = n; i-- > 0;)
    if (FighterRecord* a = allyCrowd[i].get())
      WalkThenShoot(a->gameObject(), deployingPositionsAlly[n - 1 - i],
                    U::CROWDS_STANDARD_MOVING_SPEED);

  GenDeployingPositionsEnemy();
  // Enemies take their slots in list order, which puts the boss on the anchor. The positions were
  // just generated from enemyCrowd.size(), so k is valid in both lists.
  for (size_t k = 0; k < deployingPositionsEnemy.size(); ++k)
    if (FighterRecord* e = enemyCrowd[k].get()) {
      OnRun(e->gameObject());
      WalkThenShoot(e->gameObject(), deployingPositionsEnemy[k],
                    U::CROWDS_STANDARD_MOVING_SPEED * 0.65f);
    }
  Debug::Log("checkplay: type battle=", BattleType());
  StartCoroutine(HandleDPS());
}

// Fills rows outwards from the anchor until n slots exist, 1.5 apart, with odd rows shifted by
// half a step so that they stand in the gaps. Example with anchor x 0, rowSize 2 and n 5: row 0
// gives 0, 1.5 and -1.5, then 3 is too wide; row 1 gives 0.75 and -0.75, one rowStep further along
// z. The test on the anchor makes sure that the first slot of every row fits, and its negated form
// catches NaN as well.
std::vector<Vector3> BattleController::GenSlots(const Vector3& anchor, float rowSize, size_t n,
                                                float rowStep) {
  std::vector<Vector3> slots;
  // A row that cannot hold a slot would loop for ever; such an anchor is bad content.
  if (!(std::fabs(anchor.x) + 0.75f <= rowSize)) {
    Debug::LogError("BattleController: deployment anchor x=", anchor.x, " lies outside row size ",
                    rowSize, "; everybody stands at the anchor");
    slots.assign(n, Vector3{anchor.x, 0, anchor.z});
    return slots;
  }
  for (int a = 0; slots.size() < n; ++a) {
    // b runs 0, 1, -1, 2, -2 and so on, so the places nearest the middle are filled first, right
    // before left.
    for (int b = 0; slots.size() < n; b = b < 1 ? 1 - b : -b) {
      const float c = 1.5f * static_cast<float>(b);
      float x;
      if (a % 2 == 0) {
        x = c + anchor.x;
      } else {
        if (b == 0) continue;
        x = b > 0 ? c + anchor.x - 0.75f : c + anchor.x + 0.75f;
      }
      // The first slot past the edge ends the row, even if the other side of an off-centre anchor
      // still had room.
      if (std::fabs(x) > rowSize) break;
      slots.push_back({x, 0, anchor.z + rowStep * static_cast<float>(a)});
    }
  }
  return slots;
}

void BattleController::GenDeployingAllyPositions() {
  // The negative step puts later rows behind the front one, back along the road; the enemy rows
  // grow the other way, deeper into the castle.
  deployingPositionsAlly = GenSlots(deployingAnchorAlly, rowSizeAlly, allyCrowd.size(), -1.5f);
}

void BattleController::GenDeployingPositionsEnemy() {
  const Vector3 anchor =
      deployingAnchorEnemy ? deployingAnchorEnemy->transform().position() : transform().position();
  deployingPositionsEnemy = GenSlots(anchor, rowSizeEnemy, enemyCrowd.size(), 1.5f);
}

// Aiming is for show: Fight spreads damage over the engaged lists and does not read these pairs.
// With either side empty the last pairs stay.
void BattleController::UpdateTargetsAlly() {
  if (allyCrowd.empty() || enemyCrowd.empty()) return;
  AimAtRandom(allyCrowd, enemyCrowd, targetsMapAlly);
}

void BattleController::UpdateTargetsEnemy() {
  if (allyCrowd.empty() || enemyCrowd.empty()) return;
  AimAtRandom(enemyCrowd, allyCrowd, targetsMapEnemy);
}

// Moves up to count random enemies from waiting to engaged, unless more are engaged than allies
// are waiting, plus one per ten attack levels of a hero at index 0. With 3 allies waiting and
// attack level 25 the limit is 3 + 2, so a call with 5 engaged still adds and one with 6 does not.
// The limit is tested once, before the loop. With nobody engaged it lets the call through, so the
// fight cannot run dry while enemies wait.
void BattleController::AddListEnemyfighted(int count) {
  int extra = 0;
  if (!allyCrowd.empty() && allyCrowd[0] && IsHero(allyCrowd[0]->gameObject())) {
    const int atk = PlayerStats::Instance ? PlayerStats::Instance->playerATK.level
                                          : PlayerPrefsUtil::ATKLevel.get();
    if (atk >= 10) extra = atk / 10;
  }
  if (static_cast<int>(listEnemyfighted.size()) >
      static_cast<int>(listIdx4fightingAlly.size()) + extra)
    return;
  for (int i = 0; i < count; ++i) {
    if (listIdx4fightingEnemy.empty()) break;
    const int pick = Random::Range(0, static_cast<int>(listIdx4fightingEnemy.size()));
    listEnemyfighted.push_back(listIdx4fightingEnemy[static_cast<size_t>(pick)]);
    listIdx4fightingEnemy.erase(listIdx4fightingEnemy.begin() + pick);
  }
}

// The counterpart for allies. On ordinary levels it stops once more are engaged than enemies are
// waiting. On boss levels up to 9 the limit is level / 3: at level 6 a call with 2 engaged still
// adds a third. Later boss levels have no limit.
void BattleController::AddListAllyfighted(int count) {
  const int level = StoredLevel();
  const int engaged = static_cast<int>(listAllyfighted.size());
  if (level % 3 != 0) {
    if (engaged > static_cast<int>(listIdx4fightingEnemy.size())) return;
  } else if (level <= 9) {
    if (engaged > level / 3) return;
  }
  for (int i = 0; i < count; ++i) {
    const int m = static_cast<int>(listIdx4fightingAlly.size());
    if (m < 1) break;
    // While more than four wait, index 0 is left out of the draw, which holds the hero back for
    // the end.
    const int pick = m > 4 ? Random::Range(1, m) : Random::Range(0, m);
    listAllyfighted.push_back(listIdx4fightingAlly[static_cast<size_t>(pick)]);
    listIdx4fightingAlly.erase(listIdx4fightingAlly.begin() + pick);
  }
}

// ---- Fight

Routine BattleController::HandleDPS() {
  // A first aim for the walk; it is repeated after the wait, since fighters may be gone by then.
  UpdateTargetsAlly();
  UpdateTargetsEnemy();
  // Leaves time to walk to the slots before any damage is dealt.
  co_await Wait(2.1f);

  if (AudioManager* audio = AudioManager::Instance) audio->Stop("BeforeTheFight");
  // Battle type 1 deals damage from these totals for the whole fight, so a side does not hit more
  // weakly as it loses fighters.
  totalPowerAllies = GetAllyCrowdDPS();
  totalPowerEnemies = GetEnemyCrowdDPS();
  // No frame passes between here and the first wait of the waves, so Update first sees the state
  // after the lists are cleaned and the first pair has been called in.
  fightRunning = true;
  SetPhase(EndgameStates::Fighting);
  listEnemyfighted.clear();
  listAllyfighted.clear();

  DropGone(enemyCrowd);
  DropGone(allyCrowd);
  UpdateTargetsAlly();
  UpdateTargetsEnemy();
  totalTimeBattle = 0;

  // TunePace reads allyCrowd[0] directly, hence the test that it is not empty.
  if (BattleType() == 1 && !allyCrowd.empty() && !enemyCrowd.empty()) TunePace();
  Debug::Log("checkplay: battle toa=", listIdx4fightingAlly.size(),
             ", toe=", listIdx4fightingEnemy.size());

  // Feeds in one fighter per side every 0.4 seconds, as far as the limits allow. After the fifth
  // wave only a death calls in another.
  for (int wave = 0; wave < 5; ++wave) {
    AddListAllyfighted(1);
    AddListEnemyfighted(1);
    co_await Wait(0.4f);
  }
}

// Lowers the pace, the factor k on all damage in Fight, when the battle would end sooner than tmin
// seconds. It changes only the working copies minkCurr4Fight and maxkCurr4Fight, so the configured
// range survives.
void BattleController::TunePace() {
  maxkCurr4Fight = maxk4Fight;
  minkCurr4Fight = mink4Fight;
  const double P = std::max(totalPowerAllies, totalPowerEnemies);

  const BaseEnemyObj* first = First(enemyCrowd);
  const float tmin =
      FightTimeMin(StoredLevel(), SecondPlay(), first ? first->blood : 0, enemyCrowd.size());

  const FighterRecord* allyR = allyCrowd.size() >= 2 ? allyCrowd[1].get() : allyCrowd[0].get();
  const double aR = allyR ? allyR->info.armor : 0;
  const BaseEnemyObj* firstEnemy = First(enemyCrowd);
  const double eR = firstEnemy ? firstEnemy->armor : 0;
  const double atb = GetAllyCrowdHP(), etb = GetEnemyCrowdHP();
  const double kSub = KSubBlood();
  // A side that deals no net damage never ends the fight: its time does not bound the pace.
  const auto timeToFall = [&](double blood, double power, double armor) {
    // Armor is counted here up to 0.3 of the incoming power. The result is the pace at which the
    // side falls in exactly tmin seconds: blood 600 against power 100 and armor 50 loses 70 * 0.2
    // = 14 a second, lasts about 42.9 seconds at pace 1, and so gives about 8.6 for a tmin of 5.
    const double net = (power - std::min(armor, 0.3 * power)) * kSub;
    return net > 0 ? blood / net / tmin : INFINITY;
  };
  const double tA = timeToFall(atb, totalPowerEnemies, aR);
  const double tE = timeToFall(etb, totalPowerAllies, eR);
  // The side that falls first ends the battle, so the smaller pace is the limit.
  const double kmax = std::min(tA, tE);
  const double range = static_cast<double>(maxp4Fight) - minp4Fight;
  // The pace at the opening strength, interpolated as PaceAt does. It sinks towards the minimum as
  // fighters die, which is why the middle of the two is compared with kmax below.
  const double kbegin = minkCurr4Fight + (maxkCurr4Fight - minkCurr4Fight) *
                                             (range != 0 ? (P - minp4Fight) / range : 0);
  Debug::Log("checkplay: battle edit time: kmax=", kmax, ", k4Fightbegin=", kbegin,
             ", minkCurr4Fight=", minkCurr4Fight, ", tmin=", tmin);
  // A pace of 0 (an army of no blood) or an unbounded one would stall or skip the fight.
  if (!(kmax > 0) || !std::isfinite(kmax)) return;
  if (kmax < (kbegin + minkCurr4Fight) / 2) {
    if (kmax <= minkCurr4Fight) minkCurr4Fight = static_cast<float>(kmax * 4 / 5);
    // Chosen so that the middle of the new range is kmax: with kmax 2 and minimum 1 the maximum
    // becomes 3. If kmax is 0.5, the minimum first drops to 0.4 and the maximum becomes 0.6.
    maxkCurr4Fight = static_cast<float>(2 * kmax - minkCurr4Fight);
    Debug::Log("checkplay: battle edit after maxkCurr4Fight=", maxkCurr4Fight,
               ", minkCurr4Fight=", minkCurr4Fight);
  }
}

float BattleController::FightTimeMin(int level, bool secondPlay, float firstEnemyBlood,
                                     size_t enemiesLeft) {
  // The shortest duration in seconds that TunePace aims for: 5 on a first play, less on a repeat.
  // Level 7 on a second play with 4 enemies gives 3.
  if (!secondPlay) return 5.f;
  if (level % 3 == 0) return firstEnemyBlood >= 60 ? 4.5f : 3.f;
  return enemiesLeft > 5 ? 4.5f : enemiesLeft < 3 ? 1.5f : 3.f;
}

// Maps strength to pace linearly: minp4Fight gives the minimum, maxp4Fight the maximum. With paces
// 1 to 3 over strengths 100 to 300, a strength of 200 gives 2. An empty or reversed strength range
// counts as its lower end, which also avoids a division by zero.
float BattleController::PaceAt(float c) const {
  const float range = maxp4Fight - minp4Fight;
  const float t = range > 0 && std::isfinite(range) ? (c - minp4Fight) / range : 0.f;
  const float k = minkCurr4Fight + (maxkCurr4Fight - minkCurr4Fight) * t;
  if (k > 0 && std::isfinite(k)) return k;
  // Scene or remote values that give no pace: the configured floor keeps the fight moving.
  return mink4Fight > 0 && std::isfinite(mink4Fight) ? mink4Fight : 0.45f;
}

void BattleController::Fight() {
  const float dt = Time::deltaTime();
  const int nE = static_cast<int>(listEnemyfighted.size());
  const int nA = static_cast<int>(listAllyfighted.size());
  float a, b, k;
  if (BattleType() == 1) {
    // a is the enemy power that hits each engaged ally, b the ally power on each engaged enemy.
    // Both are fixed before anybody dies this frame, so the two sides strike at the same moment
    // although the loops run one after the other.
    a = nA > 0 ? totalPowerEnemies / static_cast<float>(nA) : totalPowerEnemies;
    b = nE > 0 ? totalPowerAllies / static_cast<float>(nE) : totalPowerAllies;
    // The bounds can be configured in either order, while the clamp needs the lower one first.
    const float lo = std::min(minp4Fight, maxp4Fight), hi = std::max(minp4Fight, maxp4Fight);
    const float c = Mathf::Clamp(std::max(GetAllyCrowdDPS(), GetEnemyCrowdDPS()), lo, hi);
    k = PaceAt(c);
  } else {
    a = nA > 0 ? GetEnemyCrowdDPS() / static_cast<float>(nA) : 1.f;
    b = nE > 0 ? GetAllyCrowdDPS() / static_cast<float>(nE) : 1.f;
    k = 1.f;
  }
  totalTimeBattle += dt;
  const float kSub = KSubBlood();
  const auto damage = [&](float incoming, float armor) {
    // Armor stops at most 0.6 of a hit, so a fighter under fire loses blood however strong the
    // armor is. Incoming 100 against armor 80 leaves 40, against armor 30 it leaves 70; at pace 1,
    // a kSub of 0.2 and a 0.1 second frame the 40 costs 0.8 blood.
    return Finite(static_cast<double>(k) * dt * (incoming - std::min(0.6f * incoming, armor)) *
                  kSub);
  };

  int deadEnemies = 0;
  // Runs backwards so that erasing entry i does not move an entry still to be visited.
  for (size_t i = listEnemyfighted.size(); i-- > 0;) {
    FighterRecord* e = listEnemyfighted[i].get();
    if (!e) {
      listEnemyfighted.erase(listEnemyfighted.begin() + static_cast<long>(i));
      continue;
    }
    e->info.blood = Finite(static_cast<double>(e->info.blood) - damage(b, e->info.armor));
    if (BossHealthBar* bar = hpBoss.get()) {
      // The bar follows the first living record among the engaged enemies and is filled before the
      // dead are taken out, so it can show the final value.
      if (const BaseEnemyObj* first = First(listEnemyfighted)) {
        bar->SetActiveHPbar();
        bar->maxHealth = first->originBlood;
        bar->currentHealth = std::trunc(first->blood);
        if (first->blood <= 0)
          if (GameObject* display = bar->hpBar.get()) scene().Destroy(*display);
      }
    }
    if (e->info.blood <= 0) {
      if (auto* fx = e->GetComponent<CharactersDeathFX>())
        fx->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
      else
        e->gameObject().SetActive(false);
      // Leaves the living crowd, which CheckLosing tests, as well as the engaged list; an entry
      // left in either would count a dead fighter.
      Erase(enemyCrowd, e);
      listEnemyfighted.erase(listEnemyfighted.begin() + static_cast<long>(i));
      ++deadEnemies;
    }
  }

  int deadAllies = 0;
  AlliesController* allies = Crowd();
  for (size_t i = listAllyfighted.size(); i-- > 0;) {
    FighterRecord* f = listAllyfighted[i].get();
    if (!f) {
      listAllyfighted.erase(listAllyfighted.begin() + static_cast<long>(i));
      continue;
    }
    f->info.blood = Finite(static_cast<double>(f->info.blood) - damage(a, f->info.armor));
    if (f->info.blood > 0) continue;
    // With all enemies dead the last ally stays even at no blood, so a mutual knockout is a win
    // with somebody left to celebrate.
    if (enemyCrowd.empty() && allyCrowd.size() < 2) continue;  // the last one stands
    GameObject& body = f->gameObject();
    // Out of the crowd without the run's game over: the battle decides the outcome.
    if (allies) {
      GameObject* dead = allies->deadCharsContainer.get();
      body.transform().SetParent(dead ? &dead->transform() : nullptr, true);
      // Comes after the change of parent, so that the crowd is counted without the dead body.
      allies->UpdateCrowdMembers();
    }
    if (auto* fx = body.GetComponent<CharactersDeathFX>())
      fx->DisplayDeathFX(CharactersDeathFX::CharType::Allied);
    else
      scene().Destroy(body);
    Erase(allyCrowd, f);
    listAllyfighted.erase(listAllyfighted.begin() + static_cast<long>(i));
    ++deadAllies;
  }

  // Replacements are called after both loops, one asked for per death, so newcomers take no damage
  // in this frame. The side whose targets died also aims afresh.
  if (deadEnemies > 0) {
    UpdateTargetsAlly();
    AddListEnemyfighted(deadEnemies);
  }
  if (deadAllies > 0) {
    UpdateTargetsEnemy();
    AddListAllyfighted(deadAllies);
  }
}

void BattleController::CheckLosing() {
  if (!InPhase(EndgameStates::Fighting)) return;  // each outcome is taken once
  // Enemies are tested first, so two empty sides count as a win.
  if (enemyCrowd.empty())
    Win();
  else if (allyCrowd.empty())
    Lose();
}

void BattleController::Win() {
  const int level = StoredLevel();
  FIRhelper::logEvent(FIRhelper::LevelEventName(level, "_win"));
  AnaLyticHelper::AdjustLog(
      AdjustEventName::Level_Pass,
      {{"count_play", std::to_string(AnalyticCommonParam::countPlayCurrLevel)}});
  Debug::Log("checkplay: totalTimeBattle=", totalTimeBattle);
  // Clearing the flag and leaving the Fighting phase stops Update, so the outcome is taken and
  // reported once.
  fightRunning = false;
  SetPhase(EndgameStates::Win);
  if (LevelController* lc = LevelController::Instance) lc->OnWinning();
  GameHelper::VibrateIfAny(Type_vibreate::Vib_Heavy);
  StartCoroutine(ShootCastleGate());
}

void BattleController::Lose() {
  const int level = StoredLevel();
  FIRhelper::logEvent(FIRhelper::LevelEventName(level, "_lose"));
  AnalyticCommonParam::battleLose = AnalyticCommonParam::battleLose + 1;
  AnaLyticHelper::AdjustLog(AdjustEventName::Level_Fail, {{"level_fail", std::to_string(level)}});
  Debug::Log("checkplay: totalTimeBattle=", totalTimeBattle);
  if (AudioManager* audio = AudioManager::Instance) audio->PlayOneShot("LoseWithLaugh", 1.f);
  fightRunning = false;
  SetPhase(EndgameStates::Lose);
  // Copies of the values, not of the Refs: they hold the blood each enemy had left at this moment,
  // whatever happens to the bodies afterwards.
  std::vector<BaseEnemyObj> survivors;
  for (const auto& r : enemyCrowd)
    if (const FighterRecord* e = r.get()) survivors.push_back(e->info);
  if (LevelController* lc = LevelController::Instance) lc->OnFightingLose(survivors);
  GameHelper::VibrateIfAny(Type_vibreate::Vib_Heavy);
  if (CameraController* cam = cameraController.get()) cam->RecordLoseScene();
  StartCoroutine(EnemiesDance());
}

float BattleController::WinPanelDelay(int level) {
  if (level <= 14) return 7.f;
  // Past level 14 the draws 41 to 99 give the short wait, which is 59 in 100.
  return Random::Range(0, 100) > 40 ? 5.f : 7.f;
}

Routine BattleController::ShootCastleGate() {
  co_await Wait(0.25f);

  if (AudioManager* audio = AudioManager::Instance) audio->Play("FinishWinApplause", false);
  if (CameraController* cam = cameraController.get()) cam->ShottingGateScene();
  const float walk = 20.f / U::CROWDS_STANDARD_MOVING_SPEED;
  for (const auto& r : allyCrowd)
    if (FighterRecord* a = r.get()) {
      GameObject& body = a->gameObject();
      OnRun(body);
      Tweens::Move(body, body.transform().position() + Vector3{0, 0, 20}, walk);
    }
  // Ends 0.3 seconds before the walk does, so the allies turn and raise their weapons while still
  // coming to a halt.
  co_await Wait(walk - 0.3f);

  const Vector3 aim = gateAnchor ? gateAnchor->transform().position() : transform().position();
  for (const auto& r : allyCrowd)
    if (FighterRecord* a = r.get()) {
      Tweens::LookAt(a->gameObject(), aim, U::ENDGAME_AIMING_TIME);
      OnShoot(a->gameObject());
    }
  co_await Wait(1.f);

  if (ParticleSystem* bats = batsSwarmFx.get()) bats->Play(true);
  Show(gate, false);
  Show(gateExplosion, true);
  if (AudioManager* audio = AudioManager::Instance) audio->PlayOneShot("ExplosionWood", 0.7f);
  // Both run side by side: AlliesDance takes everybody from index 1 on, ThrowKing the fighter at
  // index 0.
  StartCoroutine(AlliesDance());
  StartCoroutine(ThrowKing());
}

Routine BattleController::AlliesDance() {
  std::vector<Ref<GameObject>> dancers;
  for (size_t i = 1; i < allyCrowd.size(); ++i)
    if (FighterRecord* a = allyCrowd[i].get()) {
      dancers.emplace_back(a->gameObject());
      Tweens::Rotate(a->gameObject(), {0, 180, 0}, U::ENDGAME_AIMING_TIME);
    }
  co_await NextFrame();
  for (const auto& d : dancers)
    if (GameObject* body = d.get()) OnDance(*body, syncDancing);
}

Routine BattleController::ThrowKing() {
  if (AudioManager* audio = AudioManager::Instance) audio->PlayOneShot("winning", 0.7f);
  Ref<GameObject> hero;
  if (FighterRecord* h = allyCrowd.empty() ? nullptr : allyCrowd[0].get()) hero = h->gameObject();
  const bool path = gatePath.size() >= 2 && gatePath[0] && gatePath[1];
  if (GameObject* h = hero.get()) {
    OnRun(*h);
    if (path) {
      // The points are copied into the callbacks, which run later and then need nothing from
      // gatePath.
      const Vector3 p0 = gatePath[0]->transform().position();
      const Vector3 p1 = gatePath[1]->transform().position();
      Tweens::Move(*h, p0, 1.f)
          .SetEase(Ease::Linear)
          .OnStart([hero, p1] {
            if (GameObject* b = hero.get()) Tweens::LookAt(*b, p1, 2.f);
          })
          .OnComplete([hero, p1] {
            if (GameObject* b = hero.get()) Tweens::Move(*b, p1, 1.f);
          });
    } else {
      Debug::LogError("BattleController: the gate path needs two points; the hero stays");
    }
    if (h->transform().childCount() > 1) h->transform().GetChild(1).gameObject().SetActive(false);
  }
  // Matches the two moves of one second each through the gate.
  co_await Wait(2.f);

  if (CameraController* cam = cameraController.get()) cam->RecordWinningScene();
  if (AudioManager* audio = AudioManager::Instance) audio->Play("FireworksApplause", true);
  Show(winningEffect, true);
  if (GameObject* h = hero.get()) {
    // Any tween still running would pull the hero away from the place set next.
    Tweens::Kill(*h);
    if (kingSpawnAnchor) h->transform().SetPosition(kingSpawnAnchor->transform().position());
    Tweens::Rotate(*h, {0, 180, 0}, 0.1f);
    if (heroDanceAnchor) Tweens::Move(*h, heroDanceAnchor->transform().position(), 0.75f);
    OnDance(*h, syncDancing);
  }
  co_await Wait(0.25f);

  if (GameObject* tmpl = kingPrefab.get(); tmpl && kingSpawnAnchor)
    king = scene().Instantiate(*tmpl, &kingSpawnAnchor->transform());
  else
    Debug::LogError("BattleController: no king template or spawn anchor; no king is thrown");
  co_await Wait(WinPanelDelay(StoredLevel()));

  if (UIController* ui = UIController::Instance) ui->OpenEndGamePanel(true, false);
}

Routine BattleController::EnemiesDance() {
  std::vector<Ref<GameObject>> dancers;
  for (const auto& r : enemyCrowd)
    if (FighterRecord* e = r.get()) {
      dancers.emplace_back(e->gameObject());
      Tweens::Rotate(e->gameObject(), {0, 180, 0}, U::ENDGAME_AIMING_TIME / 3);
    }
  // As long as the turn, so the dance starts once the enemies have turned round.
  co_await Wait(U::ENDGAME_AIMING_TIME / 3);
  for (const auto& d : dancers)
    if (GameObject* body = d.get()) OnDance(*body, syncDancing);
  co_await Wait(5.5f);
  if (UIController* ui = UIController::Instance) ui->OpenEndGamePanel(false, false);
}

}  // namespace ml
