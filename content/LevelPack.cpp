/*
 * Turns the JSON level files into plain records and then judges whether those records are enough
 * for the track generator. Loading goes through a small reader bound to one file, whose typed
 * getters return a fallback and log a fault instead of stopping, so one run reports as many faults
 * as it can. Modules, items and obstacle fields are read by nested helpers that pass a growing
 * field path down for the messages. The second pass looks only at the finished pack and its
 * counts, not at the files. Both passes append to the same kind of error list, and an empty list
 * at the end means no fault was found.
 */
#include "content/LevelPack.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "content/TrackObjects.h"
#include "platform/resources.h"

namespace ml::content {

namespace {

// A module of lenght 4 is therefore 25 units long. Only the bounds check in CheckOnModule uses
// this value.
constexpr float kLenghtBox = 6.25f;  // LevelController::lenghtBox of the scene

// Reads the fields of one file, naming each fault by file and field path.
class Reader {
 public:
  // The error list is held by reference and has to outlive the reader. Several readers can append
  // to one list in turn.
  Reader(std::string file, std::vector<std::string>& errors)
      : file_(std::move(file)), errors_(errors) {}

  // A message reads like "levels/jump.json: modules[2].hardlevel: missing".
  void Error(const std::string& field, const std::string& what) {
    errors_.push_back(file_ + ": " + field + ": " + what);
  }

  // Faults of the file as a whole have no field path, so they are pushed directly instead of
  // through Error. Text that parses but has a list or a number at its root is refused too, because
  // every getter looks up members of an object.
  std::optional<JsonValue> Load(const std::string& resource) {
    const std::optional<std::string> text = Resources::LoadText(resource);
    if (!text) {
      errors_.push_back(file_ + ": missing");
      return std::nullopt;
    }
    JsonDecoder decoder;
    JsonValue root = decoder.DecodeText(*text);
    if (!decoder.errorMessage.empty() || !root.IsObject()) {
      errors_.push_back(file_ + ": not a JSON object " + decoder.errorMessage);
      return std::nullopt;
    }
    return root;
  }

  // The pointer leads into `obj` and is good only while that value lives. An absent optional field
  // gives null without an error, which lets the typed getters fall back to their defaults.
  const JsonValue* Get(const JsonValue& obj, const std::string& path, const char* name,
                       bool required) {
    const JsonValue* v = obj.Find(name);
    if (!v && required) Error(Join(path, name), "missing");
    return v;
  }

  // A faulty value is replaced by `def`, not clamped: with a range of 1 to 4, a 9 is reported and
  // read as the default. 2.0 counts as whole, 2.5 does not.
  int Int(const JsonValue& obj, const std::string& path, const char* name, int def, int lo, int hi,
          bool required) {
    const JsonValue* v = Get(obj, path, name, required);
    if (!v) return def;
    // NaN as the fallback also fails the whole-number test, since NaN is unequal to everything,
    // itself included.
    const double d = v->AsDouble(std::nan(""));
    if (!v->IsNumber() || d != std::floor(d)) {
      Error(Join(path, name), "must be a whole number");
      return def;
    }
    // The range is tested on the double, before the cast: converting a number such as 1e20 to int
    // would be undefined behaviour.
    if (d < lo || d > hi) {
      Error(Join(path, name), "must be " + std::to_string(lo) + " to " + std::to_string(hi) +
                                  " (is " + FormatFloat7(static_cast<float>(d)) + ")");
      return def;
    }
    return static_cast<int>(d);
  }

  // An absent flag is not a fault. The numbers 0 and 1 are not taken for false and true.
  bool Bool(const JsonValue& obj, const std::string& path, const char* name, bool def) {
    const JsonValue* v = Get(obj, path, name, false);
    if (!v) return def;
    if (!v->IsBool()) {
      Error(Join(path, name), "must be true or false");
      return def;
    }
    return v->AsBool();
  }

  // An empty result means the text was absent or unusable. Callers test for it so that one bad
  // field does not cause a second message about its content.
  std::string Text(const JsonValue& obj, const std::string& path, const char* name, bool required) {
    const JsonValue* v = Get(obj, path, name, required);
    if (!v) return "";
    if (!v->IsString() || v->AsString().empty()) {
      Error(Join(path, name), "must be a non-empty text");
      return "";
    }
    return v->AsString();
  }

