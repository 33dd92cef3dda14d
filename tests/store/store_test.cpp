/*
 * Checks the key/value stores through their public calls. One parameterised suite runs the same
 * reads and writes against memory, SQLite, and an SQLite file reopened before reading. Further
 * tests cover what concerns files alone: locks held elsewhere, paths that cannot be created and
 * rows the store cannot use. There a raw sqlite3 connection plays the outside program and a log
 * capture counts messages. The last tests cover the process-wide facade and the default data
 * folder; both depend on process state, which helpers put back afterwards.
 */
#include "platform/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/log.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ---------------------------------------------------------------------------------------------
// Behaviour every store shares. The "reopened" backend closes the file between writing and
// reading, so each check also proves the value went to disk and came back.

enum class Backend { Memory, Sqlite, SqliteReopened };

// The text becomes the suffix of a test's name, for which gtest wants letters, digits or
// underscores and no duplicates within the suite.
std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  switch (info.param) {
    case Backend::Memory:
      return "Memory";
    case Backend::Sqlite:
      return "Sqlite";
    case Backend::SqliteReopened:
      return "SqliteReopened";
  }
  return "?";
}

// Tests write through store() and then read through the reference Readback() returns. That order
// matters: with the reopened backend Readback() destroys the store, so a reference taken earlier
// is dead.
class StoreSemantics : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { Open(); }

  void Open() {
    // The old store goes before the new one opens, so the new one can start only from what the
    // file holds.
    store_.reset();
    if (GetParam() == Backend::Memory) {
      store_ = std::make_unique<MemoryStore>();
    } else {
      auto sqlite = std::make_unique<SqliteStore>(dir_ / "prefs.sqlite");
      // A SqliteStore that cannot use its file works from memory instead, and the value checks
      // would then pass without touching the disk.
      ASSERT_TRUE(sqlite->persistent());
      store_ = std::move(sqlite);
    }
  }

  KeyValueStore& store() { return *store_; }

  // The store to read from after writing.
  KeyValueStore& Readback() {
    if (GetParam() == Backend::SqliteReopened) Open();
    return *store_;
  }

  // Declared before store_, so it is destroyed after it and the file is closed before its folder
  // goes.
  TempDir dir_;
  std::unique_ptr<KeyValueStore> store_;
};

INSTANTIATE_TEST_SUITE_P(AllStores, StoreSemantics,
                         testing::Values(Backend::Memory, Backend::Sqlite, Backend::SqliteReopened),
                         BackendName);

TEST_P(StoreSemantics, AbsentKeyGivesTheCallersDefault) {
  // An unrelated key makes the store non-empty, so the lookups below miss among real entries.
  store().SetInt("other", 1);
  KeyValueStore& s = Readback();
  EXPECT_EQ(s.GetInt("play_level", 1), 1);
  EXPECT_EQ(s.GetInt("play_level_bonus", -2), -2);
  EXPECT_EQ(s.GetFloat("maxMoveWhen1", 0.8f), 0.8f);
  EXPECT_EQ(s.GetString("CurrentBonusGift", "head1"), "head1");
  EXPECT_FALSE(s.HasKey("play_level"));
  EXPECT_EQ(s.KindOf("play_level"), StoreKind::None);
}

