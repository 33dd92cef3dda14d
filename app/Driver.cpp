/*
 * Turns text command lines into actions on a running game and one-line JSON answers. Run feeds
 * each line to Execute, which splits it into words, handles the commands that work before boot,
 * and demands a built scene for the rest. Game time moves through Advance, which uses the attached
 * front end if there is one and the headless loop otherwise. State puts its answer together from
 * live singletons and the helpers below, falling back to null, zero or saved values where an
 * object is absent. A recorder, when attached, is told of a command before that command takes
 * effect.
 */
#include "app/Driver.h"

#include <charconv>
#include <chrono>
#include <istream>
#include <ostream>
#include <sstream>

#include "app/DriverScreens.h"
#include "app/DriverTrack.h"
#include "app/Json.h"
#include "battle/BattleController.h"
#include "battle/BossEquipment.h"
#include "battle/BossHealthBar.h"
#include "battle/EndgameController.h"
#include "battle/PoolingBullet.h"
#include "bonus/BonusLevelController.h"
#include "bonus/ThemesController.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/AlliesController.h"
#include "crowd/CrowdState.h"
#include "economy/BonusGiftPanel.h"
#include "economy/ChestController.h"
#include "economy/ChestPanelController.h"
#include "economy/CostumeUnlock.h"
#include "economy/PlayerStats.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "level/LevelState.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/ui.h"

#include "platform/cloud_service.h"
#include "services/ServiceSettings.h"
#include "services/ServiceState.h"

