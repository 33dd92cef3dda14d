/*
 * Chooses the modules of a level's track, places them with pickups and a castle, and moves the
 * saved state on after a win, a loss or a bonus. TryLevel is the hub: it fills listCurr, has the
 * army loaded for a normal level, then lets InstantiateMap lay everything out along z. Tracks are
 * saved as module codes built from the indices that InitModuleLists writes, so that must run
 * first. memIdxbonusMap steers the path: -2 is a normal level, -1 a bonus still to be picked, 0 or
 * more the chosen bonus map.
 */
#include "level/LevelController.h"

#include <charconv>

#include "battle/BattleController.h"
#include "battle/EndgameController.h"
#include "bonus/BonusLevelController.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "level/CastleInfo.h"
#include "level/LevelLimits.h"
#include "platform/log.h"
#include "platform/random.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

LevelController* LevelController::Instance = nullptr;

namespace {

// Gives nullptr both for an empty reference and for an object without the component, so callers
// need a single test.
ItemMapModel* ModelOf(const Ref<GameObject>& t) {
  GameObject* o = t.get();
  return o ? o->GetComponent<ItemMapModel>() : nullptr;
}

bool IsJumpOrSpeed(const ItemMapModel& m) {
  return m.type == Map_item_type::Jumping || m.type == Map_item_type::Speed;
}

// A uniform pick from a list; nullptr when the list is empty.
ItemMapModel* Pick(const std::vector<Ref<ItemMapModel>>& list, SysRandom& g) {
  if (list.empty()) return nullptr;
  return list[g.Next(static_cast<int>(list.size()))].get();
}

// The whole piece must be a number: " 2003" passes, while "12a", an empty piece and a value too
// large for int give nullopt. Blanks and a leading plus are removed first because from_chars
// accepts neither.
std::optional<int> ParseInt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The result is in the same units as a module's lenght; GenListMapCurr adds modules until the
// track reaches it.
int MinTrackLength(int level) {
  if (level <= 10) return 22;
  if (level <= 20) return 24;
  if (level <= 30) return 28;
  if (level <= 40) return 34;
  return 40;
}

}  // namespace

void LevelController::Awake() {
  Instance = this;
  idxCastleCurr = PlayerPrefsUtil::memCastleCurr;
}

void LevelController::OnDestroy() {
  // The test keeps a controller that goes away late from clearing the pointer of one that has
  // replaced it.
  if (Instance == this) Instance = nullptr;
}

// Sorts the templates by hardness for the choice of end modules and stamps each with its index.
// The lists are cleared first, so a second run adds no duplicates. A hardlevel other than 2, 3 or
// 4 lands in listEndHard1.
void LevelController::InitModuleLists() {
  listEndHard1.clear();
  listEndHard2.clear();
  listEndHard3.clear();
  listEndHard4.clear();
  for (auto* list : {&mapItemJump, &mapItemModule, &mapItemSpeed}) {
    for (size_t i = 0; i < list->size(); ++i) {
      ItemMapModel* m = ModelOf((*list)[i]);
      if (!m) continue;
      // The index is the position in the source list with empty entries counted, because
      // ModuleOfCode uses it directly to look up the module. Reordering a list therefore changes
      // what an already saved track means.
      m->idxinList = static_cast<int>(i);
      auto& dest = m->hardlevel == 4   ? listEndHard4
                   : m->hardlevel == 3 ? listEndHard3
                   : m->hardlevel == 2 ? listEndHard2
                                       : listEndHard1;
      dest.emplace_back(*m);
    }
  }
}

void LevelController::Start() {
  InitModuleLists();
  if (testing) {
    // The testing branch places testingModules as they are and bypasses TryLevel, so neither a
    // saved track nor a bonus map comes into play.
    listCurr.clear();
    for (auto& t : testingModules)
      if (ItemMapModel* m = ModelOf(t)) listCurr.emplace_back(*m);
    GenCastle();
    LoadArmyIfHasGen(20);
    InstantiateMap();
  } else {
    TryLevel(PlayerPrefsUtil::Level, true);
  }
  if (GameMaster::Instance) GameMaster::Instance->setCameraWaitPlay();
}

void LevelController::Prepe4Play() {
  TryLevel(PlayerPrefsUtil::Level, false);
}