  // Absent and malformed both give nullopt, so callers can chain value_or. The list must hold
  // exactly three numbers; a fourth is a fault, not ignored.
  std::optional<Vector3> Vec(const JsonValue& obj, const std::string& path, const char* name,
                             bool required) {
    const JsonValue* v = Get(obj, path, name, required);
    if (!v) return std::nullopt;
    if (!v->IsArray() || v->size() != 3 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber() ||
        !(*v)[2].IsNumber()) {
      Error(Join(path, name), "must be [x, y, z]");
      return std::nullopt;
    }
    return Vector3{(*v)[0].AsFloat(), (*v)[1].AsFloat(), (*v)[2].AsFloat()};
  }

  // Null means there is nothing to loop over, while an empty list is valid and gives a pointer.
  // The pointer leads into `obj`, which has to stay alive during the loop.
  const JsonValue::Array* Array(const JsonValue& obj, const std::string& path, const char* name,
                                bool required) {
    const JsonValue* v = Get(obj, path, name, required);
    if (!v) return nullptr;
    if (!v->IsArray()) {
      Error(Join(path, name), "must be a list");
      return nullptr;
    }
    return &v->AsArray();
  }

  /// Names every member of `obj` that is not in `known`: a misspelt field would otherwise
  /// fall back to its default without a word.
  void OnlyKnown(const JsonValue& obj, const std::string& path,
                 std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : obj.AsObject())
      if (std::find(known.begin(), known.end(), name) == known.end())
        Error(Join(path, name), "unknown field");
  }

  // Fields at the root of a file have an empty path and get no leading dot: "" and "code" give
  // "code", while "modules[2]" and "items" give "modules[2].items".
  static std::string Join(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
  }
  // Indices count from zero, as in the JSON list: At("items", 3) gives "items[3]".
  static std::string At(const char* list, size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
  }

  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::vector<std::string>& errors_;
};

// The kinds an item may have. A new kind has to be added here or ReadItems reports it as unknown;
// one that carries fields also needs its own branch there.
constexpr const char* kItemKinds[] = {"neutral", "boostPad",       "jumpPad",
                                      "coin",    "obstacle",       "trapButton",
                                      "gunman",  "firingPosition", "chest"};

bool FieldHasType(const JsonValue& v, FieldType type) {
  switch (type) {
    case FieldType::Bool:
      return v.IsBool();
    case FieldType::Number:
      return v.IsNumber();
    // 3 and 3.0 both pass, 3.5 fails.
    case FieldType::Whole:
      return v.IsNumber() && v.AsDouble() == std::floor(v.AsDouble());
    // An axis may be written as a letter or as the number 0, 1 or 2.
    case FieldType::Axis: {
      const std::string& a = v.AsString();
      return a == "x" || a == "y" || a == "z" ||
             (v.IsNumber() && (v.AsDouble() == 0 || v.AsDouble() == 1 || v.AsDouble() == 2));
    }
  }
  // Reached only by a value outside the enumerators. With no default label in the switch, a
  // compiler can warn when a new field type is left out.
  return false;
}

// The texts complete the sentence "must be ..." in CheckFields, so a new field type needs wording
// here as well as a test in FieldHasType.
const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::Bool:
      return "true or false";
    case FieldType::Number:
      return "a number";
    case FieldType::Whole:
      return "a whole number";
    case FieldType::Axis:
      return "\"x\", \"y\" or \"z\"";
  }
  return "";
}

// The item's fields against its kind's row of the obstacle table (the trap button's too).
void CheckFields(Reader& r, const std::string& ip, const std::string& className,
                 const JsonValue& fields) {
  // Without a table row there is nothing to compare the fields with, so an unknown class gives
  // this one error and ends the check.
  const ObstacleKind* kind = FindObstacleKind(className);
  if (!kind) {
    r.Error(Reader::Join(ip, "class"), "unknown obstacle class \"" + className + "\"");
    return;
  }
  const std::string fp = Reader::Join(ip, "fields");
  for (const auto& member : fields.AsObject()) {
    // Not a structured binding: clang before 16 cannot capture one in the lambda.
    const std::string& name = member.first;
    const JsonValue& value = member.second;
    // The tests form a chain from unknown name to wrong type to out of range, so a field gets one
    // message at most. The range is read only after the type test has passed. Both limits are
    // inclusive, and the negated form would also refuse a NaN.
    const ObstacleField* f = kind->Field(name);
    if (!f)
      r.Error(Reader::Join(fp, name), "not a field of " + className);
    else if (!FieldHasType(value, f->type))
      r.Error(Reader::Join(fp, name), std::string("must be ") + TypeName(f->type));
    else if ((f->type == FieldType::Number || f->type == FieldType::Whole) &&
             !(value.AsDouble() >= f->min && value.AsDouble() <= f->max))
      r.Error(Reader::Join(fp, name),
              "must lie in " + FormatFloat7(f->min) + " .. " + FormatFloat7(f->max));
  }
  // The loop above sees only fields that are present; this one looks for those that are absent. In
  // `requiredWhen`, null marks an optional field, an empty text one that is always needed, and a
  // name one that is needed while that other field is true.
  for (const ObstacleField& f : kind->fields) {
    if (!f.requiredWhen || fields.Find(f.name)) continue;
    if (*f.requiredWhen == '\0' || fields[f.requiredWhen].AsBool())
      r.Error(Reader::Join(fp, f.name),
              *f.requiredWhen ? std::string("missing (needed while ") + f.requiredWhen + " is true)"
                              : std::string("missing"));
  }
}

