// The obstacle table is the one description of each obstacle kind: its rows must hold together,
// and every kind's builder must read only the fields its row declares.
#include <string>
#include <vector>

#include "content/LevelContent.h"
#include "content/TrackObjects.h"
#include "core/JsonDecoder.h"
#include "crowd_fixture.h"
#include "level/LevelController.h"
#include "platform/log.h"

namespace ml::testing {
namespace {

TEST(ObstacleTable, EveryRowIsWhole) {
  const auto& kinds = content::ObstacleKinds();
  // An empty table would skip the loop below and pass with nothing checked, so it fails here.
  ASSERT_FALSE(kinds.empty());
  for (const content::ObstacleKind& k : kinds) {
    SCOPED_TRACE(k.className);
    // Compares addresses, not contents: a lookup by name can return only one row, so of two rows
    // sharing a class name at least one fails.
    EXPECT_EQ(content::FindObstacleKind(k.className), &k) << "one row a class name";
    // Holds both ways: TriggerButton must have no builder, and every other row must have one.
    EXPECT_EQ(k.build == nullptr, std::string(k.className) == "TriggerButton");
    for (const content::ObstacleField& f : k.fields) {
      SCOPED_TRACE(f.name);
      EXPECT_EQ(k.Field(f.name), &f) << "one field a name";
      using T = content::FieldType;
      if (f.type == T::Number || f.type == T::Whole) {
        // Strict, so a range holding a single value fails as well.
        EXPECT_LT(f.min, f.max);
        EXPECT_GE(f.byDefault, f.min) << "the default is valid data";
        EXPECT_LE(f.byDefault, f.max);
      }
      if (f.type == T::Bool) {
        EXPECT_TRUE(f.byDefault == 0 || f.byDefault == 1);
      }
      // A null or empty requiredWhen names no condition. Otherwise it must name a Bool field of
      // this same row; the lookup is asserted because the next line dereferences it.
      if (f.requiredWhen && *f.requiredWhen) {
        const content::ObstacleField* when = k.Field(f.requiredWhen);
        ASSERT_NE(when, nullptr) << "required while a field of the same kind";
        EXPECT_EQ(when->type, T::Bool);
      }
    }
  }
}

class ObstacleBuilders : public CrowdTest {};

// Each kind built from an item with no fields and from one with every field: the builder reads
// nothing its row lacks, and the item's stand-in gives way to the built body.
TEST_F(ObstacleBuilders, BuildEveryKindFromItsRowAlone) {
  // Capturing has to begin before BuildTrackObjects runs, since the checks on the builders' reads
  // look only at what was logged.
  LogCapture log;
  GameObject& t = scene.CreateTemplate("Module");
  std::vector<content::LevelItem*> built;
  // The first pass leaves every item with "{}", the second writes all the fields of its row.
  for (bool full : {false, true})
    for (const content::ObstacleKind& k : content::ObstacleKinds()) {
      if (!k.build) continue;
      std::string fields = "{";
      for (const content::ObstacleField& f : k.fields) {
        if (!full) break;
        // Size 1 means only the opening brace is there, so the first field gets no comma: a Bool a
        // defaulting to 0, then an Axis b, give {"a":false,"b":"z"}.
        if (fields.size() > 1) fields += ",";
        const bool flag = f.byDefault != 0;
        fields += "\"" + std::string(f.name) + "\":";
        switch (f.type) {
          case content::FieldType::Bool:
            fields += flag ? "true" : "false";
            break;
          case content::FieldType::Axis:
            fields += "\"z\"";
            break;
          default:
            // Numeric fields take their upper bound, the far end of the range the row declares.
            fields += FormatFloat7(f.max);
        }
      }
      fields += "}";
      GameObject& o = scene.CreateObject(k.className, &t.transform());
      auto& li = o.AddComponent<content::LevelItem>();
      li.kind = "obstacle";
      li.className = k.className;
      JsonDecoder d;
      li.fields = d.DecodeText(fields);
      scene.CreateObject("Mesh", &o.transform());
      built.push_back(&li);
    }
  GameObject& holder = scene.CreateTemplate("Level");
  auto& level = holder.AddComponent<LevelController>();
  // The items hang under this template, so listing it as a module is what puts them within the
  // level handed to BuildTrackObjects.
  level.mapItemModule.emplace_back(t);
  content::BuildTrackObjects(scene, level, chars);
  EXPECT_FALSE(log.Contains(LogLevel::Error, "reads no")) << "a builder read a field its row lacks";
  EXPECT_FALSE(log.Contains(LogLevel::Info, "unknown obstacle class"));
  for (content::LevelItem* li : built) {
    SCOPED_TRACE(li->className);
    EXPECT_NE(li->transform().Find("Obstacle"), nullptr);
    EXPECT_FALSE(li->transform().Find("Mesh")->gameObject().activeSelf());
  }
}

}  // namespace
}  // namespace ml::testing
