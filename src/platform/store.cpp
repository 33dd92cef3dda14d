#include "platform/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/log.h"

namespace ml {

namespace {

// The kind column holds these numbers; they are part of the file format.
constexpr int kKindInt = 1;
constexpr int kKindFloat = 2;
constexpr int kKindText = 3;

constexpr const char* kSelectAll = "SELECT key, kind, ival, rval, tval FROM prefs";

// Checkpoints copy the journal into the main file and sync it, which can take milliseconds:
// they run on a thread of their own once this many writes have piled up.
constexpr int kWritesPerCheckpoint = 256;

// A write waits this long for a lock held by another process before it is kept for later.
constexpr int kWriteBusyMs = 20;
constexpr int kOpenBusyMs = 1000;

StoreKind KindOfValue(const StoreValue& value) {
  return static_cast<StoreKind>(value.index() + 1);
}

bool SameValue(const StoreValue& a, const StoreValue& b) {
  if (a.index() != b.index()) return false;
  // Bitwise for floats: writing -0 over 0, or NaN over NaN, must not be mistaken for a no-op.
  if (const float* fa = std::get_if<float>(&a)) {
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
  }
  return a == b;
}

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

MemoryStore& ProcessMemoryStore() {
  static MemoryStore store;
  return store;
}

KeyValueStore* g_current = nullptr;

}  // namespace

const char* StoreKindName(StoreKind kind) {
  switch (kind) {
    case StoreKind::Int:
      return "int";
    case StoreKind::Float:
      return "float";
    case StoreKind::Text:
      return "text";
    case StoreKind::None:
      break;
  }
  return "none";
}

// ---------------------------------------------------------------------------------------------
// StoreTable

const StoreValue* StoreTable::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

bool StoreTable::Put(std::string_view key, StoreValue value) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    map_.emplace(std::string(key), std::move(value));
    return true;
  }
  if (SameValue(it->second, value)) return false;
  it->second = std::move(value);
  return true;
}

std::vector<std::string> StoreTable::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(map_.size());
  for (const auto& [key, value] : map_) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ---------------------------------------------------------------------------------------------
// MemoryStore

int MemoryStore::GetInt(std::string_view key, int def) const {
  const StoreValue* v = table_.Find(key);
  const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
  return i ? *i : def;
}

float MemoryStore::GetFloat(std::string_view key, float def) const {
  const StoreValue* v = table_.Find(key);
  const float* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : def;
}

std::string MemoryStore::GetString(std::string_view key, std::string_view def) const {
  const StoreValue* v = table_.Find(key);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string(def);
}

void MemoryStore::SetInt(std::string_view key, int value) { table_.Put(key, int32_t{value}); }

void MemoryStore::SetFloat(std::string_view key, float value) { table_.Put(key, value); }

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  table_.Put(key, std::string(value));
}

bool MemoryStore::HasKey(std::string_view key) const { return table_.Find(key) != nullptr; }

StoreKind MemoryStore::KindOf(std::string_view key) const {
  const StoreValue* v = table_.Find(key);
  return v ? KindOfValue(*v) : StoreKind::None;
}

std::vector<std::string> MemoryStore::Keys() const { return table_.Keys(); }

// ---------------------------------------------------------------------------------------------
// SqliteStore

// A second connection on its own thread that runs passive checkpoints, so the frame loop's
// commits only ever append to the journal and never wait for a sync of the main file.
struct SqliteStore::Checkpointer {
  sqlite3* db = nullptr;
  std::mutex mutex;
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
      int logFrames = 0, copied = 0;
      const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                               &logFrames, &copied);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        Debug::LogWarning("store: checkpoint failed: ", DbError(db, rc));
      }
      lock.lock();
    }
  }
};