namespace ml {

namespace {

// Runs of whitespace count as one separator, so a word is never empty and quotes have no meaning.
// Commands whose argument may hold spaces go back to the raw line through RestAfter.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The end-pointer check makes the whole word count: "12" passes, while "12x" stops at the x and
// fails. An empty word, a leading plus sign and a value too large for long long fail as well.
bool ParseInt(const std::string& s, long long& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// from_chars accepts "inf" and "nan", so the isfinite test is what turns them away. Callers rely
// on it: a NaN would slip through checks such as `s < 0 || s > 1e6f`, since both comparisons are
// false.
bool ParseFloat(const std::string& s, float& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// Parses wide first so that a large number is refused instead of wrapped: "3000000000" fits long
// long but exceeds INT32_MAX (2147483647). `v` is written only on success.
bool ParseInt32(const std::string& s, int& v) {
  long long w;
  if (!ParseInt(s, w) || w < INT32_MIN || w > INT32_MAX) return false;
  v = static_cast<int>(w);
  return true;
}

// The text after the command and its key, as typed (one separating space dropped).
std::string RestAfter(const std::string& line, int words) {
  // Walks the raw line, because Split would lose the spacing inside the value. For "sets k  a b"
  // with words = 2 it passes "sets" and "k", drops one space and returns " a b" with its second
  // space kept.
  size_t i = 0;
  for (int w = 0; w < words; ++w) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  }
  if (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // When nothing follows the counted words, i stands at the end of the line and the result is
  // empty, so `sets KEY` alone stores empty text.
  std::string rest = line.substr(std::min(i, line.size()));
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  return rest;
}

std::string Vec(const Vector3& v) {
  return "[" + json::Num(v.x) + "," + json::Num(v.y) + "," + json::Num(v.z) + "]";
}

std::string XZ(const Vector3& v) {
  return "[" + json::Num(v.x) + "," + json::Num(v.z) + "]";
}

// Compares addresses, not contents, so two fighters with equal stats stay distinct.
bool Holds(const std::vector<Ref<FighterRecord>>& list, const FighterRecord* f) {
  for (const auto& r : list)
    if (r.get() == f) return true;
  return false;
}

// The castle battle of the current level, or null when none is under way.
std::string BattleState() {
  const EndgameController* eg = EndgameController::Instance;
  const BattleController* b = eg ? eg->battleController.get() : nullptr;
  // The `<` test relies on the EndgameStates values being ordered by progress: any state before
  // Prebattle gives "null", as do armies that have not been built yet.
  if (!b || !b->ArmiesBuilt() || eg->CurrentState() < EndgameStates::Prebattle) return "null";
  // One lambda serves both sides; `enemy` picks the engaged and waiting lists that belong to the
  // army passed in, so the two arguments must agree.
  const auto fighters = [&](const std::vector<Ref<FighterRecord>>& army, bool enemy) {
    const auto& engaged = enemy ? b->listEnemyfighted : b->listAllyfighted;
    const auto& waiting = enemy ? b->listIdx4fightingEnemy : b->listIdx4fightingAlly;
    std::vector<std::string> out;
    for (const auto& r : army) {
      const FighterRecord* f = r.get();
      // Empty references are left out, so an index in the reported array may be lower than the
      // fighter's index in the army list.
      if (!f) continue;
      json::Object o;
      if (enemy) o.Add("typeEnemy", std::to_string(f->info.typeEnemy));
      o.Add("blood", json::Num(f->info.blood))
          .Add("power", json::Num(f->info.power))
          .Add("armor", json::Num(f->info.armor))
          .Add("originBlood", json::Num(f->info.originBlood))
          .Add("engaged", json::Bool(Holds(engaged, f)))
          .Add("waiting", json::Bool(Holds(waiting, f)));
      out.push_back(o.str());
    }
    // The elements are JSON text already; running them through json::Str here would turn each
    // object into a quoted string.
    return json::Array(out, [](const std::string& x) { return x; });
  };
  const auto slots = [](const std::vector<Vector3>& list) {
    return json::Array(list, [](const Vector3& v) { return XZ(v); });
  };
  json::Object o;
  o.Add("allies", fighters(b->allyCrowd, false))
      .Add("enemies", fighters(b->enemyCrowd, true))
      .Add("allySlots", slots(b->deployingPositionsAlly))
      .Add("enemySlots", slots(b->deployingPositionsEnemy))
      .Add("allyAnchor", XZ(b->deployingAnchorAlly))
      .Add("enemyAnchor",
           b->deployingAnchorEnemy ? XZ(b->deployingAnchorEnemy->transform().position()) : "null")
      .Add("totalPowerAllies", json::Num(b->totalPowerAllies))
      .Add("totalPowerEnemies", json::Num(b->totalPowerEnemies))
      .Add("maxkCurr4Fight", json::Num(b->maxkCurr4Fight))
      .Add("minkCurr4Fight", json::Num(b->minkCurr4Fight))
      .Add("totalTimeBattle", json::Num(b->totalTimeBattle));
  // Stays "null" only when the battle has no boss bar at all. A bar that exists but is hidden
  // still reports its numbers, with "shown" false.
  std::string bar = "null";
  if (const BossHealthBar* hp = b->hpBoss.get()) {
    const GameObject* display = hp->hpBar.get();
    json::Object h;
    // "text" is the health cut toward zero, while "value" keeps the fraction: 12.7 gives the text
    // "12".
    h.Add("shown", json::Bool(display && display->activeInHierarchy()))
        .Add("value", json::Num(hp->currentHealth))
        .Add("max", json::Num(hp->maxHealth))
        .Add("text", json::Str(std::to_string(static_cast<long long>(hp->currentHealth))));
    bar = h.str();
  }
  o.Add("bossBar", bar);
  const PoolingBullet* pool = PoolingBullet::Instance;
  o.Add("bulletsInUse", std::to_string(pool ? pool->listUse.size() : 0))
      .Add("bulletsFree", std::to_string(pool ? pool->listFree.size() : 0));
  std::string bossGun = "null", bossCostume = "null";
  // Only the front of the enemy list is looked at, and only typeEnemy 1 counts as a boss there.
  // Otherwise both fields stay "null".
  if (!b->enemyCrowd.empty() && b->enemyCrowd.front() &&
      b->enemyCrowd.front()->info.typeEnemy == 1) {
    const GameObject& boss = b->enemyCrowd.front()->gameObject();
    if (const auto* eq = boss.GetComponent<BossEquipment>())
      bossGun = std::to_string(eq->currentGunIndex);
    // A negative shownCostume means no costume to report, so the field stays "null" rather than
    // showing the negative index.
    if (const auto* co = boss.GetComponent<BossCostumes>(); co && co->shownCostume >= 0)
      bossCostume = std::to_string(co->shownCostume);
  }
  o.Add("bossGun", bossGun).Add("bossCostume", bossCostume);
  return o.str();
}

std::string CameraState() {
  const GameMaster* gm = GameMaster::Instance;
  // Each link of the chain may be missing and passes null to the next. Only the virtual camera is
  // required for an answer; without a target just that one field becomes "null".
  const CameraController* cam = gm ? gm->cameraController.get() : nullptr;
  const VirtualCamera* vcam = cam ? cam->virtualCamera.get() : nullptr;
  const GameObject* target = cam ? cam->followingTarget.get() : nullptr;
  if (!vcam) return "null";
  json::Object o;
  o.Add("target", target ? Vec(target->transform().position()) : "null")
      .Add("euler", Vec(vcam->transform().eulerAngles()))
      .Add("fov", json::Num(vcam->fieldOfView))
      .Add("offset", Vec(vcam->followOffset));
  return o.str();
}

// The wave-defence level's counters (null elsewhere) and the colours of the current palette.
void AddBonusState(json::Object& o) {
  if (BonusLevelController* b = BonusLevelController::Instance) {
    json::Object bonus;
    bonus.Add("allyCount", std::to_string(b->allyCount))
        .Add("enemyCount", std::to_string(b->enemyCount))
        .Add("currentEnemy", std::to_string(b->currentEnemy))
        .Add("enemyDeathCount", std::to_string(b->enemyDeathCount))
        .Add("turnCount", std::to_string(b->turnCount))
        .Add("canSpawn", json::Bool(b->canSpawn));
    o.Add("bonus", bonus.str());
  } else {
    // The key is written in both branches, so a reader can count on "bonus" being present and test
    // it for null.
    o.Add("bonus", "null");
  }
  const auto rgb = [](const Color& c) {
    return "[" + json::Num(c.r) + "," + json::Num(c.g) + "," + json::Num(c.b) + "]";
  };
  const auto mat = [&](const MaterialPtr& m) { return m ? rgb(m->color) : std::string("null"); };
  ThemesController* themes =
      GameMaster::Instance ? GameMaster::Instance->GetComponent<ThemesController>() : nullptr;
  // Leaving early is fine only because the palette is the last thing added; a field added after it
  // would be missing whenever there are no themes.
  if (!themes) {
    o.Add("palette", "null");
    return;
  }
  json::Object palette;
  palette.Add("ally", mat(themes->baseAllyMaterial))
      .Add("path", mat(themes->baseRunningPathMaterial))
      .Add("fence", mat(themes->baseFenceMaterial))
      .Add("obstacle", mat(themes->baseObstacleMaterial))
      .Add("landscape", mat(themes->terrainPlaneMaterial))
      .Add("fog", rgb(RenderSettings::fogColor))
      .Add("sky", Camera::main() ? rgb(Camera::main()->backgroundColor) : std::string("null"));
  o.Add("palette", palette.str());
}

// Costumes, the chest room and the bonus gift: "owned", "worn", "chests" (while the room is
// open) and "bonusGift".
void AddOutfitState(json::Object& o, const Scene& scene) {
  const auto str = [](const std::string& s) { return json::Str(s); };
  o.Add("owned", json::Array(OwnedCostumes(), str));
  // The live stats object wins while it exists; before that, the saved outfit is reported. State
  // treats coins and keys the same way.
  o.Add("worn", json::Str(PlayerStats::Instance ? PlayerStats::Instance->currentCostumeItem
                                                : PlayerPrefsUtil::CurrentItemOutfit.get()));
  const auto* room = scene.FindObjectOfType<ChestPanelController>();
  // Unlike "bonus" or "palette", the "chests" key is left out altogether while the room is closed,
  // so a reader must test for its presence.
  if (room && room->isActiveAndEnabled()) {
    std::vector<std::string> chests;
    for (const ChestController* c : room->Chests()) {
      json::Object ch;
      // "reward" has two JSON types: a string when the chest holds a named item, and a number of
      // coins when itemName is empty.
      ch.Add("open", json::Bool(c->isOpen))
          .Add("reward",
               c->itemName.empty() ? std::to_string(c->coinReward) : json::Str(c->itemName));
      chests.push_back(ch.str());
    }
    o.Add("chests", json::Array(chests, [](const std::string& s) { return s; }));
  }
  const auto* gift = scene.FindObjectOfType<BonusGiftPanel>();
  // While the panel is active its own progress value is reported, otherwise the saved one. The
  // cast gives both branches the same type.
  o.Add("bonusGift", json::Num(gift && gift->isActiveAndEnabled()
                                   ? gift->processValue
                                   : static_cast<float>(PlayerPrefsUtil::ProcessGiftBonus.get())));
}

}  // namespace

Driver::Driver(GameOptions options) : app_(std::move(options)) {}

bool Driver::Advance(int frames) {
  // Headless frames have no window to lose, so this path always reports success. False can come
  // only from a front end, and it also sets quit_, so Run stops after writing the current answer.
  if (!frontEnd_) {
    headless::Advance(*app_.scene(), frames);
    return true;
  }
  if (frontEnd_->Advance(*app_.scene(), frames)) return true;
  quit_ = true;  // nobody is left to watch the window
  return false;
}

std::string Driver::Boot() {
  // A bot on a folder another copy owns would play, and be told nothing was saved, for ever.
  if (!frontEnd_ && app_.store().ownedElsewhere())
    return json::Error(
        "the data folder is in use by another copy of the game; give this one a "
        "--data-dir of its own");
  // The ad network and the sound cursor live outside the scene and would carry over from the
  // previous game on a restart. They are cleared before Build, so nothing the build sets up there
  // is wiped.
  ResetScreensForBoot();
  app_.Build();
  // From here on `screen` and a second `boot` are refused, even if the frame below finds the
  // window closed.
  booted_ = true;
  // One frame runs before the answer, so the first query after boot sees a scene that has already
  // been stepped.
  return Advance(1) ? json::Ok() : json::Error("the window was closed");
}

std::string Driver::Screenshot(const std::string& path) {
  if (!frontEnd_) return json::Error("nothing is drawn headless: screenshot needs the window");
  if (path.empty()) return json::Error("usage: screenshot FILE");
  int width = 0, height = 0;
  std::string error;
  if (!frontEnd_->Screenshot(*app_.scene(), path, width, height, error))
    return json::Error("screenshot not saved: " + error);
  json::Object o;
  o.Add("path", json::Str(path))
      .Add("width", std::to_string(width))
      .Add("height", std::to_string(height));
  return json::Ok(o);
}

std::string Driver::Execute(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const auto words = Split(line);
  // Looking at words[0][0] is valid because Split yields no empty words. The empty answer tells
  // Run to print nothing for blank and comment lines.
  if (words.empty() || words[0][0] == '#') return "";
  const std::string& cmd = words[0];
  const size_t argc = words.size() - 1;
  // Checks the scene as well as the flag, because the handlers after this gate dereference
  // app_.scene() without testing it.
  auto needBoot = [&]() -> bool { return booted_ && app_.scene(); };

  if (cmd == "quit") {
    quit_ = true;
    return json::Ok();
  }
  if (cmd == "screen") {
    int w, h;
    if (argc != 2 || !ParseInt32(words[1], w) || !ParseInt32(words[2], h) || w <= 0 || h <= 0 ||
        w > 16384 || h > 16384)
      return json::Error("usage: screen W H (positive pixels)");
    if (booted_) return json::Error("screen must come before boot");
    std::string error;
    // The front end is asked before the options change, so a refused size leaves the earlier one
    // in place.
    if (frontEnd_ && !frontEnd_->SetScreenSize(w, h, error))
      return json::Error("screen size not taken: " + error);
    app_.options().screenWidth = w;
    app_.options().screenHeight = h;
    return json::Ok();
  }
  if (cmd == "seed") {
    long long s;
    if (argc != 1 || !ParseInt(words[1], s)) return json::Error("usage: seed N");
    // The cast lets negative seeds through by wrapping them: -1 becomes 18446744073709551615. The
    // seed is set directly, so this works before boot.
    Random::SetReplaySeed(static_cast<uint64_t>(s));
    return json::Ok();
  }
  if (cmd == "set" || cmd == "setf" || cmd == "sets") {
    if (argc < 1) return json::Error("usage: " + cmd + " KEY VALUE");
    if (recorder_ && booted_) recorder_->Command(line);  // before boot the store dump carries it
    const std::string& key = words[1];
    // The failure count is taken before the write and compared afterwards, which ties an error to
    // this command and not to an earlier failed write.
    const int failedBefore = PlayerPrefs::Current().failedWrites();
    if (cmd == "set") {
      int v;
      if (argc != 2 || !ParseInt32(words[2], v)) return json::Error("usage: set KEY INT (32-bit)");
      PlayerPrefs::SetInt(key, v);
    } else if (cmd == "setf") {
      float v;
      if (argc != 2 || !ParseFloat(words[2], v)) return json::Error("usage: setf KEY FLOAT");
      PlayerPrefs::SetFloat(key, v);
    } else {
      // Takes the value from the raw line, so inner spaces survive and no argument count is
      // checked, unlike the two numeric forms.
      PlayerPrefs::SetString(key, RestAfter(line, 2));
    }
    // The value is in memory either way; a bot must still hear that it was not saved.
    if (PlayerPrefs::Current().failedWrites() != failedBefore)
      return json::Error("not saved (kept in memory for this run): " +
                         PlayerPrefs::Current().lastWriteError());
    return json::Ok();
  }
  if (cmd == "get") {
    if (argc != 1) return json::Error("usage: get KEY");
    return Get(words[1]);
  }
  if (cmd == "boot" || cmd == "restart") {
    if (cmd == "boot" && booted_) return json::Error("already booted; use restart");
    // booted_ still holds its old value here and tells the first build from later ones. A
    // `restart` sent before any boot therefore begins the recording and is written as "boot".
    if (recorder_) {
      // The first boot takes the store before the build stores anything; a restart keeps it.
      if (!booted_) recorder_->Begin(Random::ReplaySeed(), app_.store());
      recorder_->Boot(booted_ ? "restart" : "boot");
    }
    return Boot();
  }
  // Everything above works without a scene; everything below may use it. A new command that
  // touches the scene belongs after this line.
  if (!needBoot()) return json::Error("not booted: send boot first");
  // The pointer and the frames reach the recording through Input; what else changes the game,
  // or what a query resets (the sounds and events since the last one), is written as it came.
  if (recorder_ && IsRecorded(cmd)) recorder_->Command(line);

  if (cmd == "frames") {
    int n;
    // Zero is allowed. At 1/60 s a frame, the upper limit comes to about 166,667 s, or some 46
    // hours of game time.
    if (argc != 1 || !ParseInt32(words[1], n) || n < 0 || n > 10'000'000)
      return json::Error("usage: frames N (0 or more)");
    return Advance(n) ? json::Ok() : json::Error("the window was closed");
  }
  if (cmd == "wait") {
    float s;
    // At 60 frames a second the limit of 1e6 s is 60 million frames, which still fits an int.
    if (argc != 1 || !ParseFloat(words[1], s) || s < 0 || s > 1e6f)
      return json::Error("usage: wait SECONDS (0 or more)");
    return Advance(headless::FramesFor(s)) ? json::Ok() : json::Error("the window was closed");
  }
  if (cmd == "down" || cmd == "move") {
    float x, y;
    if (argc != 2 || !ParseFloat(words[1], x) || !ParseFloat(words[2], y))
      return json::Error("usage: " + cmd + " X Y (screen pixels)");
    // The pointer commands only feed Input and run no frames, so a script has to follow them with
    // `frames` or `wait` to let the game react.
    if (cmd == "down")
      Input::FeedDown(x, y);
    else
      Input::FeedMove(x, y);
    return json::Ok();
  }
  if (cmd == "up") {
    Input::FeedUp();
    return json::Ok();
  }
  if (cmd == "press") {
    if (argc != 1) return json::Error("usage: press NAME");
    return Press(words[1]);
  }
  if (cmd == "kill") return Kill();
  if (cmd == "state") return State();
  if (cmd == "find") {
    if (argc < 1) return json::Error("usage: find NAME");
    return Find(RestAfter(line, 1));  // object names may hold spaces ("CM vcam1")
  }
  if (cmd == "events") return Events();
  // The default is passed as text so that Settle parses and range-checks both cases in one place.
  if (cmd == "settle") return Settle(argc ? words[1] : "5");
  if (cmd == "remote") return Remote(RestAfter(line, 1));          // paths may hold spaces
  if (cmd == "screenshot") return Screenshot(RestAfter(line, 1));  // paths may hold spaces
  // Both helpers return nullopt for a command that is not theirs, while a usage error counts as an
  // answer and ends the search. The first helper that knows a name wins.
  if (auto answer = ScreensCommand(*app_.scene(), words, line)) return *answer;
  if (auto answer = TrackCommand(*app_.scene(), words)) return *answer;
  // Testing aids: the outcome without playing the battle.
  if (cmd == "win") return LevelWin() ? json::Ok() : json::Error("no level to win");
  if (cmd == "lose")
    return LevelLose() ? json::Ok() : json::Error("no battle to lose (no level, or a bonus level)");
  return json::Error("unknown command: " + cmd);
}

bool Driver::IsRecorded(const std::string& cmd) {
  // A new command that changes the game or empties a buffer must be listed here, or a recording
  // will lack it. "ads" and "endpanel" are carried out by ScreensCommand, but the check comes
  // before dispatch and so needs their names too.
  static const char* const kRecorded[] = {"press",  "kill", "state",    "events", "settle",
                                          "remote", "ads",  "endpanel", "win",    "lose"};
  for (const char* c : kRecorded)
    if (cmd == c) return true;
  return false;
}

std::string Driver::Get(const std::string& key) {
  json::Object o;
  o.Add("key", json::Str(key));
  // The stored kind picks the getter, so a value is read back as the type it was written with. An
  // unknown key is not an error: it answers ok with type "none" and a null value.
  switch (PlayerPrefs::KindOf(key)) {
    case StoreKind::Int:
      o.Add("type", "\"int\"").Add("value", std::to_string(PlayerPrefs::GetInt(key, 0)));
      break;
    case StoreKind::Float:
      o.Add("type", "\"float\"").Add("value", json::Num(PlayerPrefs::GetFloat(key, 0)));
      break;
    case StoreKind::Text:
      o.Add("type", "\"text\"").Add("value", json::Str(PlayerPrefs::GetString(key, "")));
      break;
    case StoreKind::None:
      o.Add("type", "\"none\"").Add("value", "null");
      break;
  }
  return json::Ok(o);
}

std::string Driver::Press(const std::string& name) {
  // FindAny also returns hidden objects, which lets the answer tell a hidden element from one that
  // does not exist. The checks go from missing to hidden to having no action, so the first reason
  // that applies is reported.
  GameObject* o = FindAny(*app_.scene(), name);
  if (!o) return json::Error("no element named " + name);
  if (!o->activeInHierarchy()) return json::Error(name + " is hidden");
  if (!UISystem::Press(*o)) return json::Error(name + " has no action");
  return json::Ok();
}

std::string Driver::Kill() {
  AlliesController* allies =
      GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
  if (!allies || allies->AlliesCrowd().empty()) return json::Error("the crowd is empty");
  // Takes the last entry of the crowd list, whose reference may be empty even though the list is
  // not.
  GameObject* last = allies->AlliesCrowd().back().get();
  if (!last) return json::Error("the last crowd member is gone");
  allies->KillAnAlly(*last);
  return json::Ok();
}

// Not a pure read: ScreenStateFields moves the sound cursor on, so each call lists only the clips
// played since the previous one. That is why "state" is among the recorded commands.
std::string Driver::State() {
  json::Object o;
  GameMaster* gm = GameMaster::Instance;
  o.Add("gameStates", std::to_string(static_cast<int>(GameMaster::gameStates)));
  o.Add("endgameState",
        std::to_string(EndgameController::Instance
                           ? static_cast<int>(EndgameController::Instance->CurrentState())
                           : 0));
  o.Add("level", std::to_string(PlayerPrefsUtil::Level));
  o.Add("bonusIndex", std::to_string(PlayerPrefsUtil::memIdxbonusMap));
  o.Add("secondPlay", std::to_string(PlayerPrefsUtil::IsSecondPlay));
  o.Add("roadLength", json::Num(gm ? gm->RoadLength() : 0));
  o.Add("camZ", json::Num(gm ? gm->camZ : 0));
  o.Add("camAngle", json::Num(gm ? gm->camAngle : 0));

  std::vector<std::string> xs, zs;
  int commander = -1;
  if (AlliesController* allies = gm ? gm->alliesController.get() : nullptr) {
    const auto& crowd = allies->AlliesCrowd();
    for (size_t i = 0; i < crowd.size(); ++i) {
      GameObject* m = crowd[i].get();
      // An empty reference is reported at 0 instead of being skipped, which keeps x, z and the
      // commander index in step. With three members and the second one gone, the third still has
      // index 2.
      const Vector3 p = m ? m->transform().position() : Vector3(0);
      xs.push_back(json::Num(p.x));
      zs.push_back(json::Num(p.z));
      // Stays -1 when no member in the list is the centre character.
      if (m && m == allies->CenterChar()) commander = static_cast<int>(i);
    }
  }
  auto raw = [](const std::string& s) { return s; };
  json::Object crowd;
  crowd.Add("count", std::to_string(xs.size()))
      .Add("x", json::Array(xs, raw))
      .Add("z", json::Array(zs, raw))
      .Add("commander", std::to_string(commander));
  for (const auto& [name, value] : CrowdMemberFields()) crowd.Add(name, value);
  o.Add("crowd", crowd.str());
  for (const auto& [name, value] : CrowdRunFields()) o.Add(name, value);
  o.Add("coins", std::to_string(PlayerStats::Instance ? PlayerStats::Instance->currentCoins
                                                      : PlayerPrefsUtil::CurrentCoinPlayer.get()));
  o.Add("keys", std::to_string(PlayerStats::Instance ? PlayerStats::Instance->currentKeys
                                                     : PlayerPrefsUtil::CurrentKeyPlayer.get()));

  std::vector<std::string> panels;
  if (UIController* ui = UIController::Instance) {
    // Names come out in the order of this list, not in drawing order. A panel must be added here
    // to be reported, and one that is missing or hidden is passed over.
    for (const Ref<GameObject>* p :
         {&ui->panelStart, &ui->menuUI, &ui->ingameUI, &ui->settingOption, &ui->outfitMenu,
          &ui->winPanel, &ui->losePanel, &ui->bonusGiftPanel, &ui->surpriseGift,
          &ui->chestRewardPanel, &ui->ratingPanel, &ui->halloweenGiftPopup, &ui->levelDisplay,
          &ui->tutorial, &ui->tutorialBonusLevel, &ui->btnSpawnAlly})
      if (GameObject* g = p->get(); g && g->activeInHierarchy()) panels.push_back(g->name());
  }
  o.Add("panels", json::Array(panels, [](const std::string& s) { return json::Str(s); }));
  o.Add("time", json::Num(Time::time()));
  for (const auto& [name, value] : LevelStateFields()) o.Add(name, value);
  o.Add("battle", BattleState());
  o.Add("camera", CameraState());
  for (const auto& [name, value] : ServiceStateFields()) o.Add(name, value);
  AddBonusState(o);
  for (const auto& [name, value] : ScreenStateFields()) o.Add(name, value);
  AddOutfitState(o, *app_.scene());
  return json::Ok(o);
}

std::string Driver::Find(const std::string& name) {
  // Uses the scene's own lookup without the fallback that Press has, so hidden objects are
  // answered with an error.
  GameObject* g = app_.scene()->Find(name);
  if (!g) return json::Error("no active object named " + name);
  std::vector<std::string> children;
  // Direct children only, active or not; going deeper takes another `find` with a child's name.
  for (GameObject* c : g->transform().children()) children.push_back(c->name());
  json::Object o;
  o.Add("name", json::Str(g->name()))
      .Add("active", json::Bool(g->activeInHierarchy()))
      .Add("position", Vec(g->transform().position()))
      .Add("euler", Vec(g->transform().eulerAngles()))
      .Add("children", json::Array(children, [](const std::string& s) { return json::Str(s); }));
  return json::Ok(o);
}

std::string Driver::Events() {
  std::vector<std::string> items;
  // Draining removes the events, including those of the channels skipped below, so each event is
  // reported by at most one call.
  for (const AnalyticsEvent& e : Analytics::Drain()) {
    // Named analytics events reach every channel once, as "engine"; attribution has its own.
    if (e.channel != "engine" && e.channel != "attribution") continue;
    json::Object params;
    for (const auto& [k, v] : e.params) params.Add(k, json::Str(v));
    json::Object item;
    item.Add("name", json::Str(e.name))
        .Add("params", params.str())
        .Add("channel", json::Str(e.channel));
    items.push_back(item.str());
  }
  json::Object o;
  o.Add("events", json::Array(items, [](const std::string& s) { return s; }));
  // Events nobody asked for in time are dropped, oldest first, so a long run stays small.
  o.Add("dropped", std::to_string(Analytics::TakeDropped()));
  return json::Ok(o);
}

std::string Driver::Settle(const std::string& seconds) {
  float limit;
  if (!ParseFloat(seconds, limit) || limit < 0 || limit > 60)
    return json::Error("usage: settle [SECONDS] (0 to 60 of real time, default 5)");
  // Frames run until the answers of other threads have arrived and been handled, three frames
  // in a row with nothing left; game time moves on by one frame each.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(limit * 1000));
  // `quiet` counts idle frames in a row, `frames` all frames run, so that the caller learns how
  // far game time moved.
  int quiet = 0, frames = 0;
  while (quiet < 3) {
    const double left =
        std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    // Running out of time is not an error: the loop ends and the answer is ok with "settled"
    // false. A limit of 0 will normally end here before any frame runs.
    if (left < 0) break;
    // The wait gets only the time that is left, so the limit covers the whole loop and not each
    // round.
    const bool idle = WaitForServiceWorkers(left);
    if (!Advance(1)) return json::Error("the window was closed");
    ++frames;
    // One busy round starts the count again: idle, idle, busy, idle gives 1, 2, 0, 1. An answer
    // handled in a frame may start new work, so a single idle round proves little.
    quiet = idle ? quiet + 1 : 0;
  }
  json::Object o;
  o.Add("settled", json::Bool(quiet >= 3)).Add("frames", std::to_string(frames));
  return json::Ok(o);
}

std::string Driver::Remote(const std::string& path) {
  if (path.empty()) return json::Error("usage: remote FILE");
  std::string document, error;
  // The size limit applies while reading, so an oversized file is refused before anything reaches
  // the service.
  if (!CloudService::ReadBounded(path, ServiceSettings::kMaxRemoteDocument, document, error))
    return json::Error("remote document not read: " + error);
  if (!DeliverRemoteDocument(document, error))
    return json::Error("remote document refused: " + error);
  // The service hands its values over on the frame loop: one frame applies them.
  return Advance(1) ? json::Ok() : json::Error("the window was closed");
}

int Driver::Run(std::istream& in, std::ostream& out) {
  // quit_ is tested before getline, so after `quit` or a closed window the loop ends without
  // waiting for another line.
  for (std::string line; !quit_ && std::getline(in, line);) {
    const std::string answer = Execute(line);
    // Flushed after each answer, so a program on the other end of a pipe can wait for the reply
    // before sending its next command.
    if (!answer.empty()) out << answer << '\n' << std::flush;
  }
  return 0;
}

}  // namespace ml
