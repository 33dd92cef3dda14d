// Saves that survive what players and machines do to them while the game runs: a second copy
// of the game, the file removed or replaced under it, damage on any page, a lock or a read
// held by another program.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A connection of another program on the file.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~OtherProgram() { Close(); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  void Sql(const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  void Close() {
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::uintmax_t SizeOf(const std::filesystem::path& p) {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

std::filesystem::path Wal(const std::filesystem::path& file) {
  return file.string() + "-wal";
}

// What the player has at `level`: a few values and the remote tracks of many levels, enough
// for a file of many pages.
void Progress(KeyValueStore& store, int level, int coins) {
  for (int i = 0; i < 300; ++i)
    store.SetString("cf_map_level_" + std::to_string(i), "2005,0,1000," + std::to_string(level));
  store.SetInt("play_level", level);
  store.SetInt("Current_Coin_Player", coins);
  store.SetString("mem_map_genlv", "2005,0,1000,2012," + std::to_string(level));
  store.SetFloat("maxMoveWhen1", 0.8f + static_cast<float>(level) / 100.f);
}

// ---------------------------------------------------------------------------------------------
// Two copies of the game

TEST(SqliteStoreOwner, ASecondCopyReadsTheSaveAndPutsNoOlderValueBack) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  LogCapture log;
  {
    SqliteStore a(file);
    Progress(a, 4, 300);
    SqliteStore b(file);  // a second window, started while the first still runs
    EXPECT_TRUE(b.ownedElsewhere());
    EXPECT_FALSE(a.ownedElsewhere());
    EXPECT_EQ(b.GetInt("play_level", 1), 4) << "the second copy starts from the saved progress";
    const std::optional<StoreNotice> notice = b.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, StoreNotice::Kind::InUse);
    EXPECT_FALSE(a.TakeNotice());

    Progress(a, 6, 900);  // the first copy plays on
    const int failedBefore = b.failedWrites();
    Progress(b, 5, 350);  // the second one wins a level it had not reached elsewhere
    EXPECT_GT(b.failedWrites(), failedBefore) << "the second copy must hear it saves nothing";
    EXPECT_EQ(b.GetInt("play_level", 1), 5) << "it still plays on its values";
  }
  SqliteStore relaunch(file);
  EXPECT_FALSE(relaunch.ownedElsewhere()) << "both closed: the folder is free again";
  EXPECT_EQ(relaunch.GetInt("play_level", 1), 6);
  EXPECT_EQ(relaunch.GetInt("Current_Coin_Player", 0), 900);
  EXPECT_EQ(relaunch.GetString("mem_map_genlv", ""), "2005,0,1000,2012,6");
}

// A copy that is killed never leaves the folder locked; one that runs in another process
// keeps it.
TEST(SqliteStoreOwner, TheLockDiesWithItsProcessHoweverItEnds) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LogCapture quiet;
    auto* store = new SqliteStore(file);  // never destroyed: the process is killed
    store->SetInt("play_level", 8);
    const char c = store->ownedElsewhere() ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);
    raise(SIGKILL);
  }
  char owned = 0;
  ASSERT_EQ(read(ready[0], &owned, 1), 1);
  EXPECT_EQ(owned, 'y');
  {
    LogCapture quiet;
    SqliteStore meanwhile(file);
    EXPECT_TRUE(meanwhile.ownedElsewhere()) << "another process owns the folder";
    EXPECT_EQ(meanwhile.GetInt("play_level", 1), 8);
  }
  (void)!write(release[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);

  LogCapture log;
  SqliteStore after(file);
  EXPECT_FALSE(after.ownedElsewhere()) << "kill -9 must not leave the folder locked";
  EXPECT_TRUE(after.persistent());
  EXPECT_EQ(after.GetInt("play_level", 1), 8);
  EXPECT_FALSE(after.TakeNotice());
}

// ---------------------------------------------------------------------------------------------
// The file removed or replaced while the game runs