// Appends to `out` and treats an absent list as a module with nothing on it. An entry that is not
// an object is dropped; other faulty entries are kept with fallback values, so the later checks
// can still run on them.
void ReadItems(Reader& r, const JsonValue& obj, const std::string& path,
               std::vector<ItemSpec>& out) {
  const JsonValue::Array* items = r.Array(obj, path, "items", false);
  if (!items) return;
  for (size_t i = 0; i < items->size(); ++i) {
    const std::string ip = Reader::Join(path, Reader::At("items", i));
    const JsonValue& it = (*items)[i];
    if (!it.IsObject()) {
      r.Error(ip, "must be an object");
      continue;
    }
    r.OnlyKnown(it, ip, {"kind", "class", "pos", "fields"});
    ItemSpec spec;
    spec.kind = r.Text(it, ip, "kind", true);
    if (!spec.kind.empty() &&
        std::find(std::begin(kItemKinds), std::end(kItemKinds), spec.kind) == std::end(kItemKinds))
      r.Error(Reader::Join(ip, "kind"), "unknown kind \"" + spec.kind + "\"");
    // The class is read only for obstacles. For other kinds the name stays empty, and a class in
    // their data is reported further down.
    if (spec.kind == "obstacle") spec.className = r.Text(it, ip, "class", true);
    // A bad position falls back to the module's origin, which lies within bounds and so causes no
    // second error.
    spec.pos = r.Vec(it, ip, "pos", true).value_or(Vector3{0, 0, 0});
    // Without this member `spec.fields` keeps its default value, and a member of the wrong type
    // leaves it so.
    if (const JsonValue* f = it.Find("fields")) {
      if (f->IsObject())
        spec.fields = *f;
      else
        r.Error(Reader::Join(ip, "fields"), "must be an object");
    }
    // An obstacle is checked against the row of its own class, a trap button against the fixed row
    // "TriggerButton", and the rest may carry no fields, though an empty object passes. An
    // obstacle with no usable class falls through every branch, because Text has already reported
    // it.
    if (spec.kind == "obstacle" && !spec.className.empty())
      CheckFields(r, ip, spec.className, spec.fields);
    else if (spec.kind == "trapButton")
      CheckFields(r, ip, "TriggerButton", spec.fields);
    else if (spec.kind != "obstacle" && spec.fields.size() > 0)
      r.Error(Reader::Join(ip, "fields"), "a " + spec.kind + " takes no fields");
    if (spec.kind != "obstacle" && it.Find("class"))
      r.Error(Reader::Join(ip, "class"), "only obstacles have a class");
    out.push_back(std::move(spec));
  }
}

// Things on a module stand on its ground: within the path's width and the module's length
// (lenght units of 6.25, centred on the module's origin).
void CheckOnModule(Reader& r, const std::string& field, const Vector3& p, int lenght) {
  constexpr float kHalfWidth = 10.f;
  // The origin is the module's middle, so half the length counts each way: lenght 4 gives 6.25 * 4
  // * 0.5 = 12.5, and z may run from -12.5 to 12.5, edges included. Height is printed in the
  // message but not limited.
  const float halfLength = kLenghtBox * static_cast<float>(lenght) * 0.5f;
  if (std::fabs(p.x) > kHalfWidth || std::fabs(p.z) > halfLength)
    r.Error(field, "[" + FormatFloat7(p.x) + ", " + FormatFloat7(p.y) + ", " + FormatFloat7(p.z) +
                       "] is off the module (|x| <= " + FormatFloat7(kHalfWidth) +
                       ", |z| <= " + FormatFloat7(halfLength) + ")");
}

