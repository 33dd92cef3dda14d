/*
 * Handles the driver commands about screens, ads, text and layout, and supplies the sound, music,
 * stats and ad fields of the state answer. ScreensCommand either answers a command or returns
 * nullopt so that the caller can try elsewhere. ScreenStateFields keeps a cursor between calls and
 * reports only clips played since the last one; ResetScreensForBoot has to clear that cursor and
 * the ad network before a new game is built. FindAny is shared with the driver and finds hidden
 * objects too.
 */
#include "app/DriverScreens.h"

#include <cmath>

#include "app/Json.h"
#include "economy/PlayerStats.h"
#include "game/AudioManager.h"
#include "game/UIController.h"
#include "platform/adnetwork.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "services/AdsHelper.h"

namespace ml {

GameObject* FindAny(const Scene& scene, const std::string& name) {
  // Active objects first (what a player could touch), then hidden ones for a clear error.
  if (GameObject* o = scene.Find(name)) return o;
  // A depth-first walk with its own stack. Roots are pushed in reverse because the last one pushed
  // is popped first, so the first match in hierarchy order wins when names repeat.
  std::vector<GameObject*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->name() == name) return o;
    const auto& ch = o->transform().children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

namespace {

std::string Ads(const std::vector<std::string>& w) {
  AdNetwork& net = AdNetwork::Instance();
  if (w.size() == 2 && (w[1] == "fill" || w[1] == "nofill")) {
    // Set before Load, so that the retried load already sees the new answer.
    net.SetFill(w[1] == "fill");
    // A new answer from the network: a load that found nothing is tried again.
    if (w[1] == "fill") net.Load();
    return json::Ok();
  }
  if (w.size() == 3 && w[1] == "next") {
    if (w[2] == "reward")
      net.ScriptNext(AdNetwork::Outcome::Reward);
    else if (w[2] == "early")
      net.ScriptNext(AdNetwork::Outcome::Early);
    else if (w[2] == "fail")
      net.ScriptNext(AdNetwork::Outcome::Fail);
    else
      return json::Error("usage: ads next reward|early|fail");
    return json::Ok();
  }
  return json::Error("usage: ads fill|nofill, or ads next reward|early|fail");
}

std::string TextOf(const Scene& scene, const std::string& name) {
  if (name.empty()) return json::Error("usage: text NAME");
  GameObject* o = FindAny(scene, name);
  if (!o) return json::Error("no element named " + name);
  const Text* t = o->GetComponent<Text>();
  // The object's own text comes first, then that of a descendant; `true` includes inactive ones,
  // so a label in a hidden panel can be read.
  if (!t) t = o->GetComponentInChildren<Text>(true);
  if (!t) return json::Error(name + " holds no text");
  json::Object out;
  // "shown" describes the named object, not the descendant the text may have come from.
  out.Add("name", json::Str(name))
      .Add("text", json::Str(t->text))
      .Add("shown", json::Bool(o->activeInHierarchy()));
  return json::Ok(out);
}

std::string StatJson(const Stats& s) {
  return "[" + std::to_string(s.level) + "," + std::to_string(s.value) + "," +
         std::to_string(s.goldRequire) + "]";
}

// What the last state reported of the clips played, per sound manager.
struct SoundCursor {
  const AudioManager* manager = nullptr;
  size_t reported = 0;
};
SoundCursor& Cursor() {
  // Lives as long as the process, so it outlasts a restart of the game; hence the explicit reset
  // for boot.
  static SoundCursor c;
  return c;
}

std::string Layout(const Scene& scene) {
  const LayoutReport r = CheckLayout(scene);
  // Rounds to a tenth of a unit: 12.34 becomes 123.4, then 123, then 12.3.
  auto px = [](float v) { return json::Num(std::round(v * 10.f) / 10.f); };
  json::Object out;
  out.Add("overflow", json::Array(r.overflow, [&](const LayoutReport::Overflow& o) {
            json::Object e;
            e.Add("name", json::Str(o.name))
                .Add("text", json::Str(o.text))
                .Add("box", "[" + px(o.box.x) + "," + px(o.box.y) + "," + px(o.box.width) + "," +
                                px(o.box.height) + "]")
                .Add("needs", "[" + px(o.needs.x) + "," + px(o.needs.y) + "]");
            return e.str();
          }));
  using Pair = std::pair<std::string, std::string>;
  out.Add("overlap", json::Array(r.overlap, [](const Pair& p) {
            return "[" + json::Str(p.first) + "," + json::Str(p.second) + "]";
          }));
  out.Add("texts", json::Array(r.texts, [](const Pair& p) {
            json::Object e;
            e.Add("name", json::Str(p.first)).Add("text", json::Str(p.second));
            return e.str();
          }));
  return json::Ok(out);
}

}  // namespace

void ResetScreensForBoot() {
  AdNetwork::Instance().Reset();
  Cursor() = {};
}

std::optional<std::string> ScreensCommand(Scene& scene, const std::vector<std::string>& words,
                                          const std::string& line) {
  // nullopt means "not my command"; an error string means it was mine but went wrong.
  if (words.empty()) return std::nullopt;
  if (words[0] == "ads") return Ads(words);
  if (words[0] == "endpanel") {
    // What the battle and the bonus levels call at their end, for scripts and tests.
    const bool bonus = words.size() == 3 && words[2] == "bonus";
    // Accepts exactly two or three words, and the third may only be "bonus".
    if (words.size() < 2 || (words[1] != "win" && words[1] != "lose") ||
        (words.size() == 3 && !bonus) || words.size() > 3)
      return json::Error("usage: endpanel win|lose [bonus]");
    if (!UIController::Instance) return json::Error("no screen controller");
    UIController::Instance->OpenEndGamePanel(words[1] == "win", bonus);
    return json::Ok();
  }
  if (words[0] == "layout") return Layout(scene);
  if (words[0] == "text") {
    // Names may hold spaces: the rest of the line.
    const size_t at = line.find("text");
    // The command is the first word, so the first "text" in the line is the command itself, and 4
    // is its length. A name that contains "text" is left whole.
    std::string name = line.substr(at + 4);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    return TextOf(scene, name);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ScreenStateFields() {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> sounds;
  std::string music = "null";
  SoundCursor& cur = Cursor();
  if (AudioManager* am = AudioManager::Instance) {
    // A different manager has its own list of clips, so counting starts from zero.
    if (cur.manager != am) cur = {am, 0};
    // A list shorter than the cursor must have been emptied in between, so all it holds now is
    // new.
    if (cur.reported > am->played.size()) cur.reported = 0;
    for (size_t i = cur.reported; i < am->played.size(); ++i) {
      const std::string& p = am->played[i];
      const size_t colon = p.find(':');
      // Drops everything up to the first colon: "a:b" is reported as "b", and an entry without a
      // colon is kept whole.
      sounds.push_back(colon == std::string::npos ? p : p.substr(colon + 1));
    }
    cur.reported = am->played.size();
    if (am->musicSource.playing) music = json::Str(am->musicSource.clip);
  }
  out.emplace_back("sounds",
                   json::Array(sounds, [](const std::string& s) { return json::Str(s); }));
  out.emplace_back("music", music);
  json::Object stats;
  if (PlayerStats* ps = PlayerStats::Instance) {
    stats.Add("atk", StatJson(ps->playerATK))
        .Add("def", StatJson(ps->playerDEF))
        .Add("coin", StatJson(ps->playerCoinHavest));
  }
  out.emplace_back("stats", stats.str());
  json::Object ads;
  const AdsHelper& ah = AdsHelper::Instance();
  // Derived from the day's total less the current count: 5 and 3 give 2 shown. Widened before
  // subtracting, and a negative result is reported as 0.
  const long long shown =
      static_cast<long long>(ah.currConfig.giftTotalOfday) - ah.countGiftShowOfDay;
  ads.Add("giftShownToday", std::to_string(std::max(0LL, shown)));
  const long long last = ah.tGiftShow;
  // Zero or less means no gift time yet and gives null; otherwise the value is divided by 1000, so
  // 1500 is reported as 1.5.
  ads.Add("lastGiftTime", last > 0 ? json::Num(static_cast<double>(last) / 1000.0) : "null");
  out.emplace_back("ads", ads.str());
  return out;
}

}  // namespace ml
