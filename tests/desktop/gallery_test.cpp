// The gallery drawn again: three of docs/gallery's pictures from their scripts, compared with
// the committed ones, so a rendering fault fails here rather than in a player's hands.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/gl/Image.h"

namespace ml::desktop {
namespace {

namespace fs = std::filesystem;

const fs::path kScripts = ML_TEST_DATA_DIR "/gallery";
const fs::path kGallery = ML_TEST_DATA_DIR "/../../docs/gallery";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct GalleryCase {
  const char* script;   // in tests/data/gallery
  const char* picture;  // one it writes, also in docs/gallery
};

class GalleryTest : public ::testing::TestWithParam<GalleryCase> {};

TEST_P(GalleryTest, DrawsAsTheGalleryShows) {
  const fs::path exe = ML_MARCHLIGHT_EXE;
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const GalleryCase& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() /
      ("marchlight_gallery_" + std::to_string(getpid()) + "_" + fs::path(c.script).stem().string());
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  const std::string script =
      std::regex_replace(ReadAll(kScripts / c.script), std::regex("@OUT@"), dir.string());
  ASSERT_NE(script.find("screenshot"), std::string::npos) << c.script;
  std::ofstream(dir / "script.txt") << script;
  const std::string cmd =
      "SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ASAN_OPTIONS=detect_leaks=0 '" + exe.string() +
      "' --seed 1 --data-dir '" + (dir / "data").string() + "' --script '" +
      (dir / "script.txt").string() + "' >'" + (dir / "replies.txt").string() + "' 2>'" +
      (dir / "log.txt").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 1)
    GTEST_SKIP() << "no OpenGL ES 3.0 context could be created for the game (see " << dir.string()
                 << "/log.txt)";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "see " << dir.string() << "/log.txt";
  EXPECT_EQ(ReadAll(dir / "replies.txt").find("\"ok\":false"), std::string::npos)
      << ReadAll(dir / "replies.txt");

  ImageRGBA got, want;
  std::string error;
  ASSERT_TRUE(LoadPng((dir / c.picture).string(), got, &error)) << error;
  ASSERT_TRUE(LoadPng((kGallery / c.picture).string(), want, &error)) << error;
  ASSERT_EQ(got.width, 720);
  ASSERT_EQ(got.height, 1280);
  // The gallery keeps a 64-colour palette of each picture, and rasterisers differ a little
  // at edges; a wrong light, shadow, fog or layout moves the mean by far more.
  const double diff = MeanAbsDifference(got, want);
  EXPECT_GE(diff, 0.0) << "size differs from the gallery's";
  EXPECT_LT(diff, 4.0) << "this run's picture: " << (dir / c.picture).string();
  size_t far = 0;
  for (size_t i = 0; i < got.pixels.size(); i += 4)
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(got.pixels[i + k]) - int(want.pixels[i + k])) > 48) {
        ++far;
        break;
      }
  EXPECT_LT(far, got.pixels.size() / 4 / 100) << "see " << (dir / c.picture).string();
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Pictures, GalleryTest,
                         ::testing::Values(GalleryCase{"menu.txt", "menu.png"},
                                           GalleryCase{"start.txt", "run_start.png"},
                                           GalleryCase{"start.txt", "run_gates.png"}),
                         [](const auto& info) {
                           return fs::path(info.param.picture).stem().string();
                         });

}  // namespace
}  // namespace ml::desktop