TEST_P(StoreSemantics, ValuesOfEachKindReadBackExactly) {
  // The explicit length keeps the zero byte; built from the literal alone, the string would end at
  // "a".
  const std::string withNul("a\0b", 3);
  const std::string utf8 = "h\xC3\xA9llo \xF0\x9F\x98\x80";
  const std::string big(100000, 'x');
  store().SetInt("min", std::numeric_limits<int32_t>::min());
  store().SetInt("max", std::numeric_limits<int32_t>::max());
  store().SetFloat("f", 0.8f);
  // The smallest positive float is lost as soon as a value is flushed to zero or written with too
  // few digits.
  store().SetFloat("tiny", std::numeric_limits<float>::denorm_min());
  store().SetFloat("inf", -std::numeric_limits<float>::infinity());
  // SQLite turns a NaN bound as a number into NULL, so the store needs another way to know that a
  // float was saved.
  store().SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  store().SetString("nul", withNul);
  store().SetString("utf8", utf8);
  store().SetString("big", big);
  store().SetString("forgotten", "");

  KeyValueStore& s = Readback();
  EXPECT_EQ(s.GetInt("min", 0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s.GetInt("max", 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(s.GetFloat("f", 0), 0.8f);
  EXPECT_EQ(s.GetFloat("tiny", 0), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(s.GetFloat("inf", 0), -std::numeric_limits<float>::infinity());
  // NaN is unequal to itself, so an equality check could not pass. The default 0 makes an absent
  // key fail here.
  EXPECT_TRUE(std::isnan(s.GetFloat("nan", 0)));
  EXPECT_EQ(s.KindOf("nan"), StoreKind::Float);
  EXPECT_EQ(s.GetString("nul", ""), withNul);
  EXPECT_EQ(s.GetString("utf8", ""), utf8);
  EXPECT_EQ(s.GetString("big", ""), big);
  // "" forgets a text but is still a stored text, not an absent key.
  EXPECT_EQ(s.GetString("forgotten", "default"), "");
  EXPECT_EQ(s.KindOf("forgotten"), StoreKind::Text);
}

struct KindChange {
  StoreKind first;
  StoreKind second;
};

// Derives a different value per kind from `n`: 7 gives 7, 7.5 or "7". The half is exact in binary,
// so floats can be compared with ==. None writes nothing.
void WriteKind(KeyValueStore& s, std::string_view key, StoreKind kind, int n) {
  switch (kind) {
    case StoreKind::Int:
      s.SetInt(key, n);
      break;
    case StoreKind::Float:
      s.SetFloat(key, n + 0.5f);
      break;
    case StoreKind::Text:
      s.SetString(key, std::to_string(n));
      break;
    case StoreKind::None:
      break;
  }
}

TEST_P(StoreSemantics, WritingAnotherKindReplacesTheValue) {
  const StoreKind kinds[] = {StoreKind::Int, StoreKind::Float, StoreKind::Text};
  // All nine ordered pairs, including a kind followed by itself.
  std::vector<KindChange> changes;
  for (StoreKind a : kinds) {
    for (StoreKind b : kinds) changes.push_back({a, b});
  }
  // A pair has its own key and writes 3 first, 7 second, so a leftover 3 shows a lost second
  // write. For i = 5 the pair is Float then Text: 3.5, then "7" under "k5".
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string key = "k" + std::to_string(i);
    WriteKind(store(), key, changes[i].first, 3);
    WriteKind(store(), key, changes[i].second, 7);
  }
  KeyValueStore& s = Readback();
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string key = "k" + std::to_string(i);
    const StoreKind kind = changes[i].second;
    SCOPED_TRACE(std::string(StoreKindName(changes[i].first)) + " then " + StoreKindName(kind));
    EXPECT_EQ(s.KindOf(key), kind);
    // The value written last is there; reading it as any other kind gives the default, even
    // where the text would convert ("7" is no int).
    EXPECT_EQ(s.GetInt(key, -1), kind == StoreKind::Int ? 7 : -1);
    EXPECT_EQ(s.GetFloat(key, -1.f), kind == StoreKind::Float ? 7.5f : -1.f);
    EXPECT_EQ(s.GetString(key, "def"), kind == StoreKind::Text ? "7" : "def");
  }
}

TEST_P(StoreSemantics, KeysAreCaseSensitiveAndExact) {
  store().SetInt("Level", 1);
  store().SetInt("level", 2);
  store().SetInt("level ", 3);
  store().SetInt("", 4);
  KeyValueStore& s = Readback();
  EXPECT_EQ(s.GetInt("Level", 0), 1);
  EXPECT_EQ(s.GetInt("level", 0), 2);
  EXPECT_EQ(s.GetInt("level ", 0), 3);
  EXPECT_EQ(s.GetInt("", 0), 4);
  EXPECT_FALSE(s.HasKey("LEVEL"));
  // The expected order is by byte value: the empty key first, capitals before small letters, and
  // "level" before the longer "level ".
  EXPECT_EQ(s.Keys(), (std::vector<std::string>{"", "Level", "level", "level "}));
}

TEST_P(StoreSemantics, LastWriteWinsAfterManyWrites) {
  // Enough writes to pass several background checkpoints of the file store.
  for (int i = 0; i < 1500; ++i) {
    store().SetInt("counter", i);
    store().SetInt("slot" + std::to_string(i % 7), i);
  }
  // Back to an earlier value, and a repeated write: neither may be skipped wrongly.
  store().SetInt("ab", 1);
  store().SetInt("ab", 2);
  // A store that skips unchanged values must compare with the latest one. Compared with the first
  // 1, this write would be dropped and 2 would remain.
  store().SetInt("ab", 1);
  store().SetInt("ab", 1);
  // -0 differs from 0 only in its bits, which is all a float compare must not overlook.
  store().SetFloat("zero", 0.0f);
  store().SetFloat("zero", -0.0f);

  KeyValueStore& s = Readback();
  EXPECT_EQ(s.GetInt("counter", -1), 1499);
  for (int k = 0; k < 7; ++k) {
    // The largest i up to 1499 with i % 7 == k. For k = 2, 1497 % 7 is 6, so the slot was last
    // written at 1493.
    const int last = 1499 - ((1499 - k) % 7);
    EXPECT_EQ(s.GetInt("slot" + std::to_string(k), -1), last) << k;
  }
  EXPECT_EQ(s.GetInt("ab", -1), 1);
  // -0 == 0 holds, so only the sign bit tells them apart. The default 1 has that bit clear, so a
  // missing key fails too.
  EXPECT_TRUE(std::signbit(s.GetFloat("zero", 1.f)));
}

TEST(StoreKindName, NamesTheHeadlessDriverReports) {
  // These are C strings; EXPECT_EQ would compare their addresses.
  EXPECT_STREQ(StoreKindName(StoreKind::None), "none");
  EXPECT_STREQ(StoreKindName(StoreKind::Int), "int");
  EXPECT_STREQ(StoreKindName(StoreKind::Float), "float");
  EXPECT_STREQ(StoreKindName(StoreKind::Text), "text");
}

// ---------------------------------------------------------------------------------------------
// The file store

// A raw connection for looking at, or interfering with, a store file from outside.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    // A statement that meets a lock waits up to two seconds before it fails as busy.
    sqlite3_busy_timeout(db_, 2000);
  }
  ~RawDb() { sqlite3_close(db_); }
  // A copy would close the same handle a second time.
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs `sql`; returns the first column of the first row, if any.
  std::optional<std::string> Query(const char* sql) {
    // Prepares and runs the first statement in `sql`; the tail pointer is not asked for, so
    // anything after it is ignored.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    std::optional<std::string> first;
    int rc;
    // Steps on to the end after the first row is taken, because a statement has finished its work
    // only when it reports SQLITE_DONE.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!first) {
        const unsigned char* t = sqlite3_column_text(stmt, 0);
        // The text is copied at once, since the next step invalidates the pointer. A NULL column
        // becomes "", while no row at all leaves the optional empty.
        first = t ? reinterpret_cast<const char*>(t) : "";
      }
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return first;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Opens no store itself: tests first prepare the file, the folder or a lock, and then choose when
// to open.
class SqliteStoreTest : public testing::Test {
 protected:
  std::filesystem::path File() const { return dir_ / "prefs.sqlite"; }

  TempDir dir_;
  LogCapture log_;
};

TEST_F(SqliteStoreTest, EveryWriteIsCommittedBeforeTheSetterReturns) {
  SqliteStore writer(File());
  writer.SetInt("play_level", 7);
  writer.SetString("mem_map_genlv", "2005,0,1000,2012");
  // A second store opened while the first still runs (as after a crash that never ran
  // destructors) must already find both.
  SqliteStore reader(File());
  EXPECT_EQ(reader.GetInt("play_level", 1), 7);
  EXPECT_EQ(reader.GetString("mem_map_genlv", ""), "2005,0,1000,2012");
}

TEST_F(SqliteStoreTest, OpensInWriteAheadModeAndCreatesMissingFolders) {
  const std::filesystem::path deep = dir_ / "a" / "b" / "prefs.sqlite";
  {
    SqliteStore store(deep);
    ASSERT_TRUE(store.persistent());
    store.SetInt("x", 1);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(deep));
  RawDb raw(deep);
  // Write-ahead mode is recorded in the database file, so a separate connection can see it.
  EXPECT_EQ(raw.Query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(SqliteStoreTest, UnwritablePlaceKeepsValuesInMemoryAndTriesAgainAtTheNextOpen) {
  // A plain file where a folder is needed stops the open even for root, which permission bits
  // would not.
  WriteFile(dir_ / "plain_file", "x");
  const std::filesystem::path path = dir_ / "plain_file" / "prefs.sqlite";  // no folder there
  {
    SqliteStore store(path);
    EXPECT_FALSE(store.persistent());
    EXPECT_EQ(log_.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "memory"));
    const std::optional<StoreNotice> notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, StoreNotice::Kind::NotSaving);
    EXPECT_FALSE(store.TakeNotice()) << "told once";
    store.SetFloat("f", 1.5f);
    EXPECT_EQ(store.GetFloat("f", 0), 1.5f);
    EXPECT_EQ(store.failedWrites(), 1) << "a value that reached no file is a failed write";
    EXPECT_FALSE(store.lastWriteError().empty());
  }
  EXPECT_TRUE(ReadFile(dir_ / "plain_file") == "x");
  // With the obstacle gone the parent folder is still missing, so the next open has to create it.
  std::filesystem::remove(dir_ / "plain_file");
  SqliteStore again(path);
  EXPECT_TRUE(again.persistent());
  EXPECT_FALSE(again.TakeNotice());
}

TEST_F(SqliteStoreTest, FileLockedByAnotherProgramIsLeftAloneNotSetAside) {
  { SqliteStore(File()).SetInt("play_level", 9); }
  RawDb other(File());
  // In write-ahead mode BEGIN EXCLUSIVE alone still lets others read. The exclusive locking mode
  // shuts them out entirely, so the store below cannot open the file.
  other.Query("PRAGMA locking_mode=EXCLUSIVE");
  other.Query("BEGIN EXCLUSIVE");
  other.Query("UPDATE prefs SET ival = 10 WHERE key = 'play_level'");
  {
    SqliteStore store(File());
    EXPECT_FALSE(store.persistent());
    const std::optional<StoreNotice> notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, StoreNotice::Kind::NotSaving);
  }
  other.Query("COMMIT");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
}