// `drawn`: a module of the generator's lists, which must say how hard it is. `extra`: the
// fields a file adds to the module's own.
ModuleSpec ReadModule(Reader& r, const JsonValue& m, const std::string& path, Map_item_type type,
                      bool drawn, std::initializer_list<std::string_view> extra = {}) {
  // The check of OnlyKnown is repeated here on a vector because an initializer_list cannot be
  // joined with `extra` at run time. The views point at string literals, so they stay valid.
  std::vector<std::string_view> known = {"name",        "lenght",     "hardlevel",  "posStart",
                                         "isOverBegin", "isEmptyEnd", "itemAnchor", "items"};
  known.insert(known.end(), extra.begin(), extra.end());
  for (const auto& [name, value] : m.AsObject())
    if (std::find(known.begin(), known.end(), name) == known.end())
      r.Error(Reader::Join(path, name), "unknown field");
  ModuleSpec spec;
  spec.type = type;
  spec.name = r.Text(m, path, "name", true);
  // The fallback of 1 leaves a faulty module with a positive length for the bounds checks below.
  spec.lenght = r.Int(m, path, "lenght", 1, 1, 200, true);
  // Hardness is required only of drawn modules. The others get 1 when it is absent, but a value
  // outside 1 to 4 is reported for them too.
  spec.hardlevel = r.Int(m, path, "hardlevel", 1, 1, 4, drawn);
  spec.posStart = r.Int(m, path, "posStart", 2, 0, 40, false);
  spec.isOverBegin = r.Bool(m, path, "isOverBegin", false);
  spec.isEmptyEnd = r.Bool(m, path, "isEmptyEnd", true);
  spec.itemAnchor = r.Vec(m, path, "itemAnchor", false);
  ReadItems(r, m, path, spec.items);
  // The bounds depend on `lenght`, so these checks come after it has been read. The anchor is
  // optional and is checked only when given.
  if (spec.itemAnchor)
    CheckOnModule(r, Reader::Join(path, "itemAnchor"), *spec.itemAnchor, spec.lenght);
  for (size_t i = 0; i < spec.items.size(); ++i)
    CheckOnModule(r, Reader::Join(path, Reader::At("items", i) + ".pos"), spec.items[i].pos,
                  spec.lenght);
  return spec;
}

// `resource` is the name without its extension; ".json" is added only for the messages. If the
// file or its list cannot be read, `out` stays as it was and the fault is in `errors`.
void ReadModuleList(const char* resource, const char* listName, Map_item_type type, bool drawn,
                    std::vector<ModuleSpec>& out, std::vector<std::string>& errors) {
  Reader r(std::string(resource) + ".json", errors);
  const std::optional<JsonValue> root = r.Load(resource);
  if (!root) return;
  r.OnlyKnown(*root, "", {listName});
  const JsonValue::Array* list = r.Array(*root, "", listName, true);
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i) {
    // The path uses the index in the file's list, not the size of `out`, so messages still point
    // at the right entry after one has been skipped.
    const std::string path = Reader::At(listName, i);
    if (!(*list)[i].IsObject()) {
      r.Error(path, "must be an object");
      continue;
    }
    out.push_back(ReadModule(r, (*list)[i], path, type, drawn));
  }
}

}  // namespace

