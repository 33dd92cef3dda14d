/*
 * Checks how a resource name is turned into a file below a root folder, and which names are turned
 * away. The root is shared by the whole process, so the fixture points it at a temporary folder
 * for the length of a test and then puts the earlier one back. Tests write files below that root,
 * look them up by text or by path, and read the captured log as well: an absent resource stays
 * silent, while a refused path is an error.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::TempDir;
using test::WriteFile;

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Read before SetRoot changes it; the default root test relies on this value, and so on
    // earlier tests having restored the root.
    previousRoot_ = Resources::Root();
    // The root lies one level below the temporary folder, which leaves room beside it for the
    // files that the escape test must not reach.
    root_ = dir_ / "assets";
    Resources::SetRoot(root_);
  }
  // Runs before the members are destroyed, so the shared root is moved back while the temporary
  // folder still exists.
  void TearDown() override { Resources::SetRoot(previousRoot_); }

  void Put(std::string_view relative, std::string_view text) { WriteFile(root_ / relative, text); }

  TempDir dir_;
  std::filesystem::path root_;
  std::filesystem::path previousRoot_;
  LogCapture log_;
};

TEST_F(ResourcesTest, DefaultRootIsTheBuildsAssetsFolder) {
  EXPECT_EQ(previousRoot_, std::filesystem::path(ML_ASSETS_DIR));
}

TEST_F(ResourcesTest, TextLookupTriesExactNameThenJsonThenTxt) {
  Put("LevelConfig/Level3.json", "json3");
  Put("LevelConfig/Level4.txt", "txt4");
  // Level5 exists both as an exact name and as .json, and the exact name must win. Level6 exists
  // as .json and .txt, where .json wins.
  Put("LevelConfig/Level5", "exact5");
  Put("LevelConfig/Level5.json", "json5");
  Put("LevelConfig/Level6.json", "json6");
  Put("LevelConfig/Level6.txt", "txt6");
  Put("LevelConfig/Level7.json", "json7");
  std::filesystem::create_directories(root_ / "LevelConfig/Level7");  // a folder is no file
  Put("Langs/en.txt", "Play=Play");
  Put("Langs/vi.json", "{}");

  // The last case shows that a leading "./" and a doubled slash do not change which file is found.
  const std::pair<const char*, const char*> cases[] = {
      {"LevelConfig/Level3", "json3"},    {"LevelConfig/Level4", "txt4"},
      {"LevelConfig/Level5", "exact5"},   {"LevelConfig/Level6", "json6"},
      {"LevelConfig/Level7", "json7"},    {"LevelConfig/Level3.json", "json3"},
      {"Langs/en", "Play=Play"},          {"Langs/vi", "{}"},
      {"./LevelConfig//Level3", "json3"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    const std::optional<std::string> text = Resources::LoadText(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, expected);
  }
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(ResourcesTest, MissingResourceIsQuietlyAbsent) {
  Put("LevelConfig/Level3.json", "{}");
  EXPECT_FALSE(Resources::LoadText("LevelConfig/Level99").has_value());
  EXPECT_FALSE(Resources::LoadText("LevelConfig").has_value());  // a folder
  EXPECT_FALSE(Resources::Find("Images/IconOutfit/head99").has_value());
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(ResourcesTest, TextComesBackByteForByteWithoutByteOrderMark) {
  // The length is given because a plain C string would end at the embedded NUL. The 20 bytes are
  // the 19 written ones plus the literal's own terminator, so the text ends in a NUL too.
  const std::string body("line1\r\nl\xC3\xA9ne2\n\0tail", 20);
  Put("Langs/fr.txt", "\xEF\xBB\xBF" + body);
  Put("Langs/de.txt", body);
  EXPECT_EQ(Resources::LoadText("Langs/fr"), body);
  EXPECT_EQ(Resources::LoadText("Langs/de"), body);
  Put("Langs/empty.txt", "");
  // An empty file is present and gives an empty text, unlike a missing one, which gives no value.
  EXPECT_EQ(Resources::LoadText("Langs/empty"), "");
}

TEST_F(ResourcesTest, PicturesResolveToPngFiles) {
  Put("Images/IconOutfit/head1.png", "png");
  Put("Images/IconOutfit/head28.png", "png");
  // The name gets ".png" added when it has no extension; the full name below resolves to itself.
  EXPECT_EQ(Resources::Find("Images/IconOutfit/head1"), root_ / "Images/IconOutfit/head1.png");
  EXPECT_EQ(Resources::Find("Images/IconOutfit/head28.png"),
            root_ / "Images/IconOutfit/head28.png");
}

TEST_F(ResourcesTest, PathsThatLeaveTheRootAreRefusedAndLogged) {
  // Real files outside the root, so a lookup that did escape would find something.
  WriteFile(dir_ / "secret.txt", "secret");
  WriteFile(dir_ / "secret.png", "secret");
  Put("LevelConfig/Level1.json", "{}");
  // Besides plain climbs, the list has a path that ends on the root itself, an absolute path,
  // backslashes as separators, a drive prefix and the empty name.
  const char* paths[] = {
      "../secret",     "LevelConfig/../../secret",    "..",        "LevelConfig/..",
      "/etc/hostname", "LevelConfig\\..\\..\\secret", "C:/secret", "",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    log_.Clear();
    EXPECT_FALSE(Resources::LoadText(path).has_value());
    EXPECT_FALSE(Resources::Find(path).has_value());
    // One error comes from LoadText and one from Find, counted afresh for each path because of the
    // Clear above.
    EXPECT_EQ(log_.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, std::string("'") + path + "'"));
  }
  // All 23 bytes are passed, NUL included. A lookup that stopped at the NUL would see
  // "LevelConfig/Level1" and find the Level1.json written above.
  std::string withNul("LevelConfig/Level1\0../x", 23);
  EXPECT_FALSE(Resources::LoadText(withNul).has_value());
}

TEST_F(ResourcesTest, DotsInsideNamesAreNotParentFolders) {
  Put("Langs/..en.txt", "dots");
  // "Langs/en.." plus ".txt" gives this name, so a check that merely searches for two dots would
  // wrongly refuse it.
  Put("Langs/en...txt", "more dots");
  EXPECT_EQ(Resources::LoadText("Langs/..en"), "dots");
  EXPECT_EQ(Resources::LoadText("Langs/en.."), "more dots");
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace ml
