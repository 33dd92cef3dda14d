/*
 * Loads the theme colours from a JSON resource and checks that they can be told apart. The two
 * passes share one error list: LoadThemePalettes drops bad entries and names their fields, then
 * CheckThemePalettes counts what is left and measures colour distances in Lab space. Apart from an
 * unreadable file, an error does not end a pass, so one run reports many. A loaded set can
 * therefore be short or empty, and needs the check before use; BuiltIn gives a set without any
 * file.
 */
#include "bonus/ThemePalettes.h"

#include <cmath>
#include <optional>

#include "platform/resources.h"
#include "core/JsonDecoder.h"

namespace ml {

namespace {

float Linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Vector3 Lab(const Color& c) {
  const float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
  // sRGB to XYZ (D65), normalised by the white point.
  const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  // The cube root is replaced near black by a straight line; both give about 0.207 at the limit,
  // so there is no jump.
  const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.f / 116.f; };
  const float fx = f(x), fy = f(y), fz = f(z);
  // Packed as x = L, y = a, z = b. White comes out near (100, 0, 0) and black at (0, 0, 0).
  return {116.f * fy - 16.f, 500.f * (fx - fy), 200.f * (fy - fz)};
}

// Name("paths", 2, "fence") gives "paths[2].fence", the form the error messages use.
std::string Name(const char* list, size_t i, const char* member = nullptr) {
  std::string s = std::string(list) + "[" + std::to_string(i) + "]";
  if (member) s += std::string(".") + member;
  return s;
}

// Turns JSON values into colours and lists. A failed ReadColor or List adds one message and
// returns empty, so callers just skip the value. The error list is held by reference and has to
// outlive the reader.
class PaletteReader {
 public:
  PaletteReader(std::string file, std::vector<std::string>& errors)
      : file_(std::move(file)), errors_(errors) {}

  void Error(const std::string& field, const std::string& what) {
    errors_.push_back(file_ + ": " + field + ": " + what);
  }

  std::optional<Color> ReadColor(const JsonValue* v, const std::string& field) {
    // Null is accepted, so the result of Find can be passed straight in.
    if (!v) {
      Error(field, "missing");
      return std::nullopt;
    }
    if (!v->IsArray() || v->size() != 3) {
      Error(field, "must be [r, g, b]");
      return std::nullopt;
    }
    float c[3];
    for (size_t i = 0; i < 3; ++i) {
      const JsonValue& e = (*v)[i];
      const double d = e.AsDouble(-1);
      // A non-number reads as -1 and fails the range too. The range is written negated so that
      // NaN, which fails every comparison, is refused as well.
      if (!e.IsNumber() || !(d >= 0 && d <= 1)) {
        Error(field, "components must be numbers from 0 to 1");
        return std::nullopt;
      }
      c[i] = static_cast<float>(d);
    }
    return Color{c[0], c[1], c[2], 1};
  }

  const JsonValue* List(const JsonValue& root, const char* name) {
    const JsonValue* v = root.Find(name);
    if (!v) {
      Error(name, "missing");
      return nullptr;
    }
    if (!v->IsArray()) {
      Error(name, "must be a list");
      return nullptr;
    }
    return v;
  }

  // Reports without stopping the read, so a misspelt "fense" gives two messages: an unknown member
  // and a missing fence.
  void OnlyKnown(const JsonValue& obj, const std::string& field,
                 std::initializer_list<const char*> known) {
    for (const auto& [key, value] : obj.AsObject()) {
      bool ok = false;
      for (const char* k : known) ok = ok || key == k;
      if (!ok) Error(field.empty() ? key : field + "." + key, "unknown member");
    }
  }

 private:
  std::string file_;
  std::vector<std::string>& errors_;
};

}  // namespace

