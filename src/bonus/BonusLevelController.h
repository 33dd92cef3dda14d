#pragma once
// The wave-defence bonus level, carried by its map module: the spawn button sends soldiers one
// at a time to firing positions in front of the hero while five waves of enemies march in.
//   Start        wires the button, moves the hero forward, shows the hint on the first plays
//   SpawnAlly    the button's action: a soldier walks to the next free firing position
//   SpawnEnemy   the next wave, in a square, U or A formation
//   Update       the watch: win, loss, the hint every 4 s without a tap
//   EndGame      the win or loss sequence, then the end-of-level panel
//   ShakeCastle  a hit on the enemies' castle
// Publishes itself as Instance on creation; lives as long as its track.
#include <vector>

#include "platform/scene.h"

namespace ml {

class CoverExplosion;
class EnemyController;

class BonusLevelController : public Behaviour<BonusLevelController> {
 public:
  static BonusLevelController* Instance;
  static constexpr int kMaxAllies = 14;  // the hero comes on top
  static constexpr int kWaves = 5;
  static constexpr float kCooldown = 2.f;

  int enemyCount = 0;
  int allyCount = 0;
  float posXally = 0, posYally = 0;
  bool isStart = false;
  int row = 0;
  int currentEnemy = 0;
  bool canSpawn = true;
  int turnCount = kWaves;
  std::vector<Ref<GameObject>> listAllEnemies;
  std::vector<Ref<GameObject>> listEnemies;  // the soldiers' targets, first one first
  std::vector<Ref<GameObject>> listAllies;   // the hero first
  std::vector<Vector3> posAllies;            // firing positions freed by the dead
  int enemyDeathCount = 0;
  Ref<GameObject> allySpawner, attackZone, enemySpawner;
  std::vector<Ref<GameObject>> allyPosition;  // 0: first firing position, 1: the row limit
  Ref<GameObject> barrier;                    // carries CoverExplosion
  Ref<GameObject> gate;
  Ref<GameObject> enemyPrefab, allyPrefab;  // templates
  Ref<GameObject> explosion;
  Ref<GameObject> castle;
  Ref<GameObject> hero;
  float timeNextTutorial = 0;

  /// Which formation a roll of 0..99 gives: 0 square, 1 U, 2 A.
  static int FormationOf(int roll);
  /// (column offset from the base column, depth) of every enemy of a formation.
  static std::vector<std::pair<int, int>> FormationCells(int formation);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnCloned(const CloneMap& map) override;

  void SpawnAlly();
  void SpawnEnemy();
  void ShakeCastle();
  /// A soldier (or the hero) died: out of every list, its position offered to the next one.
  void OnAllyDied(GameObject& soldier);
  /// An enemy left the fight (dead by gunfire when `counted`, else by the dead zone).
  void OnEnemyDied(GameObject& enemy, bool counted);

 private:
  Routine Cooldown();
  Routine NextWave(float delay);
  Routine EndGame(bool isWin);
  void SpawnFormation(int formation);
  void SetButtonFill(float fill);
  void ShowHint(bool shown);
  void HideSpawnButton();

  /// True once nothing can change the fight any more: every wave is out, no enemy is still
  /// marching in, and none stands where the soldiers can shoot it (the level cannot be won).
  bool Stalled() const;
  void Lose();

  bool ended_ = false;
  std::vector<Ref<GameObject>> marching_;  // enemies still walking to the line
};

}  // namespace ml
