// The SQLite backend of the store (SqliteStore, platform/store.h): its own library, so only
// what opens a save file links SQLite.
#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/log.h"
#include "platform/threads.h"

namespace ml {

namespace {

// The kind column holds these numbers; they are part of the file format.
constexpr int kKindInt = 1;
constexpr int kKindFloat = 2;
constexpr int kKindText = 3;

constexpr const char* kSelectAll = "SELECT key, kind, ival, rval, tval FROM prefs";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
    "ival INTEGER, rval REAL, tval TEXT) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, ival, rval, tval) VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key) "
    "DO UPDATE SET kind = excluded.kind, ival = excluded.ival, rval = excluded.rval, tval = "
    "excluded.tval";

// A write waits this long for a lock held by another process before it is kept for later.
constexpr int kWriteBusyMs = 20;
constexpr int kOpenBusyMs = 1000;

std::string DbError(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  text += " (code ";
  text += std::to_string(rc);
  text += ')';
  return text;
}

// Runs one statement that may return rows; the first column of the first row goes to
// `firstText` when given.
int Exec(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool first = true;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && firstText) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      *firstText = text ? reinterpret_cast<const char*>(text) : "";
    }
    first = false;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Binds one row to the upsert; the texts are borrowed until the statement is reset.
void BindRow(sqlite3_stmt* s, std::string_view key, const StoreValue& value) {
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 2, static_cast<int>(StoreKindOf(value)));
  if (const int32_t* i = std::get_if<int32_t>(&value)) {
    sqlite3_bind_int(s, 3, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    // The bits are the value; the real is for people reading the file. SQLite would keep
    // -0 as 0 and a NaN as NULL.
    sqlite3_bind_int64(s, 3, std::bit_cast<uint32_t>(*f));
    sqlite3_bind_double(s, 4, *f);
  } else {
    const std::string& text = std::get<std::string>(value);
    sqlite3_bind_text(s, 5, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SqliteStore

namespace {

// The journal is checkpointed once it holds this many pages (4 KB each), on the checkpoint
// thread; the writing connection does it itself, and truncates the journal, only when the
// thread has fallen this far behind, which only a long burst of writes can do.
constexpr int kCheckpointFrames = 16;
constexpr int kForceCheckpointFrames = 64;
// What a reset journal is cut back to.
constexpr int kJournalSizeLimit = 128 * 1024;

// Rows read from a damaged file are capped: a save holds a few hundred keys.
constexpr int kMaxSalvagedRows = 100000;

bool IsOurColumns(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &stmt, nullptr) != SQLITE_OK)
    return false;
  static constexpr std::string_view kNames[] = {"key", "kind", "ival", "rval", "tval"};
  size_t n = 0;
  bool ok = true;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const int pk = sqlite3_column_int(stmt, 5);
    if (n >= std::size(kNames) || !name || name != kNames[n] || (pk != 0) != (n == 0)) ok = false;
    ++n;
  }
  sqlite3_finalize(stmt);
  return ok && n == std::size(kNames);
}

// "YYYYMMDD-HHMMSS" in local time.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// The side files SQLite keeps next to a database; they belong to it and move with it.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

std::filesystem::path WithSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::filesystem::path out = p;
  out += std::string(suffix);
  return out;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// What a damaged file still gave.
struct SqliteStore::Salvage {
  StoreTable rows;
  int skipped = 0;
};

// A second connection on its own thread that runs passive checkpoints, so the frame loop's
// commits only ever append to the journal and never wait for a sync of the main file.
struct SqliteStore::Checkpointer {
  sqlite3* db = nullptr;
  std::mutex mutex;
  std::mutex running;  // held while a checkpoint runs
  std::condition_variable wake;
  bool due = false;
  bool stop = false;
  std::thread thread;

  ~Checkpointer() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
    sqlite3_close_v2(db);
  }

  void Request() {
    {
      std::lock_guard lock(mutex);
      if (due) return;
      due = true;
    }
    wake.notify_one();
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return due || stop; });
      if (stop) return;
      due = false;
      lock.unlock();
      int rc;
      {
        std::lock_guard busy(running);
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      }
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        Debug::LogWarning("store: checkpoint failed: ", DbError(db, rc));
      }
      lock.lock();
    }
  }
};

