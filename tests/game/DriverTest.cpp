/*
 * Tests the text command driver at two levels: in process, through Execute and the fixture's
 * helpers, and as a separate program fed with a script. The in-process tests cover refused
 * commands, the types of stored values, the defaults of an empty store, and saving to a data
 * folder that a second Driver then opens. The process test reads standard output line by line and
 * checks that each line decodes as JSON. Tests that write to disk use folders with the process id
 * in their names and remove them at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

TEST_F(DriverTest, BadCommandsAnswerAnErrorAndTheRunGoesOn) {
  // "frames 3" is well formed and fails only because nothing is booted yet. 99999999999 is beyond
  // the 2147483647 a 32-bit int can hold, and "nan" is refused although float parsers commonly
  // accept it.
  const char* bad[] = {
      "frames 3",  // before boot
      "bogus",      "screen 0 10", "screen 10", "set k notanumber", "set k 99999999999",
      "setf k nan", "get",         "seed x"};
  for (const char* line : bad) EXPECT_FALSE(Fails(line).empty()) << line;
  // This boot must succeed after all the refusals above, which shows that they left the driver
  // usable. The second "boot", at the end of the next list, is an error.
  Ok("boot");
  for (const char* line : {"frames -1", "frames", "wait abc", "down 1", "press",
                           "press nosuchthing", "find nosuchthing", "screen 100 100", "boot"})
    EXPECT_FALSE(Fails(line).empty()) << line;
  // Two different refusals: one widget is there but hidden, the other has nothing to run when
  // pressed.
  EXPECT_NE(Fails("press ingameUI").find("hidden"), std::string::npos);
  EXPECT_NE(Fails("press menuUI").find("no action"), std::string::npos);
  Ok("frames 1");
  EXPECT_EQ(driver.Execute("# a comment"), "");
  EXPECT_EQ(driver.Execute("   "), "");
}

TEST_F(DriverTest, StoreValuesKeepTheirTypeAndTextKeepsItsSpaces) {
  Ok("set a 7");
  Ok("setf b 2.5");
  // Both the double space inside and the single space at the end are part of the value.
  Ok("sets c hello  world ");
  // With no text after the key, an empty text is stored. That differs from a key never set, whose
  // type reads "none".
  Ok("sets d");
  struct Case {
    const char* key;
    const char* type;
  };
  for (Case c : {Case{"a", "int"}, Case{"b", "float"}, Case{"c", "text"}, Case{"d", "text"},
                 Case{"none", "none"}})
    EXPECT_EQ(Ok(std::string("get ") + c.key).Find("type")->AsString(), c.type) << c.key;
  EXPECT_EQ(Ok("get a").Find("value")->AsDouble(), 7);
  EXPECT_EQ(Ok("get b").Find("value")->AsDouble(), 2.5);
  EXPECT_EQ(Ok("get c").Find("value")->AsString(), "hello  world ");
  EXPECT_EQ(Ok("get d").Find("value")->AsString(), "");
}

TEST_F(DriverTest, AFreshStoreReadsTheDefaults) {
  Ok("boot");
  JsonValue s = State();
  EXPECT_EQ(Num(s, "level"), 1);
  EXPECT_EQ(Num(s, "bonusIndex"), -2);
  EXPECT_EQ(Num(s, "secondPlay"), 0);
  EXPECT_EQ(Num(s, "coins"), 0);
  EXPECT_EQ(Num(s, "keys"), 0);
}

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps suites of two builds run at once out of each other's folder.
    dir = std::filesystem::temp_directory_path() /
          ("marchlight-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed skips TearDown, and its process id can come round again, so leftovers
    // are cleared before the test as well.
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

// The inner scope ends the first Driver before the second opens the same folder, so the values
// read at the end must come from disk.
TEST_F(DataDirTest, StoredValuesSurviveRestartAndRelaunch) {
  {
    GameOptions o;
    o.dataDir = dir;
    Driver d(o);
    d.Execute("boot");
    d.Execute("set play_level 5");
    d.Execute("sets mem_map_genlv 2005,0,1000");
    // The level was set after boot, so the state shows 5 only once the restart has read the store
    // again.
    d.Execute("restart");
    EXPECT_NE(d.Execute("state").find("\"level\":5"), std::string::npos);
  }
  GameOptions o;
  o.dataDir = dir;
  Driver d(o);  // a new process would open the same file
  EXPECT_NE(d.Execute("get play_level").find("\"value\":5"), std::string::npos);
  EXPECT_NE(d.Execute("get mem_map_genlv").find("2005,0,1000"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "marchlight.log"));
}

TEST(DriverProcess, EveryAnswerIsOneLineOfJsonOnStandardOutput) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("marchlight-proc-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "script.txt";
  // Nine lines go in and six answers come out: the comment and the blank line are silent, and the
  // "state" after "quit" is not reached.
  std::ofstream(script)
      << "# start\nboot\n\nbogus\npress panelStart\nframes 10\nstate\nquit\nstate\n";
  const std::string cmd = std::string(ML_MARCHLIGHT_EXE) + " --headless --seed 3 --script " +
                          script.string() + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  // fgets stops at a full buffer as well as at a newline, so an answer longer than this would be
  // split in two and upset the count below.
  char buf[65536];
  while (fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
  // The refused "bogus" command does not turn into a failing exit code.
  EXPECT_EQ(pclose(p), 0);
  ASSERT_EQ(lines.size(), 6u);  // boot, bogus, press, frames, state, quit; nothing after quit
  for (const std::string& l : lines) {
    JsonDecoder dec;
    dec.DecodeText(l);
    EXPECT_EQ(dec.errorMessage, "") << l;
  }
  EXPECT_NE(lines[1].find("\"ok\":false"), std::string::npos);
  EXPECT_NE(lines[4].find("\"gameStates\":1"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ml::testing