void LevelController::TryLevel(int level, bool isStart) {
  // A statusTestLevel of 1 forces the test level only in the call from Start; a higher value
  // forces it in every call. All saved choices are reset with it, or the track, castle and army of
  // the former level would be reused.
  if (statusTestLevel > 0 && (statusTestLevel != 1 || isStart) && levelTest > 0) {
    PlayerPrefsUtil::Level = levelTest;
    PlayerPrefsUtil::MemMapgen = "";
    PlayerPrefsUtil::memIdxbonusMap = -2;
    PlayerPrefsUtil::IsSecondPlay = 0;
    PlayerPrefsUtil::memdataenemy = "";
    PlayerPrefsUtil::memCastleCurr = -1;
    idxCastleCurr = -1;
    PlayerPrefsUtil::memGunBoss = -1;
    listCurr.clear();
    level = levelTest;
  }
  if (PlayerPrefsUtil::memIdxbonusMap < -1) {
    // A track still in memory is kept, so replaying without a win or loss in between places the
    // same modules. The army is loaded again each time.
    if (listCurr.empty()) LoadMapifHasGen(level);
    LoadArmyIfHasGen(level);
  } else {
    GenBonusMap();
  }
  InstantiateMap();
}

ItemMapModel* LevelController::Filler() const {
  return ModelOf(prefabStart);
}

// Tries the wanted list first, then the four hardness lists from easiest to hardest. The result is
// nullptr only when none of them yields a module, and callers must check for that.
ItemMapModel* LevelController::PickEnd(const std::vector<Ref<ItemMapModel>>& list, SysRandom& g,
                                       int level) {
  if (ItemMapModel* e = Pick(list, g)) return e;
  // Content without a module of the wanted hardness: end on the easiest there is rather than
  // build no track at all.
  ++emptyDraws;
  Debug::LogError("LevelController: no end module of the wanted hardness for level ", level,
                  "; taking the easiest there is");
  for (const auto* easiest : {&listEndHard1, &listEndHard2, &listEndHard3, &listEndHard4})
    if (ItemMapModel* e = Pick(*easiest, g)) return e;
  return nullptr;
}

// A fixed track from mapStart comes first, for level n at index n - 1, but not on a second play.
// Next comes the saved text, and last the generator that suits IsSecondPlay.
void LevelController::LoadMapifHasGen(int level) {
  listCurr.clear();
  if (level >= 1 && static_cast<int>(mapStart.size()) >= level &&
      PlayerPrefsUtil::IsSecondPlay == 0) {
    if (ItemMapModel* m = ModelOf(mapStart[level - 1])) listCurr.emplace_back(*m);
  }
  if (listCurr.empty()) {
    const std::string t = PlayerPrefsUtil::MemMapgen;
    if (t.size() > 3) {
      addMappFromString(t);
      if (listCurr.empty())  // a saved text that gives no track: build the level afresh
        Debug::LogWarning("LevelController: saved track \"", t.substr(0, 80),
                          t.size() > 80 ? "...\"" : "\"", " gives no track; regenerating");
    }
    if (listCurr.empty()) {
      if (PlayerPrefsUtil::IsSecondPlay == 1)
        GenSecondLevel(level);
      else
        GenStartLevel(level);
    }
  }
  // The generators save their castle along with the track, so reading it back gives the same one.
  // A negative value means none has been chosen yet.
  idxCastleCurr = PlayerPrefsUtil::memCastleCurr;
  if (idxCastleCurr < 0) GenCastle();
}