TEST_F(SqliteStoreTest, UnreadableRowsReadAsAbsentAndStayInTheFile) {
  { SqliteStore(File()).SetInt("ok", 5); }
  {
    RawDb raw(File());
    // This is 2 to the 40th, too big for an int32. Cut to its low 32 bits it would read as 0, a
    // believable wrong value.
    raw.Query("INSERT INTO prefs VALUES('big', 1, 1099511627776, NULL, NULL)");
    raw.Query("INSERT INTO prefs VALUES('strange', 9, 1, NULL, NULL)");
    // SQLite keeps text that is no number as text even in an integer column. Converted on reading
    // it would give 0, so the default -1 below tells the two apart.
    raw.Query("INSERT INTO prefs VALUES('textint', 1, 'abc', NULL, NULL)");
  }
  {
    SqliteStore store(File());
    ASSERT_TRUE(store.persistent());
    EXPECT_EQ(store.GetInt("ok", 0), 5);
    EXPECT_FALSE(store.HasKey("big"));
    EXPECT_FALSE(store.HasKey("strange"));
    EXPECT_EQ(store.GetInt("textint", -1), -1);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "big"));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "strange"));
  }
  RawDb raw(File());
  // The good row and the three odd ones: reading must not have deleted any.
  EXPECT_EQ(raw.Query("SELECT count(*) FROM prefs"), "4");
}

