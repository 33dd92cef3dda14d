// A save file that is not a sound store of ours: set aside unchanged, its readable values
// carried into a new file, the player told once. And a journal that stays small.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Works on the file through SQLite directly, so tests can build schemas that SqliteStore would not
// make. A failed ASSERT leaves this helper but not the test that called it.
void Sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  // SQLite accepts null here, which is what error still is when the statement worked.
  sqlite3_free(error);
  sqlite3_close(db);
}

// A player's store with `n` values: "k000".."k<n-1>" = 1000 + i, and a long track text.
void WriteStore(const std::filesystem::path& path, int n) {
  // The store is closed when this function returns, so callers can read or damage the file
  // afterwards.
  SqliteStore store(path);
  ASSERT_TRUE(store.persistent());
  char key[16];
  for (int i = 0; i < n; ++i) {
    // One width is used for a whole store: 3000 values run from k0000 to k2999, 400 from k000 to
    // k399.
    std::snprintf(key, sizeof key, n > 1000 ? "k%04d" : "k%03d", i);
    store.SetInt(key, 1000 + i);
  }
  // This text makes n + 1 values in all, hence the 6 expected for a store of 5 numbers and the 401
  // as upper bound for 400.
  store.SetString("mem_map_genlv", "2005,0,1000,2012");
}

std::vector<std::filesystem::path> Aside(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  // Eight digits, six digits and an optional counter. The whole name has to match, so side files
  // that SQLite puts next to a database are not counted.
  const std::regex name(R"(prefs\.sqlite\.damaged-\d{8}-\d{6}(-\d+)?)");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path());
  return out;
}

struct Damage {
  const char* name;
  // Puts the damaged thing at `path` (in `dir`).
  std::function<void(const std::filesystem::path& dir, const std::filesystem::path& path)> make;
  // How much can be read from broken pages depends on how the rows lie in the file, so those cases
  // give a range; where the result is certain, both bounds are equal.
  int minKept;  // values that must come over
  int maxKept;
  bool byteIdentical;  // the thing set aside is a plain file whose bytes must not change
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> cases = {
      {"text", [](auto&, auto& p) { WriteFile(p, "coins=12000\nlevel=40\n"); }, 0, 0, true},
      {"sqlite header then garbage",
       [](auto&, auto& p) {
         // The text has 15 characters, and the length of 16 takes in the literal's terminator,
         // which completes the signature of an SQLite file. The file thus looks right at the start
         // and fails further in.
         WriteFile(p, std::string("SQLite format 3", 16) + std::string(4000, '\x7f'));
       },
       0, 0, true},
      {"noise",
       [](auto&, auto& p) {
         std::string noise(8192, '\0');
         // A fixed formula gives the same bytes on every run: the first is 13, the second (7919 +
         // 13) % 251 = 151.
         for (size_t i = 0; i < noise.size(); ++i)
           noise[i] = static_cast<char>((i * 7919 + 13) % 251);
         WriteFile(p, noise);
       },
       0, 0, true},
      {"truncated",
       [](auto&, auto& p) {
         // With 3000 numbers the rows spread over many pages, so the half that is left still holds
         // whole ones; at least 500 values must be saved from it.
         WriteStore(p, 3000);
         std::string bytes = ReadFile(p);
         WriteFile(p, bytes.substr(0, bytes.size() / 2));
       },
       500, 3000, true},
      {"bit flips",
       [](auto&, auto& p) {
         WriteStore(p, 400);
         std::string bytes = ReadFile(p);
         // Scribble over one page in the middle of the table.
         const size_t page = 4096 * (bytes.size() / 4096 / 2);
         // Changes every 97th byte of one 4096-byte page, 43 bytes in a full one. The start at 8
         // leaves the first bytes of the page as they were, which is the length of a leaf page's
         // header in SQLite.
         for (size_t i = page + 8; i < page + 4096 && i < bytes.size(); i += 97) bytes[i] ^= 0x5a;
         WriteFile(p, bytes);
       },
       1, 401, true},
      {"a folder",
       [](auto&, auto& p) {
         std::filesystem::create_directories(p);
         // The file inside shows later that the folder was moved whole and not emptied.
         WriteFile(p / "inside", "x");
       },
       0, 0, false},
      {"a link to a sound store",
       [](auto& dir, auto& p) {
         WriteStore(dir / "elsewhere.sqlite", 5);
         // Even a link to a sound store is set aside, and its 6 values are copied, so the new file
         // is a real one in this place.
         std::filesystem::create_symlink(dir / "elsewhere.sqlite", p);
       },
       6, 6, false},
      {"a dangling link",
       [](auto& dir, auto& p) { std::filesystem::create_symlink(dir / "gone.sqlite", p); }, 0, 0,
       false},
      {"a foreign schema",
       [](auto&, auto& p) {
         Sql(p, "CREATE TABLE scores(name, points); INSERT INTO scores VALUES('pat', 12)");
       },
       0, 0, true},
      {"our table among others",
       [](auto&, auto& p) {
         // One extra table is enough for the file not to count as ours, yet the 3 numbers and the
         // text still come over.
         WriteStore(p, 3);
         Sql(p, "CREATE TABLE scores(name, points)");
       },
       4, 4, true},
      {"prefs with other columns",
       [](auto&, auto& p) {
         // The table has the right name but not the expected columns, so no value can be taken
         // from it.
         Sql(p, "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES('saved', 'progress')");
       },
       0, 0, true},
      {"prefs without a key",
       [](auto&, auto& p) {
         // The columns fit but the table declares no key, so the file is replaced while both rows
         // are kept.
         Sql(p,
             "CREATE TABLE prefs(key, kind, ival, rval, tval);"
             "INSERT INTO prefs VALUES('play_level', 1, 12, NULL, NULL);"
             "INSERT INTO prefs VALUES('ItemOwned', 3, NULL, NULL, 'head1+')");
       },
       2, 2, true},
      {"a view named prefs",
       [](auto&, auto& p) {
         // The view would yield a row with fitting columns, but a view is not the store's table,
         // so nothing is taken through it.
         Sql(p,
             "CREATE TABLE t(key, kind, ival, rval, tval);"
             "INSERT INTO t VALUES('play_level', 1, 12, NULL, NULL);"
             "CREATE VIEW prefs AS SELECT * FROM t");
       },
       0, 0, true},
      {"a trigger named prefs",
       [](auto&, auto& p) {
         // Table and trigger share the name prefs in the schema, so a lookup by name alone could
         // meet the trigger. The 4 values must come over, and the trigger would empty the table on
         // an insert if it came along.
         WriteStore(p, 3);
         Sql(p, "CREATE TRIGGER prefs AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END");
       },
       4, 4, true},
  };
  return cases;
}

