// The SQLite store: the save file, its journal, its lock and what is read back from damage.
#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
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
#include "platform/store_file.h"
#include "platform/threads.h"

namespace ml {

using storefile::DbError;
using storefile::Exec;
using storefile::FileState;
using storefile::Probe;
using storefile::ProbeResult;
using storefile::SalvageFromCopy;
using storefile::SalvagePages;

namespace {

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
// A lock held at launch, or a journal another program's read holds up, is tried again with a
// later write, this often at most: each try costs the frame a few file operations.
constexpr int64_t kRetryMs = 1000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The device and inode of the plain file at `path` (a link is not followed); false when
// there is none.
bool IdOfFile(const std::filesystem::path& path, uint64_t& dev, uint64_t& ino) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  dev = static_cast<uint64_t>(st.st_dev);
  ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

// When the file was last written and how long it is: in WAL mode only checkpoints write it.
int64_t StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return (static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^
         (static_cast<int64_t>(st.st_size) << 40);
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
  std::filesystem::path path;
  int64_t* stamp = nullptr;              // the file's after the last checkpoint; under `running`
  std::atomic<bool>* foreign = nullptr;  // set when the file changed between checkpoints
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
        if (StampOf(path) != *stamp) *foreign = true;
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        *stamp = StampOf(path);
      }
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        Debug::LogWarning("store: checkpoint failed: ", DbError(db, rc));
      }
      lock.lock();
    }
  }
};

int SqliteStore::OnWalCommit(void* self, sqlite3* db, const char* /*name*/, int frames) {
  auto* store = static_cast<SqliteStore*>(self);
  store->journalFrames_ = frames;
  if (frames < kCheckpointFrames) return SQLITE_OK;
  // A batch is one commit: its copy is the thread's work, not the frame's.
  if (store->checkpointer_ && (frames < kForceCheckpointFrames || store->committingBatch_)) {
    store->checkpointer_->Request();
    return SQLITE_OK;
  }
  // The thread cannot keep up with a burst of writes (its checkpoint never finds the journal
  // without new frames, so the journal never starts over): wait for its checkpoint and copy
  // the rest here, between two writes, so the next write starts the journal from the top.
  std::unique_lock<std::mutex> wait;
  if (store->checkpointer_) wait = std::unique_lock(store->checkpointer_->running);
  if (StampOf(store->path_) != store->fileStamp_) store->fileForeign_ = true;
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  store->fileStamp_ = StampOf(store->path_);
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
    Debug::LogWarning("store: checkpoint failed: ", DbError(db, rc));
  return SQLITE_OK;
}

SqliteStore::SqliteStore(std::filesystem::path path) : path_(std::move(path)) {
  Open();
}