// Every file is tried even when an earlier one failed. A failed file leaves its part of the pack
// at the defaults, which CheckLevelPack can then judge.
LevelPack LoadLevelPack(std::vector<std::string>& errors) {
  LevelPack pack;
  {
    Reader r("levels/start.json", errors);
    if (const std::optional<JsonValue> root = r.Load("levels/start")) {
      // The root object of this file is itself the module, hence the empty path. "type" and "code"
      // are named as extras because ReadModule would otherwise call them unknown.
      pack.start = ReadModule(r, *root, "", Map_item_type::Module_empty2, false, {"type", "code"});
      // The text is only compared with the expected one. The record's type is fixed by the call
      // above, so a wrong text causes an error but does not change the module.
      const std::string type = r.Text(*root, "", "type", true);
      if (!type.empty() && type != "Module_empty2") r.Error("type", "must be \"Module_empty2\"");
      pack.start.code = r.Int(*root, "", "code", 0, -999, 999, true);
    }
  }
  // Handcrafted levels and obstacle modules share the type Module. They differ in `drawn`: only
  // the modules of the generator's lists have to state a hardlevel.
  ReadModuleList("levels/handcrafted", "levels", Map_item_type::Module, false, pack.handcrafted,
                 errors);
  ReadModuleList("levels/jump", "modules", Map_item_type::Jumping, true, pack.jump, errors);
  ReadModuleList("levels/obstacle", "modules", Map_item_type::Module, true, pack.obstacle, errors);
  ReadModuleList("levels/speed", "modules", Map_item_type::Speed, true, pack.speed, errors);
  {
    Reader r("levels/castles.json", errors);
    if (const std::optional<JsonValue> root = r.Load("levels/castles")) {
      r.OnlyKnown(*root, "", {"castles"});
      if (const JsonValue::Array* list = r.Array(*root, "", "castles", true)) {
        for (size_t i = 0; i < list->size(); ++i) {
          const std::string path = Reader::At("castles", i);
          const JsonValue& c = (*list)[i];
          if (!c.IsObject()) {
            r.Error(path, "must be an object");
            continue;
          }
          r.OnlyKnown(c, path, {"name", "rowSizeEnemy", "enemyArea", "bossPos", "gate"});
          CastleSpec spec;
          spec.name = r.Text(c, path, "name", true);
          spec.rowSizeEnemy = r.Int(c, path, "rowSizeEnemy", 7, 1, 20, false);
          // Passing the member as its own fallback keeps the default of CastleSpec: without
          // "enemyArea" it stays at 0, 0, 8. The next two fields work the same way.
          spec.enemyArea = r.Vec(c, path, "enemyArea", false).value_or(spec.enemyArea);
          spec.bossPos = r.Vec(c, path, "bossPos", false).value_or(spec.bossPos);
          spec.gate = r.Vec(c, path, "gate", false).value_or(spec.gate);
          pack.castles.push_back(spec);
        }
      }
    }
  }
  {
    Reader r("levels/bonus.json", errors);
    if (const std::optional<JsonValue> root = r.Load("levels/bonus")) {
      r.OnlyKnown(*root, "", {"maps", "finalBonus"});
      if (const JsonValue::Array* list = r.Array(*root, "", "maps", true)) {
        for (size_t i = 0; i < list->size(); ++i) {
          const std::string path = Reader::At("maps", i);
          const JsonValue& m = (*list)[i];
          if (!m.IsObject()) {
            r.Error(path, "must be an object");
            continue;
          }
          BonusSpec spec;
          // The two extras belong to the map and not to its module, so ReadModule only accepts
          // their names and the values are read just below.
          spec.module =
              ReadModule(r, m, path, Map_item_type::Module, false, {"waveDefence", "position"});
          spec.waveDefence = r.Bool(m, path, "waveDefence", false);
          spec.position = r.Vec(m, path, "position", false).value_or(spec.position);
          pack.bonus.push_back(std::move(spec));
        }
      }
      // The final bonus is a single object and not a list. Only its name and items are read, and
      // with no lenght to measure against, its items get no bounds check.
      if (const JsonValue* fb = r.Get(*root, "", "finalBonus", true)) {
        if (fb->IsObject()) {
          r.OnlyKnown(*fb, "finalBonus", {"name", "items"});
          pack.finalBonus.name = r.Text(*fb, "finalBonus", "name", true);
          ReadItems(r, *fb, "finalBonus", pack.finalBonus.items);
        } else {
          r.Error("finalBonus", "must be an object");
        }
      }
    }
  }
  return pack;
}