// Reads what it can from a store file without changing it, and tells whether it is a sound
// store of ours.
namespace {

enum class FileState { Ours, Empty, Damaged, Unreadable };

struct ProbeResult {
  FileState state = FileState::Damaged;
  std::string why;
};

void ReadRows(sqlite3* db, const char* sql, StoreTable& into, int& skipped, int& rc, bool onlyNew) {
  sqlite3_stmt* select = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
  if (rc != SQLITE_OK) return;
  int rows = 0;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW && rows++ < kMaxSalvagedRows) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const std::string_view key(keyText ? keyText : "", sqlite3_column_bytes(select, 0));
    if (onlyNew && into.Find(key)) continue;
    switch (sqlite3_column_int(select, 1)) {
      case kKindInt: {
        const sqlite3_int64 v = sqlite3_column_int64(select, 2);
        if (sqlite3_column_type(select, 2) != SQLITE_INTEGER ||
            v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
          Debug::LogWarning("store: key '", key, "' holds no 32-bit int; read as absent");
          ++skipped;
          break;
        }
        into.Put(key, static_cast<int32_t>(v));
        break;
      }
      case kKindFloat:
        if (sqlite3_column_type(select, 2) == SQLITE_INTEGER) {
          into.Put(key,
                   std::bit_cast<float>(static_cast<uint32_t>(sqlite3_column_int64(select, 2))));
        } else if (sqlite3_column_type(select, 3) != SQLITE_NULL) {
          into.Put(key, static_cast<float>(sqlite3_column_double(select, 3)));
        } else {
          Debug::LogWarning("store: key '", key, "' holds no float; read as absent");
          ++skipped;
        }
        break;
      case kKindText: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 4));
        into.Put(key, std::string(text ? text : "", sqlite3_column_bytes(select, 4)));
        break;
      }
      default:
        Debug::LogWarning("store: key '", key, "' has unknown kind ", sqlite3_column_int(select, 1),
                          "; read as absent");
        ++skipped;
        break;
    }
  }
  if (rc == SQLITE_ROW) rc = SQLITE_DONE;  // stopped at the cap
  sqlite3_finalize(select);
}

// A truncated file still names its old page count in its header, which makes SQLite refuse
// it whole. A copy in memory with the count put right gives up the pages that are left.
void SalvageFromCopy(const std::filesystem::path& path, StoreTable& rows, int& skipped) {
  constexpr std::uintmax_t kMaxCopy = 64u << 20;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < 512 || size > kMaxCopy) return;
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return;
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(size));
  const size_t got = bytes ? std::fread(bytes, 1, size, f) : 0;
  std::fclose(f);
  if (!bytes || got != size || std::memcmp(bytes, "SQLite format 3", 16) != 0) {
    sqlite3_free(bytes);
    return;
  }
  uint32_t pageSize = (bytes[16] << 8) | bytes[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
    sqlite3_free(bytes);
    return;
  }
  const uint32_t pages = static_cast<uint32_t>(size / pageSize);
  bytes[18] = bytes[19] = 1;  // no journal file to look for
  bytes[28] = static_cast<unsigned char>(pages >> 24);
  bytes[29] = static_cast<unsigned char>(pages >> 16);
  bytes[30] = static_cast<unsigned char>(pages >> 8);
  bytes[31] = static_cast<unsigned char>(pages);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_deserialize(db, "main", bytes, static_cast<sqlite3_int64>(pages) * pageSize,
                          static_cast<sqlite3_int64>(size),
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
          SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  std::string isTable;
  if (Exec(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
           &isTable) == SQLITE_OK &&
      isTable == "1") {
    int rc = SQLITE_OK;
    ReadRows(db, kSelectAll, rows, skipped, rc, true);
    ReadRows(db, "SELECT key, kind, ival, rval, tval FROM prefs ORDER BY key DESC", rows, skipped,
             rc, true);
  }
  sqlite3_close_v2(db);
}

