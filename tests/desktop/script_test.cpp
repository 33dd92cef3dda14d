// Driving the window with the driver's commands: the driver's wiring to a front end (no GL
// needed), and `marchlight --script` in a process of its own, from a file and from standard
// input. The process test is skipped, saying so, where no GL context can be made.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/Driver.h"
#include "core/JsonDecoder.h"
#include "platform/gl/Image.h"
#include "platform/headless/HeadlessLoop.h"

namespace ml {
namespace {

namespace fs = std::filesystem;

// A parse error is reported with the offending text but does not stop the test, so the caller goes
// on with whatever value the decoder returned.
JsonValue Decode(const std::string& text) {
  JsonDecoder decoder;
  JsonValue v = decoder.DecodeText(text);
  EXPECT_EQ(decoder.errorMessage, "") << text;
  return v;
}

// A missing or non-boolean "ok" counts as failure too. EXPECT_FALSE(IsOk(...)) alone would
// therefore accept a malformed answer, which is why several refusals also have their error text
// checked.
bool IsOk(const JsonValue& v) {
  const JsonValue* ok = v.Find("ok");
  return ok && ok->IsBool() && ok->AsBool();
}

// Runs the headless frames itself and records what the driver asked of it.
class RecordingFrontEnd final : public DriverFrontEnd {
 public:
  // The frames run even when `closed` is set; the false result is what tells the driver that the
  // window has gone.
  bool Advance(Scene& scene, int frames) override {
    requested.push_back(frames);
    headless::Advance(scene, frames);
    return !closed;
  }
  // The path is recorded before the failure check, so a failed save still counts in `paths`. The
  // fixed width and height differ from each other, so an answer that swapped them would show.
  bool Screenshot(Scene&, const std::string& path, int& width, int& height,
                  std::string& error) override {
    paths.push_back(path);
    if (!failWith.empty()) {
      error = failWith;
      return false;
    }
    width = 12;
    height = 34;
    return true;
  }
  // The error text is set even when the size is accepted. The driver must go by the returned bool,
  // or "screen 300 500" would be reported as refused.
  bool SetScreenSize(int width, int height, std::string& error) override {
    sizes.emplace_back(width, height);
    error = "too big";
    return width <= 4000;
  }