// A text stored for the level takes precedence over random choice. Otherwise the end module is
// picked first, since its hardness sets the level's difficulty, and GenListMapCurr builds the rest
// in front of it.
void LevelController::GenStartLevel(int level) {
  listCurr.clear();
  addMappFromString(PlayerPrefs::GetString("cf_map_level_" + std::to_string(level), ""));
  if (listCurr.empty()) {
    SysRandom g;
    ItemMapModel* e = nullptr;
    bool hasSpeed = true;
    if (level <= 10) {
      e = PickEnd(listEndHard1, g, level);
      if (level <= 8) {
        // Just one redraw, so a Jumping or Speed end becomes less likely in these levels but can
        // still occur.
        if (e && IsJumpOrSpeed(*e)) e = PickEnd(listEndHard1, g, level);
        hasSpeed = false;
      }
    } else {
      const bool mid = level <= 25;
      const Pref<int>& counter = mid ? PlayerPrefsUtil::Count4Hard3 : PlayerPrefsUtil::Count4Hard4;
      const int step = mid ? 18 : 20;
      bool hard = true;
      int cnt = counter;
      // The chance of a hard end grows with each level generated without one. With step 18 it is
      // about 18, 36, 54 and 72 percent; once the stored count is 4 the draw is skipped and the
      // end is hard for certain. Levels 11 to 25 and those above keep separate counters.
      if (cnt <= 3) {
        counter = ++cnt;
        hard = g.Next(0, 100) < cnt * step;
      }
      if (hard) {
        counter = 0;
        e = PickEnd(mid ? listEndHard3 : listEndHard4, g, level);
      } else {
        // Works on a copy, so that joining the lists leaves listEndHard1 itself unchanged.
        std::vector<Ref<ItemMapModel>> easy = listEndHard1;
        easy.insert(easy.end(), listEndHard2.begin(), listEndHard2.end());
        if (!mid) easy.insert(easy.end(), listEndHard3.begin(), listEndHard3.end());
        e = PickEnd(easy, g, level);
      }
    }
    if (!e) {
      Debug::LogError("LevelController: no module at all to end level ", level);
      return;
    }
    GenListMapCurr(level, GetNumitemMap(level), *e, hasSpeed);
  }
  // The castle must be chosen before the save, because SaveListCurr stores its index together with
  // the track.
  if (idxCastleCurr < 0) GenCastle();
  SaveListCurr();
}

// Builds the track for a retry after a lost fight, with an end of hardness 1 up to level 30 and 2
// beyond, where GenStartLevel may use 3 or 4.
void LevelController::GenSecondLevel(int level) {
  Debug::Log("checkplay: gen second 0");
  SysRandom g;
  listCurr.clear();
  ItemMapModel* e = nullptr;
  if (level <= 8) {
    std::vector<Ref<ItemMapModel>> left = listEndHard1;
    // Draws without putting back until a module is neither Jumping nor Speed, so the loop ends
    // even if none qualifies. In that case the general choice below takes over.
    while (!left.empty()) {
      const int i = g.Next(static_cast<int>(left.size()));
      ItemMapModel* m = left[i].get();
      left.erase(left.begin() + i);
      if (m && !IsJumpOrSpeed(*m)) {
        e = m;
        break;
      }
    }
    if (e) {
      GenListMapCurr(level, GetNumitemMap(level), *e, false);
      if (idxCastleCurr < 0) GenCastle();
      SaveListCurr();
      return;
    }
  }
  e = PickEnd(level <= 30 ? listEndHard1 : listEndHard2, g, level);
  if (!e) {
    Debug::LogError("LevelController: no module at all to end level ", level);
    return;
  }
  GenListMapCurr(level, GetNumitemMap(level), *e, level > 8);
  if (idxCastleCurr < 0) GenCastle();
  SaveListCurr();
}

int LevelController::GetNumitemMap(int level) {
  if (level < 40) return 4;
  SysRandom g;
  if (level < 60) return g.Next(4, 6);
  if (level < 80) return g.Next(5, 6);
  return g.Next(5, 8);
}

