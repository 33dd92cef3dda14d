// What the headless driver answers about saving, and the notice the menu shows.
#include <gtest/gtest.h>

#include <string>

#include "app/Driver.h"
#include "core/JsonDecoder.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::TempDir;
using test::WriteFile;

// Sends text commands to a headless driver and checks the JSON it replies with when values are
// saved, refused or damaged. Commands go through Answer, which fails the running test if the reply
// does not parse, and IsOk then reads the verdict. Tests that need a relaunch end the first
// driver's scope before opening another on the same folder. The menu tests boot and run frames
// before they look for the notice.
JsonValue Answer(Driver& d, const std::string& line) {
  JsonDecoder decoder;
  JsonValue v = decoder.DecodeText(d.Execute(line));
  EXPECT_EQ(decoder.errorMessage, "") << line;
  return v;
}

// A missing or non-boolean "ok" counts as false, so a false result alone does not prove a proper
// error reply. Tests that care about the reason also look at the "error" text.
bool IsOk(const JsonValue& v) {
  const JsonValue* ok = v.Find("ok");
  return ok && ok->IsBool() && ok->AsBool();
}

TEST(DriverSave, SetAnswersAnErrorWhenTheValueWasNotSaved) {
  TempDir dir;
  WriteFile(dir / "blocked", "x");  // no data folder can be made there
  LogCapture quiet;
  Driver d(GameOptions{dir / "blocked" / "data", std::nullopt});
  for (const char* line :
       {"set play_level 3", "setf maxMoveWhen1 1.5", "sets mem_map_genlv 2005"}) {
    const JsonValue v = Answer(d, line);
    EXPECT_FALSE(IsOk(v)) << line;
    EXPECT_NE(v["error"].AsString().find("not saved"), std::string::npos) << line;
  }
  // Kept in memory all the same.
  EXPECT_EQ(Answer(d, "get play_level")["value"].AsInt(0), 3);
  // Writing the same value again changes nothing, so there is nothing that failed.
  EXPECT_FALSE(IsOk(Answer(d, "set play_level 4")));
  // Memory already holds 4 from the failed write just above, so ok here does not mean that 4
  // reached the disk.
  EXPECT_TRUE(IsOk(Answer(d, "set play_level 4")));
}

TEST(DriverSave, ASecondHeadlessCopyOnTheSameFolderIsRefusedAtBoot) {
  TempDir dir;
  LogCapture quiet;
  {
    // Must stay alive while the second driver is used, since holding the folder is what makes the
    // boot below fail.
    Driver first(GameOptions{dir.path(), std::nullopt});
    ASSERT_TRUE(IsOk(Answer(first, "set play_level 6")));
    Driver second(GameOptions{dir.path(), std::nullopt});
    EXPECT_EQ(Answer(second, "get play_level")["value"].AsInt(0), 6);
    const JsonValue boot = Answer(second, "boot");
    EXPECT_FALSE(IsOk(boot));
    EXPECT_NE(boot["error"].AsString().find("another copy"), std::string::npos)
        << boot["error"].AsString();
    EXPECT_NE(boot["error"].AsString().find("--data-dir"), std::string::npos);
    EXPECT_FALSE(IsOk(Answer(second, "set play_level 5")))
        << "a bot must not be told a value was saved";
  }
  Driver relaunch(GameOptions{dir.path(), std::nullopt});
  // Reading 6 and not 5 shows that the second copy's refused write did not reach the file, even
  // when that copy closed.
  EXPECT_EQ(Answer(relaunch, "get play_level")["value"].AsInt(0), 6);
  EXPECT_TRUE(IsOk(Answer(relaunch, "boot"))) << "the folder is free once the first copy quits";
}

TEST(DriverSave, SetAnswersOkWhenSaved) {
  TempDir dir;
  LogCapture quiet;
  {
    Driver d(GameOptions{dir.path(), std::nullopt});
    EXPECT_TRUE(IsOk(Answer(d, "set play_level 3")));
    EXPECT_TRUE(IsOk(Answer(d, "sets ItemOwned head1+")));
  }
  // The first driver is gone by now, so the 3 has to come from the folder and not from its memory.
  Driver again(GameOptions{dir.path(), std::nullopt});
  EXPECT_EQ(Answer(again, "get play_level")["value"].AsInt(0), 3);
}