  std::vector<int> requested;
  std::vector<std::string> paths;
  std::vector<std::pair<int, int>> sizes;
  // While this is not empty, each Screenshot call fails with it as the error text.
  std::string failWith;
  bool closed = false;
};

TEST(DriverFrontEnd, FramesScreensAndPicturesGoThroughTheFrontEnd) {
  RecordingFrontEnd fe;
  Driver driver{GameOptions{}};
  driver.SetFrontEnd(&fe);
  const JsonValue refused = Decode(driver.Execute("screen 5000 500"));
  EXPECT_FALSE(IsOk(refused));
  EXPECT_NE(refused["error"].AsString().find("too big"), std::string::npos);
  EXPECT_TRUE(IsOk(Decode(driver.Execute("screen 300 500"))));
  EXPECT_EQ(fe.sizes, (std::vector<std::pair<int, int>>{{5000, 500}, {300, 500}}));
  EXPECT_EQ(driver.app().options().screenWidth, 300) << "a refused size is not kept";
  EXPECT_TRUE(IsOk(Decode(driver.Execute("boot"))));
  EXPECT_TRUE(IsOk(Decode(driver.Execute("frames 5"))));
  EXPECT_TRUE(IsOk(Decode(driver.Execute("wait 0.2"))));
  // One entry is expected per Advance call: 1 from boot, 5 as asked, and 0.2 s at 60 frames a
  // second, which is 12.
  EXPECT_EQ(fe.requested, (std::vector<int>{1, 5, 12})) << "boot runs one frame, wait whole frames";

  // The rest of the line is the path, spaces and all.
  const JsonValue shot = Decode(driver.Execute("screenshot /tmp/qa run/a b.png"));
  ASSERT_TRUE(IsOk(shot));
  EXPECT_EQ(shot["path"].AsString(), "/tmp/qa run/a b.png");
  EXPECT_EQ(shot["width"].AsInt(), 12);
  EXPECT_EQ(shot["height"].AsInt(), 34);
  EXPECT_EQ(fe.paths.back(), "/tmp/qa run/a b.png");

  fe.failWith = "disk full";
  const JsonValue bad = Decode(driver.Execute("screenshot /tmp/x.png"));
  EXPECT_FALSE(IsOk(bad));
  EXPECT_NE(bad["error"].AsString().find("disk full"), std::string::npos)
      << bad["error"].AsString();
  EXPECT_FALSE(IsOk(Decode(driver.Execute("screenshot"))));
  // The two entries are the saved picture and the "disk full" attempt.
  EXPECT_EQ(fe.paths.size(), 2u) << "a screenshot without a path never reaches the front end";
  EXPECT_FALSE(driver.quitRequested());

  // Closing the window ends the run: the command says so and no further line is read.
  fe.closed = true;
  const JsonValue closed = Decode(driver.Execute("frames 3"));
  EXPECT_FALSE(IsOk(closed));
  EXPECT_EQ(closed["error"].AsString(), "the window was closed");
  EXPECT_TRUE(driver.quitRequested());
  // A command is waiting in the input, so empty output shows that Run checks for the quit request
  // before it answers a line.
  std::istringstream in("state\n");
  std::ostringstream out;
  driver.Run(in, out);
  EXPECT_EQ(out.str(), "");
}

TEST(DriverFrontEnd, HeadlessHasNoPictureToSave) {
  const fs::path png =
      fs::temp_directory_path() / ("ml_headless_" + std::to_string(getpid()) + ".png");
  // No front end is set here, so the driver falls back to its own headless frames.
  Driver driver{GameOptions{}};
  ASSERT_TRUE(IsOk(Decode(driver.Execute("boot"))));
  const JsonValue v = Decode(driver.Execute("screenshot " + png.string()));
  EXPECT_FALSE(IsOk(v));
  EXPECT_NE(v["error"].AsString().find("headless"), std::string::npos) << v["error"].AsString();
  EXPECT_FALSE(fs::exists(png));
  EXPECT_TRUE(IsOk(Decode(driver.Execute("frames 1")))) << "the run goes on";
}

struct RunResult {
  int status = -1;  // exit status, -1 when the process did not exit normally
  std::vector<std::string> lines;
};

// Answers to `<log>.out`, the log to `log`; `env` is put before the command (NAME=value ...).
RunResult RunGame(const std::string& args, const fs::path& log, const std::string& env = "") {
  const fs::path exe = ML_MARCHLIGHT_EXE;
  const fs::path out = log.string() + ".out";
  // The shell keeps a video driver already set by the caller and otherwise uses the offscreen one.
  // `args` goes in unquoted so that callers can add redirections such as "- <'file'", and must
  // quote their own paths. The paths added here stand in single quotes, so spaces are fine but a
  // single quote in one would break the command. Leak detection is off so that leaks in an ASan
  // build do not change the exit status.
  const std::string cmd =
      "SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ASAN_OPTIONS=detect_leaks=0 " + env + " '" +
      exe.string() + "' " + args + " >'" + out.string() + "' 2>'" + log.string() + "'";
  // std::system waits for the process to end, so both output files are complete when they are
  // read. It returns a wait status, from which the exit code must be unpacked, and that code means
  // something only if the process exited normally.
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

// Boots, starts by holding the finger, drags right, takes a picture, fails one on purpose.
TEST(WindowScript, PlaysThroughTheWindowAndSavesPictures) {
  if (!fs::exists(ML_MARCHLIGHT_EXE)) GTEST_SKIP() << ML_MARCHLIGHT_EXE << " is not built";
  const fs::path dir =
      fs::temp_directory_path() / ("marchlight_script_" + std::to_string(getpid()));
  // Process ids are reused, so a folder left by an earlier run could have the same name.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The "shots" folder is not created here, so a saved picture also shows that the command makes
  // missing folders.
  const fs::path png = dir / "shots" / "run.png";
  const fs::path script = dir / "run.txt";
  {
    // The inner scope closes the stream, which flushes the script to disk before the game opens
    // it.
    std::ofstream s(script);
    s << "# a QA bot's run\n"
         "boot\n"
         "state\n"
         "down 135 160\n"
         "frames 60\n"
         "state\n"
         "move 220 160\n"
         "frames 30\n"
         "state\n"
         "screenshot "
      << png.string()
      << "\n"
         "screenshot /proc/marchlight/no.png\n"
         "up\n"
         "quit\n"
         "state\n";
  }
  // Nothing creates this folder beforehand, so if it exists after the run, the game wrote to its
  // data directory.
  const fs::path xdg = dir / "xdg";
  const std::string common = "--window 270x480 --seed 7 --script ";
  const RunResult fromFile = RunGame(common + "'" + script.string() + "'", dir / "file.log",
                                     "XDG_DATA_HOME='" + xdg.string() + "'");
  // Status 1 is taken to mean that no GL context could be made and skips the test; other nonzero
  // codes fail it below.
  if (fromFile.status == 1)
    GTEST_SKIP() << "no OpenGL ES 3.0 context could be created for the game (see "
                 << dir / "file.log"
                 << ")";
  ASSERT_EQ(fromFile.status, 0) << "see " << dir / "file.log";
  ASSERT_EQ(fromFile.lines.size(), 12u) << "one answer a command up to quit; the comment none";

  std::vector<JsonValue> a;
  for (const std::string& l : fromFile.lines) a.push_back(Decode(l));
  // Answers are numbered from boot as 0, since the comment line gives none: the states are 1, 4
  // and 7, the screenshots 8 and 9, quit 11. Number 9 is left out because that screenshot is meant
  // to fail.
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) EXPECT_TRUE(IsOk(a[i])) << fromFile.lines[i];

  const JsonValue& menu = a[1];
  const JsonValue& running = a[4];
  const JsonValue& dragged = a[7];
  EXPECT_EQ(menu["gameStates"].AsInt(), 0);
  EXPECT_EQ(running["gameStates"].AsInt(), 1) << "holding the finger starts the run";
  // Game time is 1/60 s a rendered frame, however long the frame took to draw.
  EXPECT_NEAR(menu["time"].AsDouble(), 1.0 / 60, 1e-4);
  // Boot draws one frame and "frames 60" adds sixty, giving 61; the later "frames 30" brings it to
  // 91.
  EXPECT_NEAR(running["time"].AsDouble(), 61.0 / 60, 1e-3);
  EXPECT_NEAR(dragged["time"].AsDouble(), 91.0 / 60, 1e-3);
  ASSERT_GE(running["crowd"]["count"].AsInt(), 1);
  ASSERT_GE(dragged["crowd"]["count"].AsInt(), 1);
  // The counts asserted just above make sure there is a first crowd member to index here.
  const double z0 = running["crowd"]["z"][0].AsDouble(), z1 = dragged["crowd"]["z"][0].AsDouble();
  EXPECT_GT(z1, z0 + 1) << "the held finger runs the crowd forward";
  EXPECT_GT(dragged["crowd"]["x"][0].AsDouble(), running["crowd"]["x"][0].AsDouble() + 0.5)
      << "dragging right steers right";

  const JsonValue& shot = a[8];
  EXPECT_EQ(shot["path"].AsString(), png.string());
  EXPECT_EQ(shot["width"].AsInt(), 270);
  EXPECT_EQ(shot["height"].AsInt(), 480);
  desktop::ImageRGBA img;
  std::string error;
  ASSERT_TRUE(desktop::LoadPng(png.string(), img, &error)) << error;
  EXPECT_EQ(img.width, 270);
  EXPECT_EQ(img.height, 480);
  std::vector<uint32_t> colours;
  // A pixel takes four bytes and every seventh one is sampled, about 18,500 of the 129,600. Red,
  // green and blue are packed into one number and alpha is ignored.
  for (size_t i = 0; i < img.pixels.size(); i += 4 * 7)
    colours.push_back(img.pixels[i] << 16 | img.pixels[i + 1] << 8 | img.pixels[i + 2]);
  // std::unique drops only neighbouring duplicates, so the colours must be sorted first for the
  // count to be of distinct ones.
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_GT(colours.size(), 20u) << "the picture is a drawn frame, not a blank clear";

  EXPECT_FALSE(IsOk(a[9])) << fromFile.lines[9];
  EXPECT_NE(a[9]["error"].AsString().find("screenshot not saved"), std::string::npos);
  EXPECT_FALSE(fs::exists(xdg)) << "a script run without --data-dir must not touch the saves";

  // The same commands from standard input give the same answers, the same run frame for frame.
  const fs::path firstPicture = dir / "first.png";
  // Moving the first picture away means the second run has to write its own; otherwise a stale
  // file could pass the comparison.
  fs::rename(png, firstPicture);
  const RunResult fromStdin = RunGame(common + "- <'" + script.string() + "'", dir / "stdin.log");
  ASSERT_EQ(fromStdin.status, 0) << "see " << dir / "stdin.log";
  // Whole lines are compared, the screenshot path included, which works because both runs save to
  // the same path.
  EXPECT_EQ(fromStdin.lines, fromFile.lines);
  desktop::ImageRGBA again;
  ASSERT_TRUE(desktop::LoadPng(png.string(), again, &error)) << error;
  EXPECT_LT(desktop::MeanAbsDifference(img, again), 0.5) << "the same run draws the same picture";
  // A failed ASSERT returns before this line, so the folder and its logs stay on disk for the
  // messages that point to them.
  fs::remove_all(dir);
}

// `screen` makes a window of that size, drawn to its corners (an offscreen window keeps the
// surface it was created with, so only growing the window would leave most of it black).
TEST(WindowScript, ScreenSizesTheWindowBeforeBoot) {
  if (!fs::exists(ML_MARCHLIGHT_EXE)) GTEST_SKIP() << ML_MARCHLIGHT_EXE << " is not built";
  const fs::path dir =
      fs::temp_directory_path() / ("marchlight_screen_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path png = dir / "big.png";
  {
    std::ofstream s(dir / "run.txt");
    s << "screen 320 560\nboot\nscreenshot " << png.string() << "\nscreen 200 200\n";
  }
  // The window is asked for at 180x320, smaller than the script's 320x560, so the picture shows
  // which of the two sizes won.
  const RunResult r =
      RunGame("--window 180x320 --script '" + (dir / "run.txt").string() + "'", dir / "run.log");
  if (r.status == 1) GTEST_SKIP() << "no OpenGL ES 3.0 context could be created for the game";
  ASSERT_EQ(r.status, 0) << "see " << dir / "run.log";
  // The script has no quit: reaching its end must also finish the run with status 0, with one
  // answer for each of the four commands.
  ASSERT_EQ(r.lines.size(), 4u);
  const JsonValue shot = Decode(r.lines[2]);
  ASSERT_TRUE(IsOk(shot)) << r.lines[2];
  EXPECT_EQ(shot["width"].AsInt(), 320);
  EXPECT_EQ(shot["height"].AsInt(), 560);
  EXPECT_FALSE(IsOk(Decode(r.lines[3]))) << "after boot the size is fixed: " << r.lines[3];
  desktop::ImageRGBA img;
  std::string error;
  ASSERT_TRUE(desktop::LoadPng(png.string(), img, &error)) << error;
  ASSERT_EQ(img.width, 320);
  ASSERT_EQ(img.height, 560);
  // The points lie two pixels in from each edge: the last column is 319 and the last row 559,
  // giving 317 and 557.
  for (const auto& [x, y] : {std::pair{2, 2}, {317, 2}, {2, 557}, {317, 557}}) {
    // Rows are stored one after another with four bytes a pixel, so (2, 557) starts at (557 * 320
    // + 2) * 4 = 712968.
    const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    EXPECT_GT(p[0] + p[1] + p[2], 30) << "corner " << x << "," << y << " was never drawn";
  }
  fs::remove_all(dir);
}

TEST(WindowScript, RefusesTheFixedLengthFlagsAndMissingFiles) {
  if (!fs::exists(ML_MARCHLIGHT_EXE)) GTEST_SKIP() << ML_MARCHLIGHT_EXE << " is not built";
  const fs::path log = fs::temp_directory_path() / ("marchlight_flags_" + std::to_string(getpid()));
  const struct {
    std::string args, says;
  } cases[] = {
      {"--script - --frames 10 </dev/null", "screenshot command"},
      {"--script - --screenshot /tmp/x.png </dev/null", "screenshot command"},
      {"--script /nonexistent/run.txt", "cannot read script"},
  };
  for (const auto& c : cases) {
    // The cases can share one log because the shell's redirection empties it at each run. Standard
    // input is /dev/null for "-", so a run that was wrongly accepted would meet the end of input
    // instead of waiting for a terminal.
    const RunResult r = RunGame(c.args, log);
    // Refused arguments exit with 2, apart from the 1 on which the other tests skip, so a bad flag
    // is not mistaken for a missing GL context.
    EXPECT_EQ(r.status, 2) << c.args;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ": " << text;
  }
  fs::remove(log);
  fs::remove(log.string() + ".out");
}

}  // namespace
}  // namespace ml

namespace ml {
namespace {

// A session in the window, recorded, plays again headless to the same final state.
TEST(WindowScript, ARecordedWindowSessionReplaysHeadless) {
  if (!fs::exists(ML_MARCHLIGHT_EXE)) GTEST_SKIP() << ML_MARCHLIGHT_EXE << " is not built";
  const fs::path dir =
      fs::temp_directory_path() / ("marchlight_record_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream s(dir / "play.txt");
    // The size and the coin value are set before boot, and the session then mixes drags, a kill
    // and a release, so the recording has to carry both the setup and the timing of the input.
    s << "screen 270 480\nset Current_Coin_Player 777\nboot\nframes 15\ndown 135 160\n"
         "frames 40\nmove 90 170\nframes 25\nmove 200 150\nframes 50\nkill\nup\nframes 8\n"
         "state\n";
  }
  const fs::path recording = dir / "recording.txt";
  const RunResult window = RunGame("--seed 5 --record '" + recording.string() + "' --script '" +
                                       (dir / "play.txt").string() + "'",
                                   dir / "window.log");
  if (window.status == 1) GTEST_SKIP() << "no OpenGL ES 3.0 context could be created for the game";
  ASSERT_EQ(window.status, 0) << "see " << dir / "window.log";
  ASSERT_FALSE(window.lines.empty());
  // No seed or window size is passed this time, so whatever the final state owes to them has to
  // come from the recording.
  const RunResult replay =
      RunGame("--headless --script '" + recording.string() + "'", dir / "replay.log");
  ASSERT_EQ(replay.status, 0) << "see " << dir / "replay.log";
  // Calling back() on an empty vector is undefined, so both runs are checked for output before
  // their last lines are read.
  ASSERT_FALSE(replay.lines.empty());
  const JsonValue last = Decode(window.lines.back());
  ASSERT_TRUE(IsOk(last)) << window.lines.back();
  // Without this check, two runs that never left the menu could agree and pass.
  EXPECT_EQ(last["gameStates"].AsInt(), 1) << "the recorded play is a run, not the menu";
  EXPECT_EQ(replay.lines.back(), window.lines.back()) << "see " << recording;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ml