ProbeResult Probe(const std::filesystem::path& path, StoreTable& rows, int& skipped) {
  ProbeResult out;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  auto done = [&](FileState state, std::string why) {
    sqlite3_close_v2(db);
    out.state = state;
    out.why = std::move(why);
    return out;
  };
  if (rc != SQLITE_OK) return done(FileState::Unreadable, "open: " + DbError(db, rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kOpenBusyMs);

  sqlite3_stmt* schema = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name FROM sqlite_master", -1, &schema,
                          nullptr);
  bool ourTable = false, others = false, any = false;
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(schema)) == SQLITE_ROW) {
      any = true;
      auto col = [&](int i) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(schema, i));
        return std::string_view(t ? t : "");
      };
      if (col(0) == "table" && col(1) == "prefs") {
        ourTable = true;
      } else if (!(col(0) == "index" && col(2) == "prefs" &&
                   col(1).starts_with("sqlite_autoindex_prefs"))) {
        others = true;
      }
    }
    sqlite3_finalize(schema);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    const int primary = rc & 0xff;
    // A lock or an I/O fault says nothing about the bytes: leave the file for the next run.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR ||
        primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_NOMEM ||
        primary == SQLITE_READONLY)
      return done(FileState::Unreadable, "reading: " + DbError(db, rc));
    return done(FileState::Damaged, "reading: " + DbError(db, rc));
  }
  if (!any) return done(FileState::Empty, "");

  // Whatever else the file holds, the rows of a table of ours are worth carrying over.
  bool rowsOk = false;
  if (ourTable) {
    ReadRows(db, kSelectAll, rows, skipped, rc, false);
    rowsOk = rc == SQLITE_DONE;
    if (!rowsOk && rc != SQLITE_ERROR) {
      // A damaged page ends the scan; the rows past it are reached from the other end.
      int rcBack = SQLITE_OK;
      ReadRows(db, "SELECT key, kind, ival, rval, tval FROM prefs ORDER BY key DESC", rows, skipped,
               rcBack, true);
    }
  }
  if (!ourTable) return done(FileState::Damaged, "it holds no table of ours");
  if (others) return done(FileState::Damaged, "it holds other tables, views or triggers");
  if (!IsOurColumns(db)) return done(FileState::Damaged, "its table is not laid out as ours");
  if (!rowsOk) return done(FileState::Damaged, "reading the table: " + DbError(db, rc));
  std::string check;
  rc = Exec(db, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) return done(FileState::Damaged, "checking: " + DbError(db, rc));
  if (check != "ok") return done(FileState::Damaged, "checking: " + check);
  return done(FileState::Ours, "");
}

}  // namespace

int SqliteStore::OnWalCommit(void* self, sqlite3* db, const char* /*name*/, int frames) {
  auto* store = static_cast<SqliteStore*>(self);
  if (frames < kCheckpointFrames) return SQLITE_OK;
  if (store->checkpointer_ && frames < kForceCheckpointFrames) {
    store->checkpointer_->Request();
    return SQLITE_OK;
  }
  // The thread cannot keep up with a burst of writes (its checkpoint never finds the journal
  // without new frames, so the journal never starts over): wait for its checkpoint and copy
  // the rest here, between two writes, so the next write starts the journal from the top.
  std::unique_lock<std::mutex> wait;
  if (store->checkpointer_) wait = std::unique_lock(store->checkpointer_->running);
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
    Debug::LogWarning("store: checkpoint failed: ", DbError(db, rc));
  return SQLITE_OK;
}

SqliteStore::SqliteStore(std::filesystem::path path) : path_(std::move(path)) {
  Open();
}

SqliteStore::~SqliteStore() {
  if (db_ && !unsaved_.empty()) {
    sqlite3_busy_timeout(db_, kOpenBusyMs);
    RetryUnsaved();
    if (!unsaved_.empty()) {
      Debug::LogError("store: ", static_cast<int>(unsaved_.size()),
                      " changed values could not be written to '", path_, "' and are lost");
    }
  }
  CloseDb();
}

void SqliteStore::CloseDb() {
  // The checkpointer's connection goes first, so the main one is the last to close and
  // folds the journal back into the file.
  checkpointer_.reset();
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteStore::MemoryOnly(std::string_view what, std::string_view why) {
  CloseDb();
  Debug::LogError("store: cannot write '", path_, "' (", what, ": ", why,
                  "); this run keeps its values in memory only and tries again at the next "
                  "launch");
  notice_ = StoreNotice{StoreNotice::Kind::NotSaving, {}, 0, std::string(why)};
  toldNotSaving_ = true;
  lastWriteError_ = std::string(why);
}

bool SqliteStore::Open() {
  std::error_code ec;
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) {
      MemoryOnly("creating its folder", ec.message());
      return false;
    }
  }

  const std::filesystem::file_status st = std::filesystem::symlink_status(path_, ec);
  if (!std::filesystem::exists(st)) return OpenWritable(true);

  Salvage salvage;
  if (std::filesystem::is_regular_file(st)) {
    const ProbeResult probe = Probe(path_, salvage.rows, salvage.skipped);
    switch (probe.state) {
      case FileState::Ours:
        table_ = std::move(salvage.rows);
        if (salvage.skipped)
          Debug::LogWarning("store: ", salvage.skipped, " unreadable values in '", path_, "'");
        return OpenWritable(false);
      case FileState::Empty:
        return OpenWritable(true);
      case FileState::Unreadable:
        // In a read-only folder SQLite cannot set up its shared memory to read the file; a
        // copy in memory still gives the player's values for this run.
        SalvageFromCopy(path_, salvage.rows, salvage.skipped);
        table_ = std::move(salvage.rows);
        MemoryOnly("cannot read it", probe.why);
        return false;
      case FileState::Damaged:
        SalvageFromCopy(path_, salvage.rows, salvage.skipped);
        return Recover(salvage, probe.why);
    }
  }
  if (std::filesystem::is_symlink(st)) {
    // A link is not our file, but what it leads to may still hold the player's values.
    if (std::filesystem::is_regular_file(std::filesystem::status(path_, ec)))
      Probe(path_, salvage.rows, salvage.skipped);
    return Recover(salvage, "a link stands in its place");
  }
  return Recover(salvage, std::filesystem::is_directory(st) ? "a folder stands in its place"
                                                            : "it is not a plain file");
}

