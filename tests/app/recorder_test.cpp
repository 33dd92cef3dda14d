// Recordings: a session written by the recorder plays again, headless, to the same state; the
// store as it stood at boot comes along, and what the build itself stores does not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Driver.h"
#include "app/Recorder.h"
#include "platform/input.h"

namespace ml {
namespace {

namespace fs = std::filesystem;

fs::path TempFile(const std::string& name) {
  return fs::temp_directory_path() /
         ("marchlight_recorder_" + std::to_string(getpid()) + "_" + name);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plays `commands` with a recorder attached; returns the last answer.
std::string PlayRecorded(const std::vector<std::string>& commands, const fs::path& file) {
  Recorder recorder;
  std::string error;
  EXPECT_TRUE(recorder.Open(file.string(), error)) << error;
  recorder.Attach();
  std::string last;
  {
    Driver driver{GameOptions{}};
    driver.SetRecorder(&recorder);
    for (const std::string& c : commands) last = driver.Execute(c);
  }
  recorder.Finish();
  return last;
}

std::string Replay(const fs::path& file) {
  Driver driver{GameOptions{}};
  std::ifstream in(file);
  std::stringstream out;
  driver.Run(in, out);
  std::string line, last;
  while (std::getline(out, line))
    if (!line.empty()) last = line;
  return last;
}

// A run with a tap inside one frame, a drag, a press, a death and a store value set mid-run.
TEST(Recorder, ASessionReplaysToTheSameState) {
  const fs::path file = TempFile("session.txt");
  const std::vector<std::string> session = {"screen 540 960",
                                            "seed 11",
                                            "set Current_Coin_Player 450",
                                            "sets mem_set_lang fr",
                                            "boot",
                                            "frames 20",
                                            "down 270 500",
                                            "up",
                                            "frames 10",
                                            "down 270 300",
                                            "frames 50",
                                            "move 150 300",
                                            "frames 1",
                                            "move 120 320",
                                            "frames 60",
                                            "kill",
                                            "set CurrentKeyPlayer 2",
                                            "move 400 300",
                                            "frames 45",
                                            "up",
                                            "frames 5",
                                            "state"};
  const std::string played = PlayRecorded(session, file);
  ASSERT_NE(played.find("\"ok\":true"), std::string::npos) << played;
  const std::string text = ReadAll(file);
  for (const char* line : {"seed 11\n", "set Current_Coin_Player 450\n", "sets mem_set_lang fr\n",
                           "screen 540 960\n", "kill\n", "set CurrentKeyPlayer 2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
  EXPECT_EQ(Replay(file), played) << "the recording:\n" << text;
  fs::remove(file);
}

// A restart mid-session is a relaunch on the same store: the replay relaunches at that frame.
TEST(Recorder, ARestartIsRecordedAtItsFrame) {
  const fs::path file = TempFile("restart.txt");
  const std::string played =
      PlayRecorded({"seed 3", "boot", "down 540 900", "frames 90", "up", "frames 3", "restart",
                    "frames 12", "down 540 900", "frames 30", "state"},
                   file);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("restart\n"), std::string::npos) << text;
  EXPECT_EQ(Replay(file), played) << "the recording:\n" << text;
  fs::remove(file);
}

// The store is taken before the build: values the boot stores itself are not replayed as
// given, so they are not counted twice (the launch counter would be one ahead).
TEST(Recorder, TheStoreIsTakenBeforeTheBuildAndLineBreaksAreLeftOut) {
  const fs::path file = TempFile("store.txt");
  PlayRecorded({"setf cf_sensitivity 1.25", "sets two_lines a\nb", "boot", "frames 2"}, file);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("setf cf_sensitivity 1.25\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# not recorded: two_lines"), std::string::npos) << text;
  const size_t boot = text.find("\nboot\n");
  ASSERT_NE(boot, std::string::npos) << text;
  EXPECT_EQ(text.find("\nset", boot), std::string::npos)
      << "nothing the build stored may follow as a set command:\n"
      << text;
  EXPECT_NE(text.find("frames 2\nstate\n", boot), std::string::npos) << text;
  fs::remove(file);
}

}  // namespace
}  // namespace ml