// Straight-line distance in Lab: 0 for equal colours, about 100 between black and white.
float ColorDistance(const Color& a, const Color& b) {
  const Vector3 d = Lab(a) - Lab(b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Scales the stored sRGB values directly, so a channel of 0.78 becomes 0.273.
Color PitShade(const Color& path) {
  return {path.r * 0.35f, path.g * 0.35f, path.b * 0.35f, 1};
}

ThemePalettes ThemePalettes::BuiltIn() {
  ThemePalettes p;
  p.crowd = {{0.2f, 0.45f, 0.95f, 1},  {0.1f, 0.7f, 0.85f, 1},  {0.2f, 0.75f, 0.35f, 1},
             {0.55f, 0.3f, 0.9f, 1},   {0.95f, 0.85f, 0.2f, 1}, {0.1f, 0.35f, 0.65f, 1},
             {0.95f, 0.45f, 0.75f, 1}, {0.35f, 0.9f, 0.7f, 1}};
  const ThemePalettes::Path path{{0.78f, 0.74f, 0.66f, 1}, {0.95f, 0.94f, 0.9f, 1}};
  const Landscape land{{0.42f, 0.68f, 0.4f, 1}, {0.72f, 0.86f, 0.95f, 1}, {0.55f, 0.78f, 0.95f, 1}};
  // One entry is repeated up to the minimum; CheckThemePalettes counts entries and does not ask
  // for different ones.
  p.paths.assign(kMinPaths, path);
  p.obstacles = {{0.85f, 0.2f, 0.18f, 1}, {0.95f, 0.45f, 0.1f, 1}, {0.75f, 0.1f, 0.35f, 1},
                 {0.2f, 0.2f, 0.22f, 1},  {0.9f, 0.3f, 0.45f, 1},  {0.6f, 0.25f, 0.1f, 1}};
  p.landscapes.assign(kMinLandscapes, land);
  return p;
}

// There is no success flag: a caller sees a failure by errors having grown. Old messages in the
// list are kept.
ThemePalettes LoadThemePalettes(std::vector<std::string>& errors, const std::string& resource) {
  const std::string file = resource + ".json";
  PaletteReader r(file, errors);
  ThemePalettes p;
  const std::optional<std::string> text = Resources::LoadText(resource);
  if (!text) {
    errors.push_back(file + ": missing");
    return p;
  }
  JsonDecoder decoder;
  const JsonValue root = decoder.DecodeText(*text);
  if (!decoder.errorMessage.empty() || !root.IsObject()) {
    errors.push_back(file + ": not a JSON object " + decoder.errorMessage);
    return p;
  }
  r.OnlyKnown(root, "", {"enemy", "crowd", "paths", "obstacles", "landscapes"});
  // A missing or bad enemy colour leaves the default of the type in place.
  if (auto c = r.ReadColor(root.Find("enemy"), "enemy")) p.enemy = *c;
  for (const char* name : {"crowd", "obstacles"}) {
    const JsonValue* list = r.List(root, name);
    if (!list) continue;
    // Dropped entries close the gap. If crowd[1] is bad, the file's crowd[2] becomes p.crowd[1],
    // and CheckThemePalettes reports it under that lower index.
    for (size_t i = 0; i < list->size(); ++i)
      if (auto c = r.ReadColor(&(*list)[i], Name(name, i)))
        (std::string(name) == "crowd" ? p.crowd : p.obstacles).push_back(*c);
  }
  if (const JsonValue* list = r.List(root, "paths")) {
    for (size_t i = 0; i < list->size(); ++i) {
      const JsonValue& e = (*list)[i];
      if (!e.IsObject()) {
        r.Error(Name("paths", i), "must be an object with path and fence");
        continue;
      }
      r.OnlyKnown(e, Name("paths", i), {"path", "fence"});
      // The fence always comes with its path: an entry missing either is dropped whole.
      auto path = r.ReadColor(e.Find("path"), Name("paths", i, "path"));
      // Both members are read before the test, so a single run reports faults in either.
      auto fence = r.ReadColor(e.Find("fence"), Name("paths", i, "fence"));
      if (path && fence) p.paths.push_back({*path, *fence});
    }
  }
  if (const JsonValue* list = r.List(root, "landscapes")) {
    for (size_t i = 0; i < list->size(); ++i) {
      const JsonValue& e = (*list)[i];
      if (!e.IsObject()) {
        r.Error(Name("landscapes", i), "must be an object with land, fog and sky");
        continue;
      }
      r.OnlyKnown(e, Name("landscapes", i), {"land", "fog", "sky"});
      auto land = r.ReadColor(e.Find("land"), Name("landscapes", i, "land"));
      auto fog = r.ReadColor(e.Find("fog"), Name("landscapes", i, "fog"));
      auto sky = r.ReadColor(e.Find("sky"), Name("landscapes", i, "sky"));
      // As with paths, an entry is taken whole or not at all.
      if (land && fog && sky) p.landscapes.push_back({*land, *fog, *sky});
    }
  }
  return p;
}

bool CheckThemePalettes(const ThemePalettes& p, std::vector<std::string>& errors,
                        const std::string& file) {
  // The result covers this call alone: messages the loader left in the same list do not make it
  // false.
  const size_t before = errors.size();
  const auto need = [&](const char* name, size_t have, size_t min) {
    if (have < min)
      errors.push_back(file + ": " + name + ": " + std::to_string(have) + " entries, at least " +
                       std::to_string(min) + " needed");
  };
  need("crowd", p.crowd.size(), ThemePalettes::kMinCrowd);
  need("paths", p.paths.size(), ThemePalettes::kMinPaths);
  need("obstacles", p.obstacles.size(), ThemePalettes::kMinObstacles);
  need("landscapes", p.landscapes.size(), ThemePalettes::kMinLandscapes);
  const auto close = [&](const std::string& a, const std::string& b, const Color& ca,
                         const Color& cb, float min) {
    const float d = ColorDistance(ca, cb);
    // A distance equal to the minimum passes. The message cuts both numbers to whole ones, so 19.8
    // is shown as 19.
    if (d < min)
      errors.push_back(file + ": " + a + ": too close to " + b + " (delta E " +
                       std::to_string(static_cast<int>(d)) + ", at least " +
                       std::to_string(static_cast<int>(min)) + ")");
  };
  // Each crowd colour is held against the enemy, the obstacles and the paths, but not against the
  // other crowd colours, so two similar crowds pass.
  for (size_t i = 0; i < p.crowd.size(); ++i) {
    const std::string ci = Name("crowd", i);
    close(ci, "enemy", p.crowd[i], p.enemy, ThemePalettes::kMinCrowdContrast);
    for (size_t j = 0; j < p.obstacles.size(); ++j)
      close(ci, Name("obstacles", j), p.crowd[i], p.obstacles[j], ThemePalettes::kMinCrowdContrast);
    for (size_t j = 0; j < p.paths.size(); ++j)
      close(ci, Name("paths", j, "path"), p.crowd[i], p.paths[j].path,
            ThemePalettes::kMinCrowdContrast);
  }
  for (size_t j = 0; j < p.paths.size(); ++j) {
    const std::string pj = Name("paths", j, "path");
    for (size_t k = 0; k < p.obstacles.size(); ++k)
      close(Name("obstacles", k), pj, p.obstacles[k], p.paths[j].path,
            ThemePalettes::kMinObstacleContrast);
    // The pit is derived from its own path, so it is compared with that path alone. A very dark
    // path fails here: black gives a black pit at distance 0.
    close("spike pit of " + pj, pj, PitShade(p.paths[j].path), p.paths[j].path,
          ThemePalettes::kMinObstacleContrast);
  }
  return errors.size() == before;
}

}  // namespace ml