SqliteStore::SqliteStore(std::filesystem::path path) : path_(std::move(path)) {
  if (!Open()) CloseDb();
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

bool SqliteStore::Open() {
  auto fail = [this](std::string_view what, std::string_view why) {
    Debug::LogError("store: cannot use '", path_, "' (", what, ": ", why,
                    "); this run keeps its values in memory only, the file is left as it was");
    return false;
  };

  std::error_code ec;
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return fail("creating its folder", ec.message());
  }

  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) return fail("open", DbError(db_, rc));
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kOpenBusyMs);

  // Read before anything is written: a file that is not a database, or one whose table is
  // not ours, must fail here while its bytes are still as they were.
  std::string tables;
  rc = Exec(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
            &tables);
  if (rc != SQLITE_OK) return fail("reading", DbError(db_, rc));
  if (tables != "0") {
    sqlite3_stmt* probe = nullptr;
    rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK) return fail("checking the table", DbError(db_, rc));
  }

  std::string mode;
  rc = Exec(db_, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail("setting up", DbError(db_, rc));
  const bool wal = mode == "wal";
  if (!wal) {
    Debug::LogWarning("store: '", path_, "' cannot use a write-ahead journal (mode '", mode,
                      "'); writes will be slower");
  }
  rc = Exec(db_, "PRAGMA synchronous=NORMAL");
  if (rc != SQLITE_OK) return fail("setting up", DbError(db_, rc));
  rc = Exec(db_,
            "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
            "NULL, ival INTEGER, rval REAL, tval TEXT) WITHOUT ROWID");
  if (rc != SQLITE_OK) return fail("creating the table", DbError(db_, rc));

  sqlite3_stmt* select = nullptr;
  rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &select, nullptr);
  if (rc != SQLITE_OK) return fail("reading the table", DbError(db_, rc));
  int skipped = 0;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const std::string_view key(keyText ? keyText : "", sqlite3_column_bytes(select, 0));
    switch (sqlite3_column_int(select, 1)) {
      case kKindInt: {
        const sqlite3_int64 v = sqlite3_column_int64(select, 2);
        if (sqlite3_column_type(select, 2) != SQLITE_INTEGER ||
            v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
          Debug::LogWarning("store: key '", key, "' holds no 32-bit int; read as absent");
          ++skipped;
          break;
        }
        table_.Put(key, static_cast<int32_t>(v));
        break;
      }
      case kKindFloat:
        if (sqlite3_column_type(select, 2) == SQLITE_INTEGER) {
          table_.Put(key, std::bit_cast<float>(static_cast<uint32_t>(sqlite3_column_int64(select, 2))));
        } else if (sqlite3_column_type(select, 3) != SQLITE_NULL) {
          table_.Put(key, static_cast<float>(sqlite3_column_double(select, 3)));
        } else {
          Debug::LogWarning("store: key '", key, "' holds no float; read as absent");
          ++skipped;
        }
        break;
      case kKindText: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 4));
        table_.Put(key, std::string(text ? text : "", sqlite3_column_bytes(select, 4)));
        break;
      }
      default:
        Debug::LogWarning("store: key '", key, "' has unknown kind ",
                          sqlite3_column_int(select, 1), "; read as absent");
        ++skipped;
        break;
    }
  }
  sqlite3_finalize(select);
  // Rows read before a damaged page stay in memory for this run.
  if (rc != SQLITE_DONE) return fail("reading the table", DbError(db_, rc));
  if (skipped) Debug::LogWarning("store: ", skipped, " unreadable values in '", path_, "'");

  rc = sqlite3_prepare_v3(db_,
                          "INSERT INTO prefs(key, kind, ival, rval, tval) VALUES(?1, ?2, ?3, ?4, "
                          "?5) ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, ival = "
                          "excluded.ival, rval = excluded.rval, tval = excluded.tval",
                          -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc != SQLITE_OK) return fail("preparing writes", DbError(db_, rc));
  sqlite3_busy_timeout(db_, kWriteBusyMs);

  if (wal) {
    auto checkpointer = std::make_unique<Checkpointer>();
    rc = sqlite3_open_v2(path_.c_str(), &checkpointer->db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(checkpointer->db, kOpenBusyMs);
      try {
        checkpointer->thread = std::thread([c = checkpointer.get()] { c->Run(); });
        Exec(db_, "PRAGMA wal_autocheckpoint=0");
        checkpointer_ = std::move(checkpointer);
      } catch (const std::system_error& e) {
        Debug::LogWarning("store: no checkpoint thread: ", std::string_view(e.what()));
      }
    } else {
      // Without the helper the main connection checkpoints by itself now and then.
      Debug::LogWarning("store: no checkpoint connection for '", path_,
                        "': ", DbError(checkpointer->db, rc));
    }
  }
  return true;
}

int SqliteStore::Write(std::string_view key, const StoreValue& value) {
  sqlite3_stmt* s = upsert_;
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 2, static_cast<int>(KindOfValue(value)));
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

void SqliteStore::Persist(std::string_view key) {
  if (!db_) return;
  const StoreValue* value = table_.Find(key);
  if (!value) return;
  const int rc = Write(key, *value);
  if (rc != SQLITE_DONE) {
    ++failedWrites_;
    // One line per key and failure streak: a stuck disk must not flood the log.
    if (std::find(unsaved_.begin(), unsaved_.end(), key) == unsaved_.end()) {
      Debug::LogError("store: writing '", key, "' to '", path_, "' failed: ", DbError(db_, rc),
                      "; kept in memory and retried with the next writes");
      unsaved_.emplace_back(key);
    }
    return;
  }
  if (!unsaved_.empty()) {
    std::erase(unsaved_, key);
    RetryUnsaved();
  }
  if (checkpointer_ && ++writesSinceCheckpoint_ >= kWritesPerCheckpoint) {
    writesSinceCheckpoint_ = 0;
    checkpointer_->Request();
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

// ---------------------------------------------------------------------------------------------
// PlayerPrefs and the data folder

KeyValueStore* PlayerPrefs::Use(KeyValueStore* store) { return std::exchange(g_current, store); }

KeyValueStore& PlayerPrefs::Current() { return g_current ? *g_current : ProcessMemoryStore(); }

std::filesystem::path DefaultDataDir() {
  // XDG says a relative value is to be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg) / "marchlight";
  }
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    std::error_code ec;
    home = std::filesystem::temp_directory_path(ec);
  }
  return home / ".local" / "share" / "marchlight";
}

std::filesystem::path DefaultStorePath() { return DefaultDataDir() / "prefs.sqlite"; }

}  // namespace ml