struct Replacement {
  const char* name;
  std::function<void(const std::filesystem::path& dir, const std::filesystem::path& file)> act;
};

TEST(SqliteStoreUnderfoot, AFileRemovedOrReplacedIsWrittenAgainWithEveryValue) {
  const std::vector<Replacement> cases = {
      {"deleted", [](auto&, auto& f) { std::filesystem::remove(f); }},
      {"deleted with its journal",
       [](auto&, auto& f) {
         std::filesystem::remove(f);
         std::filesystem::remove(Wal(f));
       }},
      {"the journal deleted", [](auto&, auto& f) { std::filesystem::remove(Wal(f)); }},
      {"a folder in its place",
       [](auto&, auto& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       }},
      {"a stale copy moved in",
       [](auto& d, auto& f) {
         // The player restores last week's backup over the running game.
         std::filesystem::rename(d / "backup.sqlite", f);
       }},
      {"a stale copy copied over it",
       [](auto& d, auto& f) {
         std::filesystem::copy_file(d / "backup.sqlite", f,
                                    std::filesystem::copy_options::overwrite_existing);
       }},
      {"the data folder deleted", [](auto& d, auto&) { std::filesystem::remove_all(d / "data"); }},
  };
  for (const Replacement& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / "data" / "prefs.sqlite";
    LogCapture log;
    {
      SqliteStore old(dir / "backup.sqlite");
      Progress(old, 2, 40);
    }
    std::optional<SqliteStore> store(std::in_place, file);
    Progress(*store, 6, 900);
    store->SetInt("ATK_Level", 3);
    // Enough writes that the journal was copied into the file and started over: the file is
    // where the values are now.
    for (int i = 1; i <= 200; ++i) store->SetInt("analy_pr_totalEarnMoney", i);
    // A copy written over the file while a checkpoint writes to it is not told from the
    // checkpoint's own writes: the players' copy comes between two.
    store->WaitForCheckpoints();
    c.act(dir.path(), file);

    store->SetInt("play_level", 7);  // the next win
    EXPECT_EQ(store->failedWrites(), 0) << "saved, so nothing to tell";
    EXPECT_FALSE(store->TakeNotice()) << "the player is told only when it cannot be saved";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));

    // A relaunch after a kill now, and one after a clean quit, find the latest progress.
    auto check = [&](const SqliteStore& s) {
      EXPECT_EQ(s.GetInt("play_level", 1), 7);
      EXPECT_EQ(s.GetInt("Current_Coin_Player", 0), 900);
      EXPECT_EQ(s.GetInt("ATK_Level", 1), 3);
      EXPECT_EQ(s.GetString("mem_map_genlv", ""), "2005,0,1000,2012,6");
      EXPECT_EQ(s.GetFloat("maxMoveWhen1", 0), 0.86f);
      for (int i = 0; i < 300; i += 7)
        EXPECT_EQ(s.GetString("cf_map_level_" + std::to_string(i), ""), "2005,0,1000,6") << i;
    };
    {
      SqliteStore afterKill(file);
      check(afterKill);
    }
    store->SetInt("Current_Coin_Player", 950);
    store.reset();
    store.emplace(file);
    EXPECT_FALSE(store->ownedElsewhere());
    EXPECT_EQ(store->GetInt("play_level", 1), 7);
    EXPECT_EQ(store->GetInt("Current_Coin_Player", 0), 950);
  }
}

TEST(SqliteStoreUnderfoot, WhenNoNewFileCanBeMadeThePlayerIsToldAndValuesStayInMemory) {
  TempDir dir;
  const std::filesystem::path file = dir / "data" / "prefs.sqlite";
  LogCapture log;
  SqliteStore store(file);
  Progress(store, 6, 900);
  std::filesystem::rename(dir / "data", dir / "moved");
  WriteFile(dir / "data", "not a folder");  // nothing can be made there
  store.SetInt("play_level", 7);
  EXPECT_GE(store.failedWrites(), 1);
  const std::optional<StoreNotice> notice = store.TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind, StoreNotice::Kind::NotSaving);
  EXPECT_EQ(store.GetInt("play_level", 1), 7);
  EXPECT_EQ(store.GetInt("Current_Coin_Player", 0), 900);
}