SqliteStore::~SqliteStore() {
  if (!db_ && retryOpen_ && !unsaved_.empty()) {
    lastTryMs_ = 0;  // a last try, whenever the one before was
    RetryOpen();
  }
  if (db_ && !unsaved_.empty()) {
    sqlite3_busy_timeout(db_, kOpenBusyMs);
    RetryUnsaved();
    if (!unsaved_.empty()) {
      Debug::LogError("store: ", static_cast<int>(unsaved_.size()),
                      " changed values could not be written to '", path_, "' and are lost");
    }
  }
  CloseDb();
  // Only once the file is closed may another copy take it over.
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SqliteStore::CloseDb() {
  // The checkpointer's connection goes first, so the main one is the last to close and
  // folds the journal back into the file.
  checkpointer_.reset();
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  inTransaction_ = false;
  batchKeys_.clear();
}

void SqliteStore::MemoryOnly(std::string_view what, std::string_view why, bool retry) {
  CloseDb();
  retryOpen_ = retry;
  lastWriteError_ = std::string(why);
  if (quiet_) return;  // a retry that failed again: said before
  lastTryMs_ = NowMs();
  Debug::LogError("store: cannot write '", path_, "' (", what, ": ", why,
                  retry ? "); this run keeps its values in memory and tries again with later "
                          "writes"
                        : "); this run keeps its values in memory only and tries again at the "
                          "next launch");
  notice_ = StoreNotice{StoreNotice::Kind::NotSaving, {}, 0, std::string(why)};
  toldNotSaving_ = true;
}

bool SqliteStore::TakeLock() {
  const std::filesystem::path lockPath = WithSuffix(path_, ".lock");
  if (lockFd_ >= 0) {
    uint64_t dev = 0, ino = 0;
    if (IdOfFile(lockPath, dev, ino) && FileId{dev, ino} == lockId_) return true;
    ::close(lockFd_);  // the folder was replaced: the lock that counts is the new file's
    lockFd_ = -1;
  }
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // Without a lock file a second copy goes unnoticed, but this one still saves.
    if (!quiet_) Debug::LogWarning("store: no lock file '", lockPath, "': ", std::strerror(errno));
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    if (!quiet_) Debug::LogWarning("store: cannot lock '", lockPath, "': ", std::strerror(err));
    return true;
  }
  struct stat st {};
  ::fstat(fd, &st);
  lockFd_ = fd;
  lockId_ = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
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

  if (!TakeLock()) {
    // Another copy of the game owns the folder: its values are the player's latest, and a
    // write from here would put an older one back.
    CloseDb();
    Salvage salvage;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, ec)))
      Probe(path_, salvage.rows, salvage.skipped, busyMs_);
    table_ = std::move(salvage.rows);
    ownedElsewhere_ = true;
    retryOpen_ = false;
    lastWriteError_ = "another copy of the game is running on this data folder";
    Debug::LogError("store: '", path_,
                    "' belongs to another copy of the game that is running; "
                    "this one reads its ",
                    static_cast<int>(table_.size()), " values and saves nothing");
    notice_ = StoreNotice{StoreNotice::Kind::InUse, {}, 0, lastWriteError_};
    toldNotSaving_ = true;
    return false;
  }

  const std::filesystem::file_status st = std::filesystem::symlink_status(path_, ec);
  if (!std::filesystem::exists(st)) return OpenWritable(true);

  Salvage salvage;
  if (std::filesystem::is_regular_file(st)) {
    const ProbeResult probe = Probe(path_, salvage.rows, salvage.skipped, busyMs_);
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
        MemoryOnly("cannot read it", probe.why, probe.locked);
        return false;
      case FileState::Damaged:
        SalvageFromCopy(path_, salvage.rows, salvage.skipped);
        SalvagePages(path_, salvage.rows, salvage.skipped);
        return Recover(salvage, probe.why);
    }
  }
  if (std::filesystem::is_symlink(st)) {
    // A link is not our file, but what it leads to may still hold the player's values.
    if (std::filesystem::is_regular_file(std::filesystem::status(path_, ec)))
      Probe(path_, salvage.rows, salvage.skipped, busyMs_);
    return Recover(salvage, "a link stands in its place");
  }
  return Recover(salvage, std::filesystem::is_directory(st) ? "a folder stands in its place"
                                                            : "it is not a plain file");
}