TEST(DriverSave, ErrorRepliesAreValidJsonWhateverBytesCameIn) {
  LogCapture quiet;
  Driver d(GameOptions{});
  ASSERT_TRUE(IsOk(Answer(d, "boot")));
  // Three ways to break UTF-8: a byte that never occurs in it, a two-byte lead with nothing after
  // it, and an encoded surrogate (U+D800).
  for (const std::string& line :
       {std::string("bo\xFFot"), std::string("press \xC3"), std::string("set \xED\xA0\x80 x")}) {
    // Execute is called directly because the byte searches below need the raw reply, not the
    // decoded value.
    const std::string answer = d.Execute(line);
    JsonDecoder decoder;
    const JsonValue v = decoder.DecodeText(answer);
    EXPECT_EQ(decoder.errorMessage, "") << answer;
    EXPECT_FALSE(IsOk(v));
    EXPECT_EQ(answer.find('\xFF'), std::string::npos);
    EXPECT_EQ(answer.find('\xC3'), std::string::npos);
    EXPECT_EQ(answer.find('\xED'), std::string::npos);
  }
  EXPECT_NE(Answer(d, "bo\xFFot")["error"].AsString().find("bo\\xffot"), std::string::npos);
}

TEST(DriverSave, EventsReportWhatTheBoundedQueueDropped) {
  LogCapture quiet;
  Driver d(GameOptions{});
  ASSERT_TRUE(IsOk(Answer(d, "boot")));
  // Clears what boot may have recorded, otherwise the exact counts below would be off.
  Analytics::Reset();
  for (size_t i = 0; i < Analytics::kMaxPending + 7; ++i) Analytics::Record("engine", "x");
  JsonValue v = Answer(d, "events");
  EXPECT_EQ(v["events"].AsArray().size(), Analytics::kMaxPending);
  EXPECT_EQ(v["dropped"].AsInt(-1), 7);
  // Reporting the count also resets it: 7 the first time, then 0. The default of -1 keeps a
  // missing field from passing as 0.
  EXPECT_EQ(Answer(d, "events")["dropped"].AsInt(-1), 0);
}

// Gives an empty string when the object or its Text is missing, so a text check fails instead of
// crashing. The scene itself is not checked, so boot first.
std::string NoticeText(Driver& d) {
  GameObject* m = d.app().scene()->Find("message");
  const Text* t = m ? m->GetComponent<Text>() : nullptr;
  return t ? t->text : "";
}

TEST(DriverSave, ADamagedSaveIsToldOnceInTheMenuAndOkClosesIt) {
  TempDir dir;
  WriteFile(dir / "prefs.sqlite", "not a database at all, just text");
  LogCapture quiet;
  {
    Driver d(GameOptions{dir.path(), std::nullopt});
    ASSERT_TRUE(IsOk(Answer(d, "boot")));
    ASSERT_TRUE(IsOk(Answer(d, "frames 2")));
    EXPECT_TRUE(IsOk(Answer(d, "find saveNotice")));
    EXPECT_NE(NoticeText(d).find("damaged"), std::string::npos) << NoticeText(d);
    // Matches only the start of the set-aside file's name, leaving what follows the dash open.
    EXPECT_NE(NoticeText(d).find("prefs.sqlite.damaged-"), std::string::npos) << NoticeText(d);
    EXPECT_TRUE(IsOk(Answer(d, "press closeSaveNoticeBtn")));
    EXPECT_FALSE(IsOk(Answer(d, "find saveNotice")));
    // Told once: a restart of the scene in the same run, and the next launch, stay quiet.
    ASSERT_TRUE(IsOk(Answer(d, "restart")));
    ASSERT_TRUE(IsOk(Answer(d, "frames 2")));
    EXPECT_FALSE(IsOk(Answer(d, "find saveNotice")));
    EXPECT_TRUE(IsOk(Answer(d, "press panelStart"))) << "the game goes on";
  }
  Driver next(GameOptions{dir.path(), std::nullopt});
  ASSERT_TRUE(IsOk(Answer(next, "boot")));
  ASSERT_TRUE(IsOk(Answer(next, "frames 2")));
  EXPECT_FALSE(IsOk(Answer(next, "find saveNotice")));
}

TEST(DriverSave, ASaveThatCannotBeWrittenIsToldInTheMenu) {
  TempDir dir;
  WriteFile(dir / "blocked", "x");
  LogCapture quiet;
  Driver d(GameOptions{dir / "blocked" / "data", std::nullopt});
  // Boot succeeds although nothing can be saved, unlike the folder held by another copy, where
  // boot itself is refused.
  ASSERT_TRUE(IsOk(Answer(d, "boot")));
  ASSERT_TRUE(IsOk(Answer(d, "frames 2")));
  EXPECT_TRUE(IsOk(Answer(d, "find saveNotice")));
  EXPECT_NE(NoticeText(d).find("cannot be saved"), std::string::npos) << NoticeText(d);
}

}  // namespace
}  // namespace ml