// Builds the track from back to front: the end module goes in first and each further one is
// inserted before it. With numitemmap 4, k is 2 and the loop runs for c = 2, 1, 0, which gives
// three modules plus the end.
void LevelController::GenListMapCurr(int level, int numitemmap, ItemMapModel& itemend,
                                     bool hasSpeed) {
  Debug::Log("checkplay: gen GenListMapCurr num=", numitemmap, ", speed=", hasSpeed);
  const int jumpCount = static_cast<int>(mapItemJump.size());
  // One number covers both lists: values below jumpCount index mapItemJump, the rest mapItemModule
  // after subtracting jumpCount. The end module and those of hardness 4 are left out, so the
  // latter can only appear as an end.
  std::vector<int> candidates;
  for (int i = 0; i < jumpCount; ++i)
    if (ItemMapModel* m = ModelOf(mapItemJump[i]); m && m != &itemend && m->hardlevel <= 3)
      candidates.push_back(i);
  for (int j = 0; j < static_cast<int>(mapItemModule.size()); ++j)
    if (ItemMapModel* m = ModelOf(mapItemModule[j]); m && m != &itemend && m->hardlevel <= 3)
      candidates.push_back(jumpCount + j);

  SysRandom g;
  auto draw = [&]() -> ItemMapModel* {
    if (candidates.empty()) {
      ++emptyDraws;
      Debug::LogWarning("LevelController: module candidates ran out at level ", level);
      return nullptr;
    }
    const int i = g.Next(static_cast<int>(candidates.size()));
    const int c = candidates[i];
    // A drawn candidate is removed, so the same one is not drawn twice for a track.
    candidates.erase(candidates.begin() + i);
    return c < jumpCount ? ModelOf(mapItemJump[c]) : ModelOf(mapItemModule[c - jumpCount]);
  };

  const int k = numitemmap - 2;
  bool useSpeed = false;
  int s = 0, p = 0;
  if (hasSpeed && !mapItemSpeed.empty() && itemend.type != Map_item_type::Speed) {
    // On a first play the threshold is level * 3 + 10, capped at 80: level 10 gives 40, and from
    // level 24 on it stays at 80. Level 9 ignores the draw and takes a Speed module whenever one
    // is allowed here. p is the slot it replaces.
    const int b = g.Next(100);
    const int threshold =
        PlayerPrefsUtil::IsSecondPlay == 1 ? (level <= 20 ? 90 : 80) : std::min(level * 3 + 10, 80);
    if (level == 9 || b < threshold) {
      useSpeed = true;
      s = g.Next(static_cast<int>(mapItemSpeed.size()));
      p = g.Next(0, k);
    }
  }

  ItemMapModel* filler = Filler();
  listCurr.clear();
  listCurr.emplace_back(itemend);
  int total = itemend.lenght;
  for (int c = k; c >= 0; --c) {
    ItemMapModel* m = (useSpeed && c == p) ? ModelOf(mapItemSpeed[s]) : draw();
    if (!m) continue;
    if (c != 0 && filler && listCurr.back()->isOverBegin && !m->isEmptyEnd)
      listCurr.insert(listCurr.begin(), Ref<ItemMapModel>(*filler));
    listCurr.insert(listCurr.begin(), Ref<ItemMapModel>(*m));
    total += m->lenght;
  }

  const int minLen = MinTrackLength(level);
  if (total < minLen) {
    Debug::Log("checkplay: tolen=", total, ", minlen=", minLen);
    // Short tracks grow at the front: at level 5 a total of 16 is below 22, so another module is
    // drawn. The loop stops after ten extra modules or when the candidates run out, so the track
    // may stay below the minimum.
    for (int extra = 1; total < minLen; ++extra) {
      ItemMapModel* m = draw();
      if (!m) break;
      listCurr.insert(listCurr.begin(), Ref<ItemMapModel>(*m));
      if (extra == 10) break;
      total += m->lenght;
    }
  }
}

// Each castle serves three levels: 1 to 3 use index 0, 4 to 6 index 1. With 5 castles that lasts
// to level 15; from 16 on the choice is random and leaves out index 0.
void LevelController::GenCastle() {
  const int level = PlayerPrefsUtil::Level;
  const int count = static_cast<int>(listCastle.size());
  if (count * 3 < level) {
    SysRandom g;
    idxCastleCurr = count > 1 ? g.Next(1, count) : 0;
  } else {
    idxCastleCurr = (level - 1) / 3;
  }
  Debug::Log("checkplay: catle=", idxCastleCurr);
}