bool SqliteStore::Recover(const Salvage& salvage, std::string_view why) {
  std::error_code ec;
  const std::filesystem::path temp = WithSuffix(path_, ".new");
  std::filesystem::remove(temp, ec);  // a leftover of a recovery that was cut short

  // The new file is complete before the damaged one moves, so a failure here leaves the
  // damaged file where it was for the next launch.
  {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(temp.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](std::string_view what) {
      const std::string reason = DbError(db, rc);
      sqlite3_close_v2(db);
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      table_ = salvage.rows;
      MemoryOnly(what, reason);
      return false;
    };
    if (rc != SQLITE_OK) return fail("starting a new file");
    sqlite3_extended_result_codes(db, 1);
    if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK ||
        (rc = Exec(db, kCreateTable)) != SQLITE_OK || (rc = Exec(db, "BEGIN")) != SQLITE_OK)
      return fail("starting a new file");
    sqlite3_stmt* insert = nullptr;
    rc = sqlite3_prepare_v2(db, kUpsert, -1, &insert, nullptr);
    if (rc != SQLITE_OK) return fail("starting a new file");
    for (const std::string& key : salvage.rows.Keys()) {
      BindRow(insert, key, *salvage.rows.Find(key));
      rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
      if (rc != SQLITE_DONE) break;
    }
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return fail("filling the new file");
    if ((rc = Exec(db, "COMMIT")) != SQLITE_OK) return fail("filling the new file");
    sqlite3_close_v2(db);
  }

  std::filesystem::path aside = WithSuffix(path_, ".damaged-" + Stamp());
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
    aside = WithSuffix(path_, ".damaged-" + Stamp() + "-" + std::to_string(n));
  std::filesystem::rename(path_, aside, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    table_ = salvage.rows;
    MemoryOnly("setting the damaged file aside", ec.message());
    return false;
  }
  for (const char* side : kSideFiles) {
    if (std::filesystem::exists(std::filesystem::symlink_status(WithSuffix(path_, side), ec)))
      std::filesystem::rename(WithSuffix(path_, side), WithSuffix(aside, side), ec);
  }
  std::filesystem::rename(temp, path_, ec);
  if (ec) {
    const std::string reason = ec.message();
    std::filesystem::rename(aside, path_, ec);  // put it back for the next launch
    std::filesystem::remove(temp, ec);
    table_ = salvage.rows;
    MemoryOnly("starting a new file", reason);
    return false;
  }
  SyncFolder(path_.parent_path());

  table_ = salvage.rows;
  setAside_ = aside;
  const int kept = static_cast<int>(table_.size());
  Debug::LogError("store: '", path_, "' was damaged (", why, "); set aside as '", aside,
                  "', a new file holds the ", kept, " values that could be read",
                  salvage.skipped ? " (" + std::to_string(salvage.skipped) + " unreadable)" : "");
  notice_ = StoreNotice{StoreNotice::Kind::Recovered, aside, kept, std::string(why)};
  return OpenWritable(false);
}

