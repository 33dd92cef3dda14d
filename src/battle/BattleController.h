#pragma once
// The castle of the current level: builds and balances both armies, deploys them, runs the
// paced fight and plays the win and lose sequences.
//   Pre-battle  SpawnBoss, OnPreBattle, the six sums, the difficulty balance, the boss rescale,
//               the boss bar
//   Deployment  OnBattleStart, slot generation, UpdateTargetsAlly / UpdateTargetsEnemy,
//               AddListAllyfighted / AddListEnemyfighted
//   Fight       HandleDPS, Fight, CheckLosing, ShootCastleGate, AlliesDance, ThrowKing,
//               EnemiesDance
// Belongs to the castle placed by the level; publishes itself as Instance on its first frame.
// Every routine and tween belongs to the castle or a fighter and dies with it.
#include <utility>
#include <vector>

#include "level/BaseEnemyObj.h"
#include "platform/particles.h"
#include "platform/scene.h"

namespace ml {

class BossHealthBar;
class CameraController;

class BattleController : public Behaviour<BattleController> {
 public:
  static BattleController* Instance;

  // Armies: fighter records on the bodies, allies in crowd order, the boss first.
  std::vector<Ref<FighterRecord>> allyCrowd;
  std::vector<Ref<FighterRecord>> enemyCrowd;
  // Waiting to be engaged / engaged (the engaged take damage).
  std::vector<Ref<FighterRecord>> listIdx4fightingAlly;
  std::vector<Ref<FighterRecord>> listIdx4fightingEnemy;
  std::vector<Ref<FighterRecord>> listAllyfighted;
  std::vector<Ref<FighterRecord>> listEnemyfighted;

  // Scene-set anchors and templates (children of the castle unless a template).
  Ref<GameObject> leftSpawner, rightSpawner;  // ends of the segment enemy troops appear on
  Ref<GameObject> deployingAnchorEnemy;       // the boss stands 10 units beyond it
  Ref<GameObject> bossPrefab;                 // template with a FighterRecord
  Ref<GameObject> kingPrefab;                 // template
  Ref<BossHealthBar> hpBoss;
  Ref<CameraController> cameraController;  // taken on the first frame

  // Pace of the fight.
  float totalPowerAllies = 0, totalPowerEnemies = 0;
  float totalTimeBattle = 0;  // seconds in Fighting
  float maxp4Fight = 800, minp4Fight = 50;
  float maxk4Fight = 0.75f, mink4Fight = 0.45f;
  float maxkCurr4Fight = 0.8f, minkCurr4Fight = 0.45f;

  // Deployment.
  bool isPreBattle = false;  // the deployment ran (once per castle)
  Vector3 deployingAnchorAlly{0, 0, 0};
  float rowSizeAlly = 12.5f, rowSizeEnemy = 12.5f;  // largest absolute x of a slot
  std::vector<Vector3> deployingPositionsAlly, deployingPositionsEnemy;
  // Whom each fighter faces, body to body, in army order.
  std::vector<std::pair<Ref<GameObject>, Ref<GameObject>>> targetsMapAlly, targetsMapEnemy;

  // Outcome sequences.
  bool syncDancing = false;
  Ref<GameObject> gate, gateExplosion, winningEffect;
  Ref<ParticleSystem> batsSwarmFx;
  Ref<GameObject> gateAnchor;
  std::vector<Ref<GameObject>> gatePath;  // at least two points through the gate
  Ref<GameObject> kingSpawnAnchor, heroDanceAnchor;
  Ref<GameObject> king;  // the thrown king, once made

  // ---- Pre-battle
  /// Makes the boss body under the castle from `data`; called right after the castle is
  /// placed, on boss levels only.
  void SpawnBoss(const BaseEnemyObj& data);
  /// The crowd passed the pre-battle trigger: fog, both armies, balance, rescale, boss bar.
  void OnPreBattle();
  /// True from OnPreBattle on: the armies of this castle are built.
  bool ArmiesBuilt() const { return armiesBuilt; }

  // The six sums, over the current lists (a gone fighter no longer counts). Always finite.
  float GetAllyCrowdHP() const;
  float GetAllyCrowdArmor() const;
  float GetAllyCrowdDPS() const;
  float GetEnemyCrowdHP() const;
  float GetEnemyCrowdArmor() const;
  float GetEnemyCrowdDPS() const;

  /// Raises the enemies' blood on a first attempt from level 9 on when the allies would win
  /// too easily. Steps of OnPreBattle, public for tests.
  void BalanceDifficulty();
  /// On boss levels, brings the boss's shown blood near 50 x level / 3; both sides scale alike.
  void RescaleBossDisplay();
  /// Shows the global boss bar with the first enemy's blood.
  void ShowBossBar();

  // ---- Deployment
  /// The crowd reached the battle trigger: both armies walk to their slots; the fight loop
  /// starts. Once per castle.
  void OnBattleStart(const Vector3& allyCrowdAnchor);
  void GenDeployingAllyPositions();
  void GenDeployingPositionsEnemy();
  /// Slots in fill order: rows of 1.5 spacing from `anchor`, odd rows shifted half a slot,
  /// rows `rowStep` apart along z (negative: backwards).
  static std::vector<Vector3> GenSlots(const Vector3& anchor, float rowSize, size_t n,
                                       float rowStep);
  /// Every ally turns towards a random enemy over ENDGAME_AIMING_TIME.
  void UpdateTargetsAlly();
  /// Every enemy turns towards a random ally over ENDGAME_AIMING_TIME.
  void UpdateTargetsEnemy();
  /// Draws up to `count` allies into the fight unless the level's cap is reached.
  void AddListAllyfighted(int count);
  /// Draws up to `count` enemies into the fight unless the allies' threshold is reached.
  void AddListEnemyfighted(int count);

  // ---- Fight
  /// One damage step (every frame in Fighting).
  void Fight();
  /// The outcome check after the damage step: win, loss or nothing.
  void CheckLosing();
  /// Pace range tuning at the fight start (battle type 1, both armies present).
  void TunePace();
  /// The shortest wanted fight in seconds: 5 on a first attempt, shorter on a retry.
  static float FightTimeMin(int level, bool secondPlay, float firstEnemyBlood, size_t enemiesLeft);
  /// The pace factor for summed power `c`; positive and finite whatever the scene values.
  float PaceAt(float c) const;
  /// Seconds from the king's appearance to the win panel, by the stored (advanced) level.
  static float WinPanelDelay(int level);

  /// The object name marks the hero ("Main Player...").
  static bool IsHero(const GameObject& body);

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const CloneMap& map) override;

 private:
  Routine FogRoutine();
  Routine HandleDPS();
  Routine ShootCastleGate();
  Routine AlliesDance();
  Routine ThrowKing();
  Routine EnemiesDance();
  /// No crowd reached the castle: the outcome is taken on the next frame, without a fight.
  Routine EndWithoutFight();

  void BuildAllyArmy();
  void SpawnEnemyTroops();
  void LogArmies(const char* stage) const;
  void HandOverEditedValues();
  void Win();
  void Lose();
  /// Hands the enemy bodies back to the pool; safe to call more than once.
  void ReleaseArmies();

  bool armiesBuilt = false;
  bool fightRunning = false;
  bool released = false;
};

}  // namespace ml