void LevelController::GenBonusMap() {
  listCurr.clear();
  int b = PlayerPrefsUtil::memIdxbonusMap;
  if (b < 0) {
    const int level = PlayerPrefsUtil::Level;
    // Levels 4, 7 and 10 are the ones up to 10 for which OnWinning makes a bonus due.
    if (level <= 10) {
      if (level == 4) b = 2;
      if (level == 7) b = 0;
      if (level == 10) b = 1;
    } else {
      SysRandom g;
      b = g.Next(0, 1);
      PlayerPrefsUtil::NormalLevelBonusCount = PlayerPrefsUtil::NormalLevelBonusCount + 1;
      if (PlayerPrefsUtil::NormalLevelBonusCount == 1) {
        PlayerPrefsUtil::NormalLevelBonusCount = 0;
        b = 2;
      }
    }
    if (b < 0 || b >= static_cast<int>(mapItemBonus.size())) {
      // A bonus was made due off its usual levels; play the first map rather than none.
      Debug::LogWarning("LevelController: no bonus map chosen for level ", level, "; using 0");
      b = 0;
    }
    // Stored so that a reload plays the same map, until FinishBonus sets it back to -2.
    PlayerPrefsUtil::memIdxbonusMap = b;
  }
  if (b < static_cast<int>(mapItemBonus.size()))
    if (ItemMapModel* m = ModelOf(mapItemBonus[b])) listCurr.emplace_back(*m);
  if (listCurr.empty()) Debug::LogError("LevelController: bonus map ", b, " does not exist");
}

// The reverse of ItemMapModel::Code: 2003 is entry 3 of mapItemModule. Three-digit codes mean the
// filler, whose type is 0. An index past the end of its list gives nullptr.
ItemMapModel* LevelController::ModuleOfCode(int code) const {
  if (code >= -999 && code <= 999) return Filler();
  const std::vector<Ref<GameObject>>* list = code >= 1000 && code <= 1999   ? &mapItemJump
                                             : code >= 2000 && code <= 2999 ? &mapItemModule
                                             : code >= 3000 && code <= 3999 ? &mapItemSpeed
                                                                            : nullptr;
  if (!list) return nullptr;
  const size_t idx = static_cast<size_t>(code % 1000);
  return idx < list->size() ? ModelOf((*list)[idx]) : nullptr;
}

void LevelController::addMappFromString(std::string_view mapdata) {
  // Two four-digit codes with a comma make 9 characters and are dropped; three make 14 and pass.
  if (mapdata.size() <= 10) return;
  if (mapdata.size() > kMaxTrackText) {
    Debug::LogWarning("LevelController: track text of ", mapdata.size(),
                      " characters is longer than a level can play; ignored");
    return;
  }
  std::vector<Ref<ItemMapModel>> modules;
  int badPieces = 0;
  size_t pos = 0;
  // Reaching pos == size is deliberate: a text that ends in a comma yields one last empty piece,
  // which counts as bad. After the final piece pos is size + 1, which ends the loop.
  while (pos <= mapdata.size()) {
    const size_t comma = std::min(mapdata.find(',', pos), mapdata.size());
    const std::string_view piece = mapdata.substr(pos, comma - pos);
    pos = comma + 1;
    const std::optional<int> code = ParseInt(piece);
    if (!code) {
      // A few lines say what is wrong; a text of nothing but bad pieces must not flood the log.
      if (++badPieces <= 3)
        Debug::LogWarning("LevelController: track piece \"", piece.substr(0, 40),
                          "\" is not a module code; skipped");
      continue;
    }
    if (ItemMapModel* m = ModuleOfCode(*code)) modules.emplace_back(*m);
    if (static_cast<int>(modules.size()) > kMaxTrackModules) {
      Debug::LogWarning("LevelController: track text names more than ", kMaxTrackModules,
                        " modules, more than a level can play; ignored");
      return;
    }
  }
  if (badPieces > 3)
    Debug::LogWarning("LevelController: ", badPieces, " pieces of the track text skipped");
  // Modules reach listCurr only after the whole text has been read, so a refused text leaves the
  // list as it was.
  listCurr.insert(listCurr.end(), modules.begin(), modules.end());
}

std::string LevelController::TrackText() const {
  std::string text;
  for (const auto& r : listCurr) {
    const ItemMapModel* m = r.get();
    if (!m) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(m->Code());
  }
  return text;
}

void LevelController::SaveListCurr() {
  // An empty track is not written, so the stored text and castle stay as they are.
  if (listCurr.empty()) return;
  const std::string text = TrackText();
  PlayerPrefsUtil::MemMapgen = text;
  PlayerPrefsUtil::memCastleCurr = idxCastleCurr;
  Debug::Log("checkplay: save map=", text, ", catle=", idxCastleCurr);
}