bool SqliteStore::WriteNewFile(const StoreTable& rows, std::string_view label,
                               std::filesystem::path& aside, std::string& what, std::string& why) {
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  const std::filesystem::path temp = WithSuffix(path_, ".new");
  std::filesystem::remove(temp, ec);  // a leftover of a recovery that was cut short

  // The new file is complete before the old one moves, so a failure here leaves the old one
  // where it was for the next launch.
  {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(temp.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](std::string_view step) {
      what = step;
      why = DbError(db, rc);
      sqlite3_close_v2(db);
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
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
    for (const std::string& key : rows.Keys()) {
      BindRow(insert, key, *rows.Find(key));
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

  const std::string base = std::string(label) + Stamp();
  aside = WithSuffix(path_, base);
  auto taken = [&](const std::filesystem::path& p) {
    std::error_code e;
    if (std::filesystem::exists(std::filesystem::symlink_status(p, e))) return true;
    for (const char* side : kSideFiles)
      if (std::filesystem::exists(std::filesystem::symlink_status(WithSuffix(p, side), e)))
        return true;
    return false;
  };
  for (int n = 2; taken(aside); ++n) aside = WithSuffix(path_, base + "-" + std::to_string(n));
  const bool something = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  if (something) {
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
      what = "setting the old file aside";
      why = ec.message();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  bool movedSide = false;
  for (const char* side : kSideFiles) {
    if (std::filesystem::exists(std::filesystem::symlink_status(WithSuffix(path_, side), ec))) {
      std::filesystem::rename(WithSuffix(path_, side), WithSuffix(aside, side), ec);
      movedSide = movedSide || !ec;
    }
  }
  std::filesystem::rename(temp, path_, ec);
  if (ec) {
    what = "starting a new file";
    why = ec.message();
    if (something) std::filesystem::rename(aside, path_, ec);  // put it back for the next launch
    std::filesystem::remove(temp, ec);
    return false;
  }
  SyncFolder(path_.parent_path());
  if (!something && !movedSide) aside.clear();
  return true;
}

bool SqliteStore::Recover(const Salvage& salvage, std::string_view why) {
  table_ = salvage.rows;
  std::filesystem::path aside;
  std::string what, reason;
  if (!WriteNewFile(salvage.rows, ".damaged-", aside, what, reason)) {
    MemoryOnly(what, reason);
    return false;
  }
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
    const int primary = rc & 0xff;
    MemoryOnly(what, DbError(db_, rc), primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
    return false;
  };
  if (rc != SQLITE_OK) return fail("open");
  sqlite3_extended_result_codes(db_, 1);
  if (sqlite3_db_readonly(db_, "main") == 1) {
    MemoryOnly("open", "the file is read-only");
    return false;
  }
  sqlite3_busy_timeout(db_, busyMs_);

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
  // Freed pages and cells are zeroed, so that reading a damaged file page by page never
  // finds an old value beside the current one.
  if ((rc = Exec(db_, "PRAGMA secure_delete=ON")) != SQLITE_OK) return fail("setting up");
  if (fresh && (rc = Exec(db_, kCreateTable)) != SQLITE_OK) return fail("creating the table");

  rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc != SQLITE_OK) return fail("preparing writes");
  sqlite3_busy_timeout(db_, kWriteBusyMs);

  uint64_t dev = 0, ino = 0;
  IdOfFile(path_, dev, ino);
  fileId_ = FileId{dev, ino};
  walId_ = FileId{};
  journalFrames_ = 0;
  journalFull_ = false;
  fileStamp_ = StampOf(path_);
  fileForeign_ = false;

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
      checkpointer->path = path_;
      checkpointer->stamp = &fileStamp_;
      checkpointer->foreign = &fileForeign_;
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

void SqliteStore::WaitForCheckpoints() {
  if (!checkpointer_) return;
  for (;;) {
    {
      std::lock_guard lock(checkpointer_->mutex);
      if (!checkpointer_->due) {
        std::lock_guard idle(checkpointer_->running);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool SqliteStore::StillOurFile() {
  uint64_t dev = 0, ino = 0;
  if (!IdOfFile(path_, dev, ino) || FileId{dev, ino} != fileId_) return false;
  {
    // Written over in place (a stale copy copied onto it): only our checkpoints write the
    // file. While one runs the stamp is moving, and this write does not look.
    std::unique_lock<std::mutex> idle;
    if (checkpointer_) idle = std::unique_lock(checkpointer_->running, std::try_to_lock);
    if ((!checkpointer_ || idle.owns_lock()) && StampOf(path_) != fileStamp_) return false;
  }
  if (fileForeign_) return false;  // a checkpoint found it so
  if (walId_.ino == 0) return true;
  return IdOfFile(WithSuffix(path_, "-wal"), dev, ino) && FileId{dev, ino} == walId_;
}

void SqliteStore::WriteAgain(std::string_view why) {
  Debug::LogError("store: '", path_, "' ", why,
                  " while the game ran; every value is written again to a new file");
  // The journal must not be folded into whatever stands at the path now; the checkpointer
  // closes first and is not the last connection, so it folds nothing either.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  CloseDb();
  if (!TakeLock()) {
    // The folder went with the file, and another copy started in the new one meanwhile.
    ownedElsewhere_ = true;
    lastWriteError_ = "another copy of the game is running on this data folder";
    Debug::LogError("store: another copy of the game now owns '", path_,
                    "'; this one saves "
                    "nothing more");
    notice_ = StoreNotice{StoreNotice::Kind::InUse, {}, 0, lastWriteError_};
    toldNotSaving_ = true;
    return;
  }
  std::filesystem::path aside;
  std::string what, reason;
  if (!WriteNewFile(table_, ".replaced-", aside, what, reason)) {
    MemoryOnly(what, reason);
    return;
  }
  if (!OpenWritable(false)) return;
  unsaved_.clear();
  Debug::Log("store: a new '", path_, "' holds all ", static_cast<int>(table_.size()), " values",
             aside.empty() ? std::string()
                           : "; what stood there was set aside as '" + aside.string() + "'");
}

void SqliteStore::RetryOpen() {
  const int64_t now = NowMs();
  if (now - lastTryMs_ < kRetryMs) return;
  lastTryMs_ = now;
  const StoreTable mine = table_;
  const std::vector<std::string> changed = unsaved_;
  quiet_ = true;
  busyMs_ = kWriteBusyMs;  // the frame loop is waiting
  const bool opened = Open();
  quiet_ = false;
  busyMs_ = kOpenBusyMs;
  if (!opened || !db_) {
    table_ = mine;
    return;
  }
  // The file's values, and this run's changes on top of them.
  for (const std::string& key : changed)
    if (const StoreValue* v = mine.Find(key)) table_.Put(key, *v);
  unsaved_ = changed;
  Debug::Log("store: '", path_, "' can be written again");
  RetryUnsaved();
}

bool SqliteStore::JournalHasRoom() {
  if (journalFrames_ < kMaxJournalFrames) return true;
  const int64_t now = NowMs();
  if (journalFull_ && now - lastTryMs_ < kRetryMs) return false;
  lastTryMs_ = now;
  // Another program's open read holds every checkpoint short of the journal's end, so the
  // journal only grows. Once it lets go, this copies everything and cuts the journal away.
  int rc;
  {
    std::unique_lock<std::mutex> wait;
    if (checkpointer_) wait = std::unique_lock(checkpointer_->running);
    sqlite3_busy_timeout(db_, 0);
    if (StampOf(path_) != fileStamp_) fileForeign_ = true;
    rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kWriteBusyMs);
    fileStamp_ = StampOf(path_);
  }
  if (rc == SQLITE_OK) {
    if (journalFull_)
      Debug::Log("store: the journal of '", path_, "' caught up; waiting writes are saved");
    journalFrames_ = 0;
    journalFull_ = false;
    return true;
  }
  if (!journalFull_)
    Debug::LogWarning("store: another program keeps '", path_,
                      "' open for reading; the journal "
                      "holds ",
                      journalFrames_,
                      " pages and later writes wait in memory until it "
                      "lets go");
  journalFull_ = true;
  return false;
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
  const bool known = std::find(unsaved_.begin(), unsaved_.end(), key) != unsaved_.end();
  if (!known) unsaved_.emplace_back(key);
  if (!db_) return;  // memory only: said once at open
  // One line per key and failure streak: a stuck disk must not flood the log.
  if (!known) {
    Debug::LogError("store: writing '", key, "' to '", path_, "' failed: ", why,
                    "; kept in memory and retried with the next writes");
  }
  // A notice still waiting to be shown (a damaged file) is not replaced; this one comes with
  // the next failure then.
  if (!toldNotSaving_ && !notice_) {
    toldNotSaving_ = true;
    notice_ = StoreNotice{StoreNotice::Kind::NotSaving, {}, 0, std::move(why)};
  }
}

void SqliteStore::Persist(std::string_view key) {
  if (!db_ && retryOpen_) {
    // Once the file opens again, every change of the run goes to it, this one included.
    if (std::find(unsaved_.begin(), unsaved_.end(), key) == unsaved_.end())
      unsaved_.emplace_back(key);
    RetryOpen();
    if (db_) return;
  }
  if (!db_) {
    Failed(key, lastWriteError_.empty() ? "no file" : lastWriteError_);
    return;
  }
  if (batchDepth_ == 0 && !StillOurFile()) {
    WriteAgain("was removed or replaced");  // every value, this one included
    if (!db_) Failed(key, lastWriteError_);
    return;
  }
  if (batchBroken_) {
    Failed(key, lastWriteError_);
    return;
  }
  if (!inTransaction_ && !JournalHasRoom()) {
    Failed(key, "another program keeps the file open for reading");
    return;
  }
  const StoreValue* value = table_.Find(key);
  if (!value) return;
  const int rc = Write(key, *value);
  if (rc != SQLITE_DONE) {
    Failed(key, DbError(db_, rc));
    if (inTransaction_) {
      // The rest of the batch would wait for the same lock, write by write.
      Exec(db_, "ROLLBACK");
      inTransaction_ = false;
      batchBroken_ = true;
      for (const std::string& k : batchKeys_) Failed(k, lastWriteError_);
      batchKeys_.clear();
    }
    return;
  }
  if (inTransaction_) {
    batchKeys_.emplace_back(key);
  } else if (walId_.ino == 0) {
    uint64_t dev = 0, ino = 0;
    if (IdOfFile(WithSuffix(path_, "-wal"), dev, ino)) walId_ = FileId{dev, ino};
  }
  if (!unsaved_.empty()) {
    std::erase(unsaved_, key);
    RetryUnsaved();
  }
}

void SqliteStore::BeginBatch() {
  if (batchDepth_++ > 0 || !db_) return;
  if (!StillOurFile()) {
    WriteAgain("was removed or replaced");
    if (!db_) return;
  }
  if (!JournalHasRoom()) return;  // the writes then wait one by one
  if (Exec(db_, "BEGIN") == SQLITE_OK) inTransaction_ = true;
}

void SqliteStore::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  batchBroken_ = false;
  if (!inTransaction_) return;
  inTransaction_ = false;
  committingBatch_ = true;
  const int rc = Exec(db_, "COMMIT");
  committingBatch_ = false;
  if (rc != SQLITE_OK) {
    const std::string why = DbError(db_, rc);
    Exec(db_, "ROLLBACK");
    for (const std::string& key : batchKeys_) Failed(key, why);
  }
  batchKeys_.clear();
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