// ---------------------------------------------------------------------------------------------
// Damage on any page: every row on an intact page comes back

constexpr uint32_t kPage = 4096;

// The values a player's save holds, `n` of them, some long enough to need overflow pages.
StoreTable Saved(int n) {
  StoreTable t;
  t.Put("play_level", int32_t{24});
  t.Put("Current_Coin_Player", int32_t{12400});
  t.Put("maxMoveWhen1", 0.8f);
  t.Put("mem_data_enemylv", std::string(3000, 'e'));  // spills over pages of its own
  for (int i = 0; t.size() < static_cast<size_t>(n); ++i) {
    // Every stretch of a value names its row, so the test can tell which page held it.
    std::string track = "2005,0,1000,2012";
    for (int j = 0; track.size() < static_cast<size_t>(150 + i % 150); ++j)
      track += "," + std::to_string(3000 + i) + "-" + std::to_string(j);
    t.Put("cf_map_level_" + std::to_string(100 + i), track);
  }
  return t;
}

void WriteSave(const std::filesystem::path& file, const StoreTable& values) {
  SqliteStore store(file);
  for (const std::string& key : values.Keys()) {
    const StoreValue& v = *values.Find(key);
    if (const int32_t* i = std::get_if<int32_t>(&v)) store.SetInt(key, *i);
    if (const float* f = std::get_if<float>(&v)) store.SetFloat(key, *f);
    if (const std::string* s = std::get_if<std::string>(&v)) store.SetString(key, *s);
  }
  // The game changes some values many times over.
  for (int level = 1; level <= 24; ++level) store.SetInt("play_level", level);
}

// The pages of `bytes` whose first byte says they are interior pages of an index (our table).
std::vector<uint32_t> InteriorPages(const std::string& bytes) {
  std::vector<uint32_t> out;
  for (uint32_t n = 2; n * kPage <= bytes.size(); ++n)
    if (bytes[(n - 1) * kPage] == 2) out.push_back(n);
  return out;
}

struct PageDamage {
  const char* name;
  int rows;
  // Damages `bytes`; returns the byte ranges that are gone.
  std::function<std::vector<std::pair<size_t, size_t>>(std::string& bytes)> make;
  size_t minBack;  // rows that must come back at the least (guards a test that expects none)
};

std::vector<std::pair<size_t, size_t>> ZeroPage(std::string& bytes, uint32_t n) {
  const size_t at = (n - 1) * size_t{kPage};
  std::fill(bytes.begin() + at, bytes.begin() + at + kPage, '\0');
  return {{at, at + kPage}};
}