void LevelController::ClearPlaced() {
  Transform& root = transform();
  // Runs backwards because detaching a child shifts those after it. Child 0 is the start area and
  // stays; InstantiateMap finds it by that index.
  for (int i = root.childCount() - 1; i >= 1; --i) {
    GameObject& child = root.GetChild(i).gameObject();
    // Off the root at once, so this frame's placement already sees a clean track.
    child.SetActive(false);
    child.transform().SetParent(nullptr);
    scene().Destroy(child);
  }
  placedModuleZ.clear();
  startPieceZ.clear();
  castleZ.reset();
  placedPickups.clear();
  currBattle.reset();
}

void LevelController::InstantiateMap() {
  ClearPlaced();
  if (listCurr.empty() || !listCurr.front()) {
    Debug::LogError("LevelController: nothing to place, the track is empty");
    return;
  }
  Transform& root = transform();
  GameObject* startArea = root.childCount() > 0 ? &root.GetChild(0).gameObject() : nullptr;
  const auto at = [&](float z) { return root.TransformPoint({0, 0, z}); };

  const ItemMapModel& first = *listCurr.front();
  const int P = first.posStart;
  if (GameObject* start = prefabStart.get()) {
    // Each start piece is two units long, so a posStart of 4 gives pieces centred at 1 and 3
    // units.
    for (int i = 0; i < P / 2; ++i) {
      const float z = lenghtBox * static_cast<float>(1 + 2 * i);
      scene().Instantiate(*start, at(z), root.rotation(), &root);
      startPieceZ.push_back(z);
    }
  }

  const int level = PlayerPrefsUtil::Level;
  bool placedKey = false, placedGift = false;
  const auto placePickup = [&](bool isKey, const ItemMapModel& m, float z) {
    Ref<GameObject> tmpl = isKey ? keyItemPrefab : giftItemPrefab;
    GameObject* anchor = m.itemAnchor.get();
    // The anchor's offset is measured on the template and then moved to where the module goes. The
    // caller must have checked that itemAnchor is set.
    const Vector3 local = anchor->transform().position() - m.transform().position();
    PlacedPickup pick{isKey, z + local.z, nullptr};
    if (GameObject* t = tmpl.get())
      pick.obj = scene().Instantiate(*t, root.TransformPoint(local + Vector3{0, 0, z}),
                                     root.rotation(), &root);
    placedPickups.push_back(pick);
  };

  float z = 0;
  float prevLen = 0;
  bool firstModule = true;
  for (const auto& ref : listCurr) {
    const ItemMapModel* m = ref.get();
    if (!m) continue;
    // z is the centre of a module. With posStart 2 and lenghts 6 and 8, the centres are 2 + 3 = 5
    // and 5 + 7 = 12 units, and the track ends at 12 + 4 = 16.
    z = firstModule ? lenghtBox * static_cast<float>(P + m->lenght / 2)
                    : z + lenghtBox * (prevLen + static_cast<float>(m->lenght)) * 0.5f;
    firstModule = false;
    prevLen = static_cast<float>(m->lenght);
    placedModuleZ.push_back(z);
    if (m->gameObject().GetComponentInChildren<BonusLevelController>(true)) {
      scene().Instantiate(m->gameObject(), &root);
      if (startArea) startArea->SetActive(false);
      if (GameMaster::Instance) {
        // This flag also keeps the final bonus piece from being placed at the end of this method;
        // FinishBonus clears it.
        GameMaster::Instance->isBonusLevel = true;
        NeutralController::WakeAll(scene());
      }
    } else {
      if (startArea) startArea->SetActive(true);
      scene().Instantiate(m->gameObject(), at(z), root.rotation(), &root);
    }

    if (m->itemAnchor && level >= 9 && !placedGift) {
      const int r = Random::Range(0, 100);
      const int count = PlayerPrefsUtil::countKeyGift;
      if (!placedKey) {
        // The chance rises with the number of placements in a row that gave nothing: 21, 14 or 7
        // below PerGetKeyAndGift for a count of 0, 1 or 2, and certain from 3 on. After a key a
        // gift can still follow, but after a gift nothing more is drawn.
        const int h = count > 2 ? 100 : PlayerPrefsUtil::PerGetKeyAndGift + 7 * count - 21;
        if (r <= h) {
          PlayerPrefsUtil::countKeyGift = 0;
          if (Random::Range(0, 100) < 51) {
            placePickup(false, *m, z);
            placedGift = true;
          } else {
            placePickup(true, *m, z);
            placedKey = true;
          }
        }
      } else if (r <= PlayerPrefsUtil::PerGetOnlyKeyOrGift + 2 * count - 6) {
        placePickup(false, *m, z);
        placedGift = true;
      }
    }
  }
  // Placements below level 9 count too, although no pickup is drawn there.
  if (!placedKey && !placedGift) PlayerPrefsUtil::countKeyGift = PlayerPrefsUtil::countKeyGift + 1;

  const float zEnd = z + lenghtBox * prevLen * 0.5f;
  if (PlayerPrefsUtil::memIdxbonusMap == -2) {
    if (idxCastleCurr >= 0 && idxCastleCurr < static_cast<int>(listCastle.size()) &&
        listCastle[idxCastleCurr]) {
      GameObject& castle =
          scene().Instantiate(*listCastle[idxCastleCurr].get(), at(zEnd), root.rotation(), &root);
      currBattle = castle;
      castleZ = zEnd;
      BattleController* battle = castle.GetComponent<BattleController>();
      // A castle without a BattleController clears the reference, so that it does not keep
      // pointing at the battle of an earlier castle.
      if (EndgameController::Instance)
        EndgameController::Instance->battleController =
            battle ? Ref<BattleController>(*battle) : Ref<BattleController>();
      if (!battle) Debug::LogError("LevelController: castle ", idxCastleCurr, " has no battle");
      // Only the first fighter of type 1 is spawned here, even if the list holds more.
      for (const BaseEnemyObj& r : ListEnemys)
        if (battle && r.typeEnemy == 1) {
          battle->SpawnBoss(r);
          break;
        }
    } else {
      Debug::LogError("LevelController: castle ", idxCastleCurr, " does not exist");
    }
  } else if (!(GameMaster::Instance && GameMaster::Instance->isBonusLevel)) {
    if (GameObject* fb = mapItemFinalBonus.get())
      scene().Instantiate(*fb, at(zEnd), root.rotation(), &root);
  }
}