TEST(SqliteStoreRecovery, DamagedFileIsSetAsideAndANewOneKeepsWhatCouldBeRead) {
  for (const Damage& c : Damages()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / "prefs.sqlite";
    c.make(dir.path(), file);
    // symlink_status looks at the link itself, so a link to a regular file does not count as plain
    // and its bytes are not read here.
    const bool plain = std::filesystem::is_regular_file(std::filesystem::symlink_status(file));
    const std::string before = plain ? ReadFile(file) : "";
    std::string linkTarget;
    if (std::filesystem::is_symlink(file)) linkTarget = std::filesystem::read_symlink(file);

    LogCapture log;
    {
      // Recovery happens in the constructor. The block closes the store again before the files are
      // examined and the new one is reopened.
      SqliteStore store(file);
      ASSERT_TRUE(store.persistent()) << "a damaged file must not stop saving";
      const std::optional<StoreNotice> notice = store.TakeNotice();
      ASSERT_TRUE(notice);
      EXPECT_EQ(notice->kind, StoreNotice::Kind::Recovered);
      EXPECT_FALSE(store.TakeNotice()) << "told once";
      EXPECT_GE(notice->kept, c.minKept);
      EXPECT_LE(notice->kept, c.maxKept);
      // Has to run before "after" is set below, which would add a key that was not recovered.
      EXPECT_EQ(static_cast<size_t>(notice->kept), store.Keys().size());
      EXPECT_EQ(notice->setAside, store.setAside());
      EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
      EXPECT_TRUE(log.Contains(LogLevel::Error, notice->setAside.string()));
      // What came over is what was written, value for value.
      const std::regex written(R"(k\d{3,4})");
      for (const std::string& key : store.Keys()) {
        // Flipped bits can change a stored number without making its row unreadable, so that case
        // checks the count and not the values.
        if (std::string(c.name) != "bit flips" && std::regex_match(key, written)) {
          // The digits after 'k' are read as decimal in spite of leading zeros: k0042 gives 42, so
          // the value must be 1042.
          EXPECT_EQ(store.GetInt(key, -1), 1000 + std::stoi(key.substr(1))) << key;
        }
      }
      store.SetInt("after", 1);
    }

    const std::vector<std::filesystem::path> aside = Aside(dir.path());
    ASSERT_EQ(aside.size(), 1u) << "set aside under a name that says so and when";
    if (c.byteIdentical) {
      // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
      EXPECT_TRUE(ReadFile(aside[0]) == before) << "the damaged file changed";
    }
    if (!linkTarget.empty()) {
      // The link itself was moved, so it must still name the same target, even one that does not
      // exist.
      EXPECT_EQ(std::filesystem::read_symlink(aside[0]), linkTarget);
    }
    if (std::string(c.name) == "a folder") {
      EXPECT_TRUE(ReadFile(aside[0] / "inside") == "x");
    }

    // The new file is a sound store of ours: it opens with no notice and keeps the values.
    LogCapture quiet;
    SqliteStore reopened(file);
    EXPECT_TRUE(reopened.persistent());
    EXPECT_FALSE(reopened.TakeNotice());
    EXPECT_EQ(reopened.GetInt("after", 0), 1);
    EXPECT_EQ(quiet.Count(LogLevel::Error), 0);
    // Still one file set aside: opening the new store must not start a second recovery.
    EXPECT_EQ(Aside(dir.path()).size(), 1u);
  }
}