TEST(SqliteStoreRecovery, EveryRowOnAnIntactPageComesBackWhateverThePagesAboveSay) {
  const std::vector<PageDamage> cases = {
      {"a small save, page 1 zeroed", 45, [](std::string& b) { return ZeroPage(b, 1); }, 45},
      {"a large save, page 1 zeroed", 300, [](std::string& b) { return ZeroPage(b, 1); }, 300},
      {"an interior page zeroed", 300,
       [](std::string& b) {
         const std::vector<uint32_t> interior = InteriorPages(b);
         EXPECT_FALSE(interior.empty()) << "the save needs an interior page for this case";
         return interior.empty() ? std::vector<std::pair<size_t, size_t>>{}
                                 : ZeroPage(b, interior.back());
       },
       280},
      {"a leaf in the middle zeroed", 300,
       [](std::string& b) { return ZeroPage(b, static_cast<uint32_t>(b.size() / kPage / 2)); },
       280},
      {"cut to 16 pages", 300,
       [](std::string& b) {
         const size_t size = b.size();
         b.resize(16 * kPage);
         return std::vector<std::pair<size_t, size_t>>{{16 * kPage, size}};
       },
       200},
      {"page 1 zeroed and cut short", 300,
       [](std::string& b) {
         auto gone = ZeroPage(b, 1);
         const size_t size = b.size();
         b.resize(b.size() - 3 * kPage);
         gone.emplace_back(b.size(), size);
         return gone;
       },
       270},
  };
  for (const PageDamage& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / "prefs.sqlite";
    const StoreTable values = Saved(c.rows);
    WriteSave(file, values);
    const std::string intact = ReadFile(file);
    ASSERT_GE(intact.size(), (c.rows > 100 ? 20u : 3u) * kPage) << "a save of the size played";
    std::string damaged = intact;
    const auto gone = c.make(damaged);
    WriteFile(file, damaged);

    // A row may be lost only when some of its bytes were on a page that is gone.
    auto lostWithThePage = [&](std::string_view text) {
      for (const auto& [from, to] : gone) {
        const std::string_view region = std::string_view(intact).substr(from, to - from);
        for (size_t at = 0; at < text.size(); at += 64)
          if (region.find(text.substr(at, 64)) != std::string_view::npos) return true;
      }
      return false;
    };
    LogCapture log;
    SqliteStore store(file);
    ASSERT_TRUE(store.persistent());
    size_t expected = 0;
    for (const std::string& key : values.Keys()) {
      const StoreValue& v = *values.Find(key);
      const std::string* text = std::get_if<std::string>(&v);
      if (lostWithThePage(key) || (text && lostWithThePage(*text))) continue;
      ++expected;
      const StoreValue* back = nullptr;
      StoreTable readBack;
      if (store.KindOf(key) == StoreKind::Int) readBack.Put(key, int32_t{store.GetInt(key, 0)});
      if (store.KindOf(key) == StoreKind::Float) readBack.Put(key, store.GetFloat(key, 0));
      if (store.KindOf(key) == StoreKind::Text) readBack.Put(key, store.GetString(key, ""));
      back = readBack.Find(key);
      ASSERT_TRUE(back) << key << " was on an intact page and did not come back";
      EXPECT_TRUE(*back == (key == "play_level" ? StoreValue{int32_t{24}} : v)) << key;
    }
    EXPECT_GE(expected, c.minBack);
    EXPECT_GE(store.Keys().size(), expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Smaller ones

TEST(SqliteStoreRecovery, AnyFileWithBytesThatIsNotADatabaseIsSetAside) {
  for (const std::string& bytes :
       {std::string("x"), std::string("{}"), std::string(99, 'a'), std::string(1, '\0')}) {
    SCOPED_TRACE(bytes.size());
    TempDir dir;
    const std::filesystem::path file = dir / "prefs.sqlite";
    WriteFile(file, bytes);
    LogCapture log;
    SqliteStore store(file);
    const std::optional<StoreNotice> notice = store.TakeNotice();
    ASSERT_TRUE(notice) << "overwritten without a word";
    EXPECT_EQ(notice->kind, StoreNotice::Kind::Recovered);
    ASSERT_FALSE(store.setAside().empty());
    EXPECT_TRUE(ReadFile(store.setAside()) == bytes);
  }
}

TEST(SqliteStoreOwner, ALockHeldAtLaunchIsTriedAgainWithLaterWritesOnceItGoes) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  LogCapture log;
  {
    SqliteStore first(file);
    Progress(first, 9, 700);
  }
  auto other = std::make_unique<OtherProgram>(file);
  other->Sql("PRAGMA locking_mode=EXCLUSIVE");
  other->Sql("BEGIN EXCLUSIVE");
  {
    SqliteStore store(file);
    EXPECT_FALSE(store.persistent());
    EXPECT_EQ(store.GetInt("play_level", 1), 9) << "read from a copy all the same";
    store.SetInt("play_level", 10);
    EXPECT_FALSE(store.persistent());
    other.reset();                                                 // the other program lets go
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // tries are a second apart
    store.SetInt("Current_Coin_Player", 800);
    EXPECT_TRUE(store.persistent()) << "writes again once the lock is gone";
    SqliteStore afterKill(file);
    EXPECT_EQ(afterKill.GetInt("play_level", 1), 10);
    EXPECT_EQ(afterKill.GetInt("Current_Coin_Player", 0), 800);
    EXPECT_EQ(afterKill.GetString("mem_map_genlv", ""), "2005,0,1000,2012,9");
  }
}

TEST(SqliteStoreJournal, AReaderThatStaysBoundsTheJournalAndItCatchesUpOnceItGoes) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  LogCapture log;
  SqliteStore store(file);
  store.SetInt("Current_Coin_Player", 0);
  auto reader = std::make_unique<OtherProgram>(file);
  reader->Sql("BEGIN");
  reader->Sql("SELECT count(*) FROM prefs");  // holds its read open
  std::uintmax_t largest = 0;
  for (int i = 1; i <= 20000; ++i) {
    store.SetInt("Current_Coin_Player", i);
    if (i % 500 == 0) largest = std::max(largest, SizeOf(Wal(file)));
  }
  const std::uintmax_t bound = (SqliteStore::kMaxJournalFrames + 64) * (kPage + 24);
  EXPECT_LT(largest, bound) << "the journal grew to " << largest << " bytes";
  EXPECT_EQ(store.GetInt("Current_Coin_Player", 0), 20000);

  reader.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  store.SetInt("play_level", 3);
  EXPECT_LT(SizeOf(Wal(file)), 256u * 1024) << "caught up once the reader went";
  SqliteStore afterKill(file);
  EXPECT_EQ(afterKill.GetInt("Current_Coin_Player", 0), 20000) << "the waiting writes saved";
  EXPECT_EQ(afterKill.GetInt("play_level", 1), 3);
}

// ---------------------------------------------------------------------------------------------
// Batches

class SqliteStoreBatch : public testing::Test {
 protected:
  TempDir dir_;
  const std::filesystem::path file = dir_ / "prefs.sqlite";
  LogCapture log_;
  SqliteStore store{file};
};

TEST_F(SqliteStoreBatch, WritesOfABatchReadAtOnceAndReachTheFileTogether) {
  {
    StoreBatch batch(store);
    for (int i = 0; i < 500; ++i) store.SetString("cf_map_level_" + std::to_string(i), "2005,0");
    StoreBatch nested(store);
    store.SetInt("play_level", 4);
    EXPECT_EQ(store.GetInt("play_level", 1), 4) << "a write is read back at once";
  }
  SqliteStore afterKill(file);
  EXPECT_EQ(afterKill.GetString("cf_map_level_499", ""), "2005,0");
  EXPECT_EQ(afterKill.GetInt("play_level", 1), 4);
}

TEST_F(SqliteStoreBatch, ABatchBlockedByAnotherWriterIsKeptAndSavedLater) {
  {
    OtherProgram other(file);
    other.Sql("BEGIN IMMEDIATE");  // holds the write lock
    StoreBatch batch(store);
    for (int i = 0; i < 200; ++i) store.SetString("cf_army_level_" + std::to_string(i), "{}");
    other.Sql("COMMIT");
  }
  EXPECT_GE(store.failedWrites(), 200);
  store.SetInt("play_level", 2);  // takes the kept ones along
  SqliteStore afterKill(file);
  EXPECT_EQ(afterKill.GetString("cf_army_level_199", "none"), "{}");
  EXPECT_EQ(afterKill.GetString("cf_army_level_0", "none"), "{}");
}

}  // namespace
}  // namespace ml
