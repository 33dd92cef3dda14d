#pragma once
// Chooses, saves and places the track, castle and army of each level, and keeps the level
// bookkeeping after a win, a lost battle or a bonus level.
//   Track     TryLevel / Prepe4Play, LoadMapifHasGen, GenStartLevel, GenSecondLevel,
//             GenListMapCurr, GetNumitemMap, GenCastle, GenBonusMap, addMappFromString,
//             SaveListCurr, InstantiateMap (modules, start pieces, pick-ups, castle, final bonus)
//   Army      LoadArmyIfHasGen, GenEnemy, getRequireLvPlayer, SaveListInfo4Battle,
//             afterEditInfo4Display, ChangeEnemyListWhenLose, the enemy-level catch-up
//   Outcome   OnWinning, OnFightingLose, FinishBonus
//   Remote    parLevelMaps, parInfoArmy: per-level tracks and armies into the store
// Everything runs on the frame loop. Module lists hold templates; listCurr refers to them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "level/BaseEnemyObj.h"
#include "level/ItemMapModel.h"
#include "platform/scene.h"

namespace ml {

class AlliesController;
class JsonValue;
class SysRandom;

class LevelController : public Behaviour<LevelController> {
 public:
  static LevelController* Instance;

  // Scene-set content (templates).
  std::vector<Ref<GameObject>> mapStart;  // entry i is the whole track of level i + 1
  std::vector<Ref<GameObject>> mapItemJump;
  std::vector<Ref<GameObject>> mapItemModule;
  std::vector<Ref<GameObject>> mapItemSpeed;
  std::vector<Ref<GameObject>> mapItemBonus;  // by bonus-map index
  Ref<GameObject> mapItemFinalBonus;
  std::vector<Ref<GameObject>> listCastle;
  Ref<GameObject> prefabStart;  // start piece and filler, type Module_empty2
  Ref<GameObject> keyItemPrefab;
  Ref<GameObject> giftItemPrefab;
  float lenghtBox = 6.25f;
  Ref<AlliesController> alliesController;

  // Test switches.
  bool testing = false;
  std::vector<Ref<GameObject>> testingModules;
  int statusTestLevel = 0;
  int levelTest = 0;

  // Track state.
  std::vector<Ref<ItemMapModel>> listCurr;  // the current track, first module first
  std::vector<Ref<ItemMapModel>> listEndHard1, listEndHard2, listEndHard3, listEndHard4;
  int idxCastleCurr = -1;
  Ref<GameObject> currBattle;  // the placed castle

  // Army state.
  std::vector<BaseEnemyObj> ListEnemys;
  BaseEnemyObj alliesInfo;
  float kSubBlood = 0.2f;

  // What the last InstantiateMap placed, in world z along the road.
  struct PlacedPickup {
    bool isKey = false;
    float z = 0;
    Ref<GameObject> obj;
  };
  std::vector<float> placedModuleZ;  // centre of each module of listCurr
  std::vector<float> startPieceZ;
  std::optional<float> castleZ;
  std::vector<PlacedPickup> placedPickups;
  /// Draws that found no candidate left (content too thin); stays 0 with a sound content pack.
  int emptyDraws = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Numbers the jump, obstacle and speed templates and sorts them by hardness. Run again
  /// whenever the lists change; the first frame runs it too.
  void InitModuleLists();

  /// Builds level `level` completely (track, army, castle) and places it.
  void TryLevel(int level, bool isStart);
  /// TryLevel(stored level, false); the menu calls it whenever it reopens.
  void Prepe4Play();

  void LoadMapifHasGen(int level);
  void GenStartLevel(int level);
  void GenSecondLevel(int level);
  /// Fills the road in front of end module `itemend` with `numitemmap` modules in all.
  void GenListMapCurr(int level, int numitemmap, ItemMapModel& itemend, bool hasSpeed);
  /// Modules of a generated track including the end module.
  static int GetNumitemMap(int level);
  void GenCastle();
  void GenBonusMap();
  /// Appends the modules of a track text ("2005,0,1000") to listCurr; bad pieces are skipped.
  void addMappFromString(std::string_view mapdata);
  /// The track text of listCurr.
  std::string TrackText() const;
  /// Stores listCurr as the saved track and the castle index; nothing when listCurr is empty.
  void SaveListCurr();
  /// Places the current track, its pick-ups and the castle or final bonus under this object.
  void InstantiateMap();

  /// A won battle: next level, forget the level's state, enemy levels catch up.
  void OnWinning();
  /// A lost battle: replay on a new track against the survivors `list`.
  void OnFightingLose(const std::vector<BaseEnemyObj>& list);
  /// A finished bonus level.
  void FinishBonus();

  void LoadArmyIfHasGen(int level);
  void GenEnemy(int level);
  static int getRequireLvPlayer(int level);
  /// The saved army text of ListEnemys and alliesInfo.
  std::string ArmyText() const;
  void SaveListInfo4Battle();
  void afterEditInfo4Display(float ab, float aar, float ap, float eb, float ear, float ep);
  void ChangeEnemyListWhenLose(const std::vector<BaseEnemyObj>& list);
  /// The enemy levels follow the player's attack and defence levels (end of OnWinning).
  static void CatchUpEnemyLevels();

  /// Stores the per-level tracks of a remote track text.
  static void parLevelMaps(std::string_view jsonString);
  /// Stores the per-level armies of a remote army text.
  static void parInfoArmy(std::string_view jsonString);
  /// One store entry of a remote level text: key and text.
  using RemoteEntry = std::pair<std::string, std::string>;
  /// What parLevelMaps stores, in order, without storing it (a large text is stored over
  /// several frames by the remote configuration).
  static std::vector<RemoteEntry> RemoteMapEntries(std::string_view jsonString);
  /// What parInfoArmy stores, in order, without storing it.
  static std::vector<RemoteEntry> RemoteArmyEntries(std::string_view jsonString);
  /// A blood, power or armor value of an army text as a float, held to the finite float range
  /// (a remote 1e39 would become an infinity that no army text can hold); `def` when it is
  /// not a number.
  static float ArmyValue(const JsonValue& v, float def = 0);

  /// The module a code names, or nullptr (codes -999..999 are the filler).
  ItemMapModel* ModuleOfCode(int code) const;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  ItemMapModel* Filler() const;
  /// A uniform pick of `list`, or of the easiest non-empty hardness list when it is empty.
  ItemMapModel* PickEnd(const std::vector<Ref<ItemMapModel>>& list, SysRandom& g, int level);
  /// A soldier count of an army text as a 16-bit integer: rounded to the nearest (halves to
  /// even), held to -32768..32767; 0 when it is not a number.
  static int ArmyCount(const JsonValue& v);
  /// Decodes a saved army text into ListEnemys / alliesInfo; false when it is not one.
  bool DecodeSavedArmy(std::string_view text);
  /// Decodes a level army text ("enemys" / "boss" / "allies"); false when it is not one.
  bool DecodeLevelArmy(std::string_view text);
  void ClearPlaced();
};

}  // namespace ml
