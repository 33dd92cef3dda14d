// One file of the level content pack (the first byte picks which, the rest is its text), the
// others as shipped: loaded and checked as --validate-content does, then built into a scene
// and played for a row of levels as the game would.
#include <array>

#include "content/LevelContent.h"
#include "content/LevelPack.h"
#include "core/PlayerPrefsUtil.h"
#include "fuzz/FuzzSupport.h"
#include "platform/random.h"
#include "platform/resources.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "levelpack";
constexpr std::array<const char*, 7> kFiles = {"start", "handcrafted", "jump", "obstacle",
                                               "speed", "castles",     "bonus"};
// Handcrafted, the first generated ones, a replay rule's edge, hard ends, longer tracks.
constexpr std::array<int, 8> kLevels = {1, 2, 4, 9, 12, 26, 45, 85};

// The shipped pack copied to a folder of our own, so one file at a time can be replaced.
struct Pack {
  std::filesystem::path root;
  std::array<std::string, kFiles.size()> shipped;

  static Pack& Get() {
    static Pack* pack = [] {
      auto* p = new Pack;
      p->root = ScratchDir() / "levelpack";
      for (size_t i = 0; i < kFiles.size(); ++i) {
        p->shipped[i] = Resources::LoadText(std::string("levels/") + kFiles[i]).value_or("");
        WriteFile(p->File(i), p->shipped[i]);
      }
      return p;
    }();
    return *pack;
  }
  std::filesystem::path File(size_t i) const {
    return root / "levels" / (std::string(kFiles[i]) + ".json");
  }
};

std::string CheckModule(const content::ModuleSpec& m, const std::string& what) {
  if (m.lenght < 1 || m.lenght > 200) return what + ".lenght " + std::to_string(m.lenght);
  if (m.hardlevel < 1 || m.hardlevel > 4) return what + ".hardlevel " + std::to_string(m.hardlevel);
  if (m.posStart < 0 || m.posStart > 40) return what + ".posStart " + std::to_string(m.posStart);
  return "";
}

// What the loader promises whatever the files hold: every number within its rule.
std::string CheckRanges(const content::LevelPack& pack) {
  if (pack.start.code < -999 || pack.start.code > 999) return "start code";
  // An unreadable start file leaves the start piece unnamed, and the content builds a plain
  // filler in its place.
  if (!pack.start.name.empty())
    if (std::string f = CheckModule(pack.start, "start"); !f.empty()) return f;
  const std::pair<const std::vector<content::ModuleSpec>*, Map_item_type> lists[] = {
      {&pack.handcrafted, Map_item_type::Module},
      {&pack.jump, Map_item_type::Jumping},
      {&pack.obstacle, Map_item_type::Module},
      {&pack.speed, Map_item_type::Speed}};
  for (const auto& [list, type] : lists)
    for (const content::ModuleSpec& m : *list) {
      if (m.type != type) return "module \"" + m.name + "\" has the wrong type";
      if (std::string f = CheckModule(m, m.name); !f.empty()) return f;
    }
  for (const content::BonusSpec& b : pack.bonus)
    if (std::string f = CheckModule(b.module, b.module.name); !f.empty()) return f;
  for (const content::CastleSpec& c : pack.castles)
    if (c.rowSizeEnemy < 1 || c.rowSizeEnemy > 20) return "castle rowSizeEnemy";
  return "";
}

}  // namespace

int FuzzLevelPack(const uint8_t* data, size_t size) {
  QuietLog();
  if (size == 0) return 0;
  Pack& pack = Pack::Get();
  const size_t file = data[0] % kFiles.size();
  if (!WriteFile(pack.File(file), AsText(data + 1, size - 1))) return 0;
  struct Restore {
    Pack& pack;
    size_t file;
    ~Restore() { WriteFile(pack.File(file), pack.shipped[file]); }
  } restore{pack, file};
  ResourceRoot root(pack.root);

  std::vector<std::string> errors;
  const content::LevelPack loaded = content::LoadLevelPack(errors);
  const std::string range = CheckRanges(loaded);
  ML_FUZZ_CHECK(range.empty(), std::string(kFiles[file]) + ": loaded out of range: " + range);
  content::CheckLevelPack(loaded, errors);
  const bool clean = errors.empty();

  // The game builds whatever loaded, faults or not, and must go on.
  FreshStore fresh;
  Scene scene;
  LevelController& lc = scene.CreateObject("LevelController").AddComponent<LevelController>();
  scene.Frame(1.f / 60.f);
  content::BuildLevelContent(scene, lc);
  // Fillers are saved by their code and must read back as the start piece.
  const ItemMapModel* filler =
      lc.prefabStart ? lc.prefabStart->GetComponent<ItemMapModel>() : nullptr;
  ML_FUZZ_CHECK(filler && filler->type == Map_item_type::Module_empty2 &&
                    lc.ModuleOfCode(filler->Code()) == filler,
                std::string(kFiles[file]) + ": the start piece is no filler");
  for (int level : kLevels) {
    lc.listCurr.clear();
    lc.idxCastleCurr = -1;
    lc.emptyDraws = 0;
    PlayerPrefsUtil::Level = level;
    PlayerPrefsUtil::MemMapgen = "";
    PlayerPrefsUtil::memCastleCurr = -1;
    PlayerPrefsUtil::memdataenemy = "";
    Random::SetReplaySeed(static_cast<uint64_t>(level));
    lc.TryLevel(level, true);
    if (!clean) continue;
    // A pack the validator passes must give every level a whole track and its castle.
    const std::string where =
        std::string(kFiles[file]) + " passes the checks, yet level " + std::to_string(level) + " ";
    ML_FUZZ_CHECK(!lc.listCurr.empty(), where + "has no track");
    ML_FUZZ_CHECK(lc.emptyDraws == 0, where + "ran out of modules to draw");
    ML_FUZZ_CHECK(lc.castleZ.has_value(), where + "has no castle");
  }
  if (clean) {  // and every bonus map that is due
    for (int b = 0; b < static_cast<int>(lc.mapItemBonus.size()); ++b) {
      lc.listCurr.clear();
      PlayerPrefsUtil::memIdxbonusMap = b;
      lc.TryLevel(7, true);
      ML_FUZZ_CHECK(lc.listCurr.size() == 1, "bonus map " + std::to_string(b) + " not placed");
    }
  }
  scene.Frame(1.f / 60.f);
  return 0;
}

}  // namespace ml::fuzz