// Works on whatever was loaded, so a file that could not be read also shows up here as too few
// entries. The pack is not changed.
void CheckLevelPack(const LevelPack& pack, std::vector<std::string>& errors) {
  // The minimum is inclusive: with 8 jump modules required, 8 pass and 7 are reported with both
  // numbers.
  const auto need = [&](const char* file, const char* field, size_t have, size_t min) {
    if (have < min)
      errors.push_back(std::string(file) + ": " + field + ": needs at least " +
                       std::to_string(min) + " entries (has " + std::to_string(have) + ")");
  };
  need("levels/handcrafted.json", "levels", pack.handcrafted.size(), 3);
  need("levels/jump.json", "modules", pack.jump.size(), 8);
  need("levels/obstacle.json", "modules", pack.obstacle.size(), 20);
  need("levels/speed.json", "modules", pack.speed.size(), 3);
  need("levels/castles.json", "castles", pack.castles.size(), 3);
  need("levels/bonus.json", "maps", pack.bonus.size(), 3);
  if (pack.jump.size() > 1000 || pack.obstacle.size() > 1000 || pack.speed.size() > 1000)
    errors.push_back("levels: a module list holds more than 1000 entries (codes would overlap)");

  // Every draw of the generator: up to 7 modules, the end one excluded, plus 10 to reach the
  // minimum length, all of hardness at most 3 and distinct.
  constexpr size_t kMostDrawn = 7 - 1 + 10;
  // Each comparison adds 0 or 1. Speed modules do not count as candidates. The most drawn is 7 - 1
  // + 10 = 16, and the test asks for one more, so 16 candidates fail and 17 pass.
  size_t candidates = 0;
  for (const auto* list : {&pack.jump, &pack.obstacle})
    for (const ModuleSpec& m : *list) candidates += m.hardlevel <= 3;
  if (candidates < kMostDrawn + 1)
    errors.push_back(
        "levels/obstacle.json: modules: jump and obstacle modules of hardlevel 1 to 3 "
        "number " +
        std::to_string(candidates) + ", the generator needs " + std::to_string(kMostDrawn + 1));

  size_t byHard[5] = {};
  bool easyObstacleEnd = false;
  for (const auto* list : {&pack.jump, &pack.obstacle, &pack.speed})
    for (const ModuleSpec& m : *list) {
      // Slots 1 to 4 are used and slot 0 stays empty. The clamp keeps the index inside the array
      // for a pack with other hardness values.
      ++byHard[std::clamp(m.hardlevel, 1, 4)];
      easyObstacleEnd |= m.hardlevel <= 1 && m.type == Map_item_type::Module;
    }
  // Hardness 1 is left out because it has the stricter rule below: for levels 2 to 4 a module of
  // any of the three lists will do, but the easy end must be an obstacle module.
  for (int h = 2; h <= 4; ++h)
    if (!byHard[h])
      errors.push_back("levels/obstacle.json: modules: no module of hardlevel " +
                       std::to_string(h) + " to end the levels that draw one");
  if (!easyObstacleEnd)
    errors.push_back(
        "levels/obstacle.json: modules: no obstacle module of hardlevel 1 to end the "
        "first levels");

  // Fillers need both halves of a pair. Any module may supply the covered beginning, but the open
  // end has to come from one that can be drawn, which leaves out speed modules and hardlevel 4.
  bool overBegin = false, openEnd = false;
  size_t anchors = 0, modules = 0;
  for (const auto* list : {&pack.jump, &pack.obstacle, &pack.speed})
    for (const ModuleSpec& m : *list) {
      overBegin |= m.isOverBegin;
      openEnd |= !m.isEmptyEnd && m.hardlevel <= 3 && m.type != Map_item_type::Speed;
      anchors += m.itemAnchor.has_value();
      ++modules;
    }
  if (!overBegin || !openEnd)
    errors.push_back(
        "levels/obstacle.json: modules: fillers never occur (needs a module with "
        "isOverBegin true and a drawable one with isEmptyEnd false)");
  // At least half of the modules need an anchor: of 40, 20 pass and 19 do not, as 38 is less than
  // 40. Doubling the count avoids the rounding of an integer division. Empty lists pass here and
  // are caught by the counts above.
  if (anchors * 2 < modules)
    errors.push_back("levels: itemAnchor: only " + std::to_string(anchors) + " of " +
                     std::to_string(modules) + " modules carry one");

  // On an empty list any_of gives false, so a pack without bonus maps gets both errors below as
  // well as the count error.
  const bool wave = std::any_of(pack.bonus.begin(), pack.bonus.end(),
                                [](const BonusSpec& b) { return b.waveDefence; });
  const bool chest = std::any_of(pack.bonus.begin(), pack.bonus.end(),
                                 [](const BonusSpec& b) { return !b.waveDefence; });
  if (!wave) errors.push_back("levels/bonus.json: maps: no map with waveDefence true");
  if (!chest) errors.push_back("levels/bonus.json: maps: no chest track (waveDefence false)");
  // An empty name stands for a final bonus that was absent or unnamed. It is demanded only when a
  // chest track exists to use it.
  if (chest && pack.finalBonus.name.empty())
    errors.push_back("levels/bonus.json: finalBonus: the chest tracks need one");
}

}  // namespace ml::content