bool SqliteStore::OpenWritable(bool fresh) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (fresh) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  auto fail = [&](std::string_view what) {
    MemoryOnly(what, DbError(db_, rc));
    return false;
  };
  if (rc != SQLITE_OK) return fail("open");
  sqlite3_extended_result_codes(db_, 1);
  if (sqlite3_db_readonly(db_, "main") == 1) {
    MemoryOnly("open", "the file is read-only");
    return false;
  }
  sqlite3_busy_timeout(db_, kOpenBusyMs);

  std::string mode;
  rc = Exec(db_, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail("setting up");
  const bool wal = mode == "wal";
  if (!wal) {
    Debug::LogWarning("store: '", path_, "' cannot use a write-ahead journal (mode '", mode,
                      "'); writes will be slower");
  }
  if ((rc = Exec(db_, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail("setting up");
  const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit);
  if ((rc = Exec(db_, limit.c_str())) != SQLITE_OK) return fail("setting up");
  if (fresh && (rc = Exec(db_, kCreateTable)) != SQLITE_OK) return fail("creating the table");

  rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc != SQLITE_OK) return fail("preparing writes");
  sqlite3_busy_timeout(db_, kWriteBusyMs);

  if (wal) {
    sqlite3_wal_hook(db_, &SqliteStore::OnWalCommit, this);
  }
  // Without threads the writing connection checkpoints by itself (OnWalCommit).
  if (wal && kHaveThreads) {
    auto checkpointer = std::make_unique<Checkpointer>();
    rc = sqlite3_open_v2(path_.c_str(), &checkpointer->db, SQLITE_OPEN_READWRITE, nullptr);
    // A connection checkpoints only a journal it has seen, which takes one read.
    std::string ignored;
    if (rc == SQLITE_OK) rc = Exec(checkpointer->db, "SELECT count(*) FROM prefs", &ignored);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(checkpointer->db, kOpenBusyMs);
      try {
        checkpointer->thread = std::thread([c = checkpointer.get()] { c->Run(); });
        checkpointer_ = std::move(checkpointer);
      } catch (const std::system_error& e) {
        Debug::LogWarning("store: no checkpoint thread: ", std::string_view(e.what()));
      }
    } else {
      // Without the helper the writing connection checkpoints by itself.
      Debug::LogWarning("store: no checkpoint connection for '", path_,
                        "': ", DbError(checkpointer->db, rc));
    }
  }
  return true;
}

int SqliteStore::Write(std::string_view key, const StoreValue& value) {
  sqlite3_stmt* s = upsert_;
  BindRow(s, key, value);
  // Autocommit: the row is committed when the statement finishes.
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

void SqliteStore::RetryUnsaved() {
  while (!unsaved_.empty()) {
    if (const StoreValue* value = table_.Find(unsaved_.back())) {
      if (Write(unsaved_.back(), *value) != SQLITE_DONE) return;  // still failing; keep them
    }
    unsaved_.pop_back();
  }
  Debug::Log("store: writes to '", path_, "' work again; values kept in memory are saved");
}

void SqliteStore::Failed(std::string_view key, std::string why) {
  ++failedWrites_;
  lastWriteError_ = why;
  if (!db_) return;  // memory only: said once at open
  // One line per key and failure streak: a stuck disk must not flood the log.
  if (std::find(unsaved_.begin(), unsaved_.end(), key) == unsaved_.end()) {
    Debug::LogError("store: writing '", key, "' to '", path_, "' failed: ", why,
                    "; kept in memory and retried with the next writes");
    unsaved_.emplace_back(key);
  }
  // A notice still waiting to be shown (a damaged file) is not replaced; this one comes with
  // the next failure then.
  if (!toldNotSaving_ && !notice_) {
    toldNotSaving_ = true;
    notice_ = StoreNotice{StoreNotice::Kind::NotSaving, {}, 0, std::move(why)};
  }
}

void SqliteStore::Persist(std::string_view key) {
  if (!db_) {
    Failed(key, lastWriteError_.empty() ? "no file" : lastWriteError_);
    return;
  }
  const StoreValue* value = table_.Find(key);
  if (!value) return;
  const int rc = Write(key, *value);
  if (rc != SQLITE_DONE) {
    Failed(key, DbError(db_, rc));
    return;
  }
  if (!unsaved_.empty()) {
    std::erase(unsaved_, key);
    RetryUnsaved();
  }
}

void SqliteStore::SetInt(std::string_view key, int value) {
  if (table_.Put(key, int32_t{value})) Persist(key);
}

void SqliteStore::SetFloat(std::string_view key, float value) {
  if (table_.Put(key, value)) Persist(key);
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
  if (table_.Put(key, std::string(value))) Persist(key);
}

std::unique_ptr<KeyValueStore> OpenFileStore(const std::filesystem::path& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace ml