// Clearing the track, castle and army makes the next TryLevel choose all three anew.
void LevelController::OnWinning() {
  PlayerPrefsUtil::Level = PlayerPrefsUtil::Level + 1;
  PlayerPrefsUtil::memdataenemy = "";
  PlayerPrefsUtil::memCastleCurr = -1;
  idxCastleCurr = -1;
  PlayerPrefsUtil::MemMapgen = "";
  PlayerPrefsUtil::IsSecondPlay = 0;
  AnalyticCommonParam::countPlayCurrLevel = 0;
  PlayerPrefsUtil::memGunBoss = -1;
  listCurr.clear();
  const int level = PlayerPrefsUtil::Level;
  // Level has already gone up, so a bonus falls due after winning levels 3, 6, 9 and so on, which
  // are the levels where GenEnemy creates a boss.
  if (level > 1 && level % 3 == 1) PlayerPrefsUtil::memIdxbonusMap = -1;
  CatchUpEnemyLevels();
}

// The castle is kept, while the track is dropped so that GenSecondLevel builds another. The list
// passed in becomes the army of the next try.
void LevelController::OnFightingLose(const std::vector<BaseEnemyObj>& list) {
  PlayerPrefsUtil::MemMapgen = "";
  PlayerPrefsUtil::IsSecondPlay = 1;
  listCurr.clear();
  ChangeEnemyListWhenLose(list);
}

// Returns to normal play without raising Level, which OnWinning did before the bonus. The event
// therefore names Level - 1, the level that was won.
void LevelController::FinishBonus() {
  PlayerPrefsUtil::memIdxbonusMap = -2;
  PlayerPrefsUtil::memdataenemy = "";
  PlayerPrefsUtil::memCastleCurr = -1;
  idxCastleCurr = -1;
  PlayerPrefsUtil::MemMapgen = "";
  if (GameMaster::Instance) GameMaster::Instance->isBonusLevel = false;
  PlayerPrefsUtil::IsSecondPlay = 0;
  listCurr.clear();
  FIRhelper::logEvent(FIRhelper::LevelEventName(PlayerPrefsUtil::Level - 1, "_win"));
}

}  // namespace ml