TEST_F(SqliteStoreTest, WritesBlockedByAnotherWriterAreKeptAndRetried) {
  // Opened before the lock is taken, so opening succeeds and just the writes are blocked.
  SqliteStore store(File());
  ASSERT_TRUE(store.persistent());
  {
    RawDb other(File());
    other.Query("BEGIN IMMEDIATE");  // holds the write lock
    store.SetInt("a", 1);
    store.SetInt("a", 2);
    EXPECT_EQ(store.GetInt("a", 0), 2);
    EXPECT_EQ(store.failedWrites(), 2);
    EXPECT_EQ(log_.Count(LogLevel::Error), 1) << "one line per key, not per attempt";
    other.Query("COMMIT");
  }
  store.SetInt("b", 3);  // succeeds, and takes the kept value along
  // `store` is still open here, so what the reader finds was saved by the write of "b" and not by
  // closing.
  SqliteStore reader(File());
  EXPECT_EQ(reader.GetInt("a", 0), 2);
  EXPECT_EQ(reader.GetInt("b", 0), 3);
}

TEST_F(SqliteStoreTest, KeptWritesAreSavedWhenTheStoreCloses) {
  {
    SqliteStore store(File());
    RawDb other(File());
    other.Query("BEGIN IMMEDIATE");
    // No later write follows that could take this value along, and the lock is released before the
    // scope ends, so closing is what has to save it.
    store.SetString("mem_data_enemylv", "[]");
    other.Query("COMMIT");
  }
  SqliteStore reader(File());
  EXPECT_EQ(reader.GetString("mem_data_enemylv", "none"), "[]");
}

