/*
 * Answers the `ahead` command with a JSON snapshot of what stands in a stretch of z around the
 * crowd, so that a bot can steer by it. The crowd's centre character fixes the stretch. Hazards
 * are then gathered by tag, neutrals and pads by component type, and each find passes the same
 * range test before it is turned into JSON. With no game master, allies controller or centre
 * character there is nothing to measure from, so the answer is an error and not empty lists.
 */
#include "app/DriverTrack.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/Json.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/NeutralController.h"
#include "crowd/PadTriggers.h"
#include "game/GameMaster.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace ml {

namespace {

namespace U = Utilities;

// Half the x extent of what the object's colliders cover, in world units.
float HalfWidth(const GameObject& o) {
  // A mirrored object has a negative scale; without fabs its width would lose against the 0 below.
  const float sx = std::fabs(o.transform().lossyScale().x);
  float hw = 0;
  if (auto* b = o.GetComponent<BoxCollider>()) hw = std::max(hw, b->size.get().x * 0.5f * sx);
  if (auto* s = o.GetComponent<SphereCollider>()) hw = std::max(hw, s->radius.get() * sx);
  if (auto* c = o.GetComponent<CapsuleCollider>()) hw = std::max(hw, c->radius.get() * sx);
  // The widest collider wins: a box of size 3 under scale -2 gives 3 * 0.5 * 2 = 3. An object with
  // none of the three kinds, or with no width, counts as 0.5.
  return hw > 0 ? hw : 0.5f;
}

bool ParseDistance(const std::string& s, float& out) {
  // The number must fill the whole word, so "40m" is refused, as are 0, negatives and NaN.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out > 0 && out <= 1000;
}

}  // namespace

std::optional<std::string> TrackCommand(Scene& scene, const std::vector<std::string>& words) {
  if (words.empty() || words[0] != "ahead") return std::nullopt;
  float dist = 40;
  if (words.size() > 2 || (words.size() == 2 && !ParseDistance(words[1], dist)))
    return json::Error("usage: ahead [DIST] (units, 0 to 1000)");
  GameMaster* gm = GameMaster::Instance;
  AlliesController* allies = gm ? gm->alliesController.get() : nullptr;
  GameObject* centre = allies ? allies->CenterChar() : nullptr;
  if (!centre) return json::Error("no crowd on the track");
  const Vector3 c = centre->transform().position();
  // The stretch starts two units behind the centre, which keeps things beside the crowd in the
  // answer: a centre at z 100 with the default 40 covers 98 to 140.
  const float from = c.z - 2, to = c.z + dist;
  auto within = [&](const GameObject& o) {
    const float z = o.transform().position().z;
    return z >= from && z <= to;
  };
  auto place = [](const GameObject& o, bool width) {
    const Vector3 p = o.transform().position();
    json::Object e;
    e.Add("x", json::Num(p.x)).Add("z", json::Num(p.z));
    if (width) e.Add("hw", json::Num(HalfWidth(o))).Add("name", json::Str(o.name()));
    return e.str();
  };
  std::vector<std::string> hazards, neutrals, pads;
  for (std::string_view tag : {U::OBSTACLE_STANDARD_COLLIDER_TAG,
                               U::FRAGILE_OBSTACLE_STANDARD_COLLIDER, U::TRIGGER_BUTTON_TAG})
    for (GameObject* o : scene.FindGameObjectsWithTag(tag))
      if (within(*o)) hazards.push_back(place(*o, true));
  // A neutral parented directly to the allies controller's object is taken as part of the crowd
  // and left out.
  const Transform* crowd = &allies->gameObject().transform();
  for (NeutralController* n : scene.FindObjectsOfType<NeutralController>())
    if (within(n->gameObject()) && n->gameObject().transform().parent() != crowd)
      neutrals.push_back(place(n->gameObject(), false));
  for (BoostingTrigger* t : scene.FindObjectsOfType<BoostingTrigger>())
    if (within(t->gameObject())) pads.push_back(place(t->gameObject(), true));
  for (JumperTrigger* t : scene.FindObjectsOfType<JumperTrigger>())
    if (within(t->gameObject())) pads.push_back(place(t->gameObject(), true));
  // The entries are JSON text already; quoting them again would turn objects into strings.
  auto raw = [](const std::string& s) { return s; };
  json::Object o;
  o.Add("crowdX", json::Num(c.x))
      .Add("crowdZ", json::Num(c.z))
      .Add("hazards", json::Array(hazards, raw))
      .Add("neutrals", json::Array(neutrals, raw))
      .Add("pads", json::Array(pads, raw));
  return json::Ok(o);
}

}  // namespace ml