TEST(SqliteStoreRecovery, ForeignTablesNeverEnterTheNewFile) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  Sql(file, "CREATE TABLE scores(name, points); INSERT INTO scores VALUES('pat', 12)");
  { SqliteStore store(file); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Joins the names of all schema entries, so the result is exactly "prefs" only if no foreign
  // table, index or trigger came along.
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT group_concat(name) FROM sqlite_master", -1, &stmt, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The text belongs to the statement, so it is compared before finalize releases it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "prefs");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST(SqliteStoreRecovery, SoundFilesAndEmptyFilesAreUsedAsTheyAre) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  WriteFile(file, "");  // a zero-length file is an empty database
  {
    LogCapture log;
    SqliteStore store(file);
    EXPECT_TRUE(store.persistent());
    EXPECT_FALSE(store.TakeNotice());
    store.SetInt("play_level", 4);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
  SqliteStore store(file);
  EXPECT_FALSE(store.TakeNotice());
  EXPECT_EQ(store.GetInt("play_level", 1), 4);
  EXPECT_TRUE(Aside(dir.path()).empty());
}

// ---------------------------------------------------------------------------------------------
// The journal

std::uintmax_t JournalSize(const std::filesystem::path& file) {
  std::error_code ec;
  // SQLite names its write-ahead log after the database with "-wal" added. If there is none, the
  // size counts as 0.
  const std::uintmax_t n = std::filesystem::file_size(file.string() + "-wal", ec);
  return ec ? 0 : n;
}

TEST(SqliteStoreJournal, StaysSmallWhateverTheNumberOfWritesAndEveryWriteIsCommitted) {
  constexpr std::uintmax_t kBound = 400 * 1024;
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  SqliteStore store(file);
  ASSERT_TRUE(store.persistent());
  std::uintmax_t largest = 0;
  for (int i = 1; i <= 20000; ++i) {
    store.SetInt("Current_Coin_Player", i);
    // The length changes so that each of these 400 writes stores a new value: as 50 % 7 is 1, it
    // runs 3001, 3002 and so on, back to 3000 after 3006.
    if (i % 50 == 0) store.SetString("mem_data_enemylv", std::string(3000 + i % 7, 'a'));
    // Sampled 80 times during the run, because the size at the end alone would not show a journal
    // that grew and was cut back.
    if (i % 250 == 0) largest = std::max(largest, JournalSize(file));
  }
  EXPECT_LT(largest, kBound) << "the journal grew to " << largest << " bytes";
  // Another connection, as after the game was killed now, sees the last write.
  SqliteStore other(file);
  // The first store is still open, so this value cannot depend on a write made when it closes.
  EXPECT_EQ(other.GetInt("Current_Coin_Player", 0), 20000);
}

// ---------------------------------------------------------------------------------------------
// A disk that fills up during play

class FileSizeLimit {
 public:
  // The limit holds for every file the process writes, so an object of this type should live just
  // around the writes that have to fail.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default this signal ends the process when a write passes the limit. When it is ignored,
    // the write returns an error that the store can handle.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again
    // without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so no write can meet the lowered limit with the earlier signal
    // handling in place.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

TEST(SqliteStoreFullDisk, AFailedWriteIsToldOnceKeptInMemoryAndSavedOnceThereIsRoom) {
  TempDir dir;
  const std::filesystem::path file = dir / "prefs.sqlite";
  LogCapture log;
  SqliteStore store(file);
  ASSERT_TRUE(store.persistent());
  store.SetInt("play_level", 3);
  {
    // 64 KiB is 65,536 bytes, so the text of 200,000 written next cannot fit.
    FileSizeLimit full(64 * 1024);
    store.SetString("mem_data_enemylv", std::string(200000, 'x'));
    store.SetInt("play_level", 4);
    EXPECT_GE(store.failedWrites(), 1);
    EXPECT_FALSE(store.lastWriteError().empty());
    const std::optional<StoreNotice> notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, StoreNotice::Kind::NotSaving);
    // One character longer than before, so this is a changed value and a real new attempt, which
    // fails again without a second notice.
    store.SetString("mem_data_enemylv", std::string(200001, 'x'));
    EXPECT_FALSE(store.TakeNotice()) << "told once";
  }
  EXPECT_EQ(store.GetString("mem_data_enemylv", "").size(), 200001u);
  store.SetInt("Current_Coin_Player", 5);  // room again: the kept values go along
  SqliteStore other(file);
  // The length of 200,001 shows that the latest value was saved and not the one from the first
  // failed write.
  EXPECT_EQ(other.GetString("mem_data_enemylv", "").size(), 200001u);
  EXPECT_EQ(other.GetInt("play_level", 0), 4);
  EXPECT_EQ(other.GetInt("Current_Coin_Player", 0), 5);
}

}  // namespace
}  // namespace ml