// ---------------------------------------------------------------------------------------------
// The facade

class PlayerPrefsTest : public testing::Test {
 protected:
  // Use() returns the store it replaces, which TearDown() puts back so other tests see no change.
  void SetUp() override { previous_ = PlayerPrefs::Use(nullptr); }
  void TearDown() override { PlayerPrefs::Use(previous_); }
  KeyValueStore* previous_ = nullptr;
};

TEST_F(PlayerPrefsTest, WithoutAStoreUsesOneProcessWideMemoryStore) {
  KeyValueStore& first = PlayerPrefs::Current();
  EXPECT_NE(dynamic_cast<MemoryStore*>(&first), nullptr);
  // The value stays in the process-wide store after the test, hence a key that the other test does
  // not use.
  PlayerPrefs::SetInt("facade_default", 9);
  EXPECT_EQ(&PlayerPrefs::Current(), &first);
  EXPECT_EQ(PlayerPrefs::GetInt("facade_default", 0), 9);
  EXPECT_EQ(PlayerPrefs::KindOf("facade_default"), StoreKind::Int);
}

TEST_F(PlayerPrefsTest, CallsGoToTheStoreInUseUntilItIsReplaced) {
  MemoryStore mine;
  // SetUp() had cleared the store in use, and the fallback memory store is not reported as one.
  EXPECT_EQ(PlayerPrefs::Use(&mine), nullptr);
  PlayerPrefs::SetString("ItemOwned", "head1+");
  PlayerPrefs::SetFloat("maxMoveWhen1", 1.5f);
  EXPECT_EQ(mine.GetString("ItemOwned", ""), "head1+");
  EXPECT_EQ(mine.GetFloat("maxMoveWhen1", 0), 1.5f);
  EXPECT_TRUE(PlayerPrefs::HasKey("ItemOwned"));

  EXPECT_EQ(PlayerPrefs::Use(nullptr), &mine);
  // The value went to `mine` alone, so the fallback store does not know the key.
  EXPECT_FALSE(PlayerPrefs::HasKey("ItemOwned"));
  EXPECT_EQ(PlayerPrefs::GetString("ItemOwned", "none"), "none");
}

// ---------------------------------------------------------------------------------------------
// The data folder

class ScopedEnv {
 public:
  // Sets the variable, or unsets it when `value` is null, until the object dies. `name` is kept as
  // a pointer and must outlive the object; the literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied, because setenv may invalidate what getenv returned.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Keeps a variable that was unset apart from one that was empty, so either is restored as it
    // was.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultDataDir, FollowsXdgDataHomeWhenAbsoluteElseHome) {
  struct Case {
    const char* xdg;
    const char* expected;
  };
  // An empty or relative XDG_DATA_HOME counts like an unset one, and the folder then comes from
  // HOME.
  const Case cases[] = {
      {"/data/xdg", "/data/xdg/marchlight"},
      {nullptr, "/home/pat/.local/share/marchlight"},
      {"", "/home/pat/.local/share/marchlight"},
      {"relative/dir", "/home/pat/.local/share/marchlight"},
  };
  ScopedEnv home("HOME", "/home/pat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    // Lives for one turn of the loop, so a case does not inherit the value of the one before.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(DefaultDataDir("marchlight"), std::filesystem::path(c.expected));
    EXPECT_EQ(DefaultStorePath("marchlight").parent_path(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace ml
