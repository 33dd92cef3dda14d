#pragma once
// The persistent key-value store: everything that survives a restart.
//   StoreKind / StoreKindName   what a key holds: none, int, float or text
//   KeyValueStore               the interface: typed get with a default, set, HasKey, KindOf
//   MemoryStore                 values in memory only (tests, headless runs without a data folder)
//   SqliteStore                 one SQLite file; every write committed at once, reads from memory
//   PlayerPrefs                 the static facade the game calls, over the store set with Use()
//   StoreBatch                  writes made while it lives reach the file in one commit
//   StoreNotice                 what the player should hear about the save (damaged, not saving)
//   DefaultDataDir / DefaultStorePath   where the player's data lives on this machine
// A key holds one value of one kind. Writing a key with another kind replaces it; reading it
// as another kind returns the caller's default. Keys are case-sensitive, any bytes allowed.
// Stores are used from the frame-loop thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ml {

enum class StoreKind { None, Int, Float, Text };

/// "none", "int", "float" or "text": the names the headless driver reports.
const char* StoreKindName(StoreKind kind);

/// Something about the save the player should be told once: the file was damaged and a new
/// one started from what could be read, values cannot be written and live in memory, or
/// another copy of the game owns the data folder and this one plays unsaved.
struct StoreNotice {
  enum class Kind { Recovered, NotSaving, InUse };
  Kind kind = Kind::Recovered;
  std::filesystem::path setAside;  // Recovered: where the damaged file now is
  int kept = 0;                    // Recovered: values carried over into the new file
  std::string reason;              // what went wrong, for the log and the curious
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  /// The stored int, or `def` when the key is absent or holds another kind.
  virtual int GetInt(std::string_view key, int def) const = 0;
  /// The stored float, or `def` when the key is absent or holds another kind.
  virtual float GetFloat(std::string_view key, float def) const = 0;
  /// The stored text, or `def` when the key is absent or holds another kind.
  virtual std::string GetString(std::string_view key, std::string_view def) const = 0;

  /// Stores an int under `key`, replacing any value of any kind; visible to the next read.
  virtual void SetInt(std::string_view key, int value) = 0;
  /// Stores a float under `key`, replacing any value of any kind.
  virtual void SetFloat(std::string_view key, float value) = 0;
  /// Stores a text under `key`, replacing any value of any kind. "" is a stored text too.
  virtual void SetString(std::string_view key, std::string_view value) = 0;

  /// True when `key` holds a value of any kind.
  virtual bool HasKey(std::string_view key) const = 0;
  /// The kind `key` holds, StoreKind::None when absent.
  virtual StoreKind KindOf(std::string_view key) const = 0;
  /// Every key held, sorted bytewise (for dumps and tools, not for the frame loop).
  virtual std::vector<std::string> Keys() const = 0;

  /// Changed values that did not reach the file since open; 0 for a store without a file.
  virtual int failedWrites() const { return 0; }
  /// Why the last failed write failed; "" when none did.
  virtual std::string lastWriteError() const { return {}; }
  /// The notice not yet shown, handed out once; nullopt when there is none.
  virtual std::optional<StoreNotice> TakeNotice() { return std::nullopt; }
  /// True when another copy of the game owns the data: this one reads it and saves nothing.
  virtual bool ownedElsewhere() const { return false; }

  /// Writes until the matching EndBatch are committed together (nested pairs count as one):
  /// many values for one frame's price. Reads see each write at once, as always.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

/// BeginBatch for as long as it lives, on the store given or the current one.
class StoreBatch {
 public:
  explicit StoreBatch(KeyValueStore& store) : store_(store) { store_.BeginBatch(); }
  StoreBatch();
  ~StoreBatch() { store_.EndBatch(); }
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;

 private:
  KeyValueStore& store_;
};

/// One stored value; the variant index follows StoreKind minus one.
using StoreValue = std::variant<int32_t, float, std::string>;
/// The kind of a stored value.
StoreKind StoreKindOf(const StoreValue& value);

/// The map both stores keep in memory; looks keys up by string_view without allocating.
class StoreTable {
 public:
  /// The value under `key`, nullptr when absent. Valid until the next change of the table.
  const StoreValue* Find(std::string_view key) const;
  /// Stores `value`; returns false when the key already held exactly this value and kind.
  bool Put(std::string_view key, StoreValue value);
  /// Sorted keys.
  std::vector<std::string> Keys() const;
  /// Number of keys.
  size_t size() const { return map_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::unordered_map<std::string, StoreValue, Hash, std::equal_to<>> map_;
};

/// Values in memory, lost at exit.
class MemoryStore : public KeyValueStore {
 public:
  int GetInt(std::string_view key, int def) const override;
  float GetFloat(std::string_view key, float def) const override;
  std::string GetString(std::string_view key, std::string_view def) const override;
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) const override;
  StoreKind KindOf(std::string_view key) const override;
  std::vector<std::string> Keys() const override;

 protected:
  StoreTable table_;
};

/// A store in one SQLite file (WAL journal, synchronous=NORMAL: a committed write survives the
/// game being killed). The whole file is read at open; reads come from memory, each write is
/// committed to the file before the setter returns. A write that does not change the value
/// skips the file. A write that fails (disk full, file locked) is logged, kept in memory and
/// retried with later writes and at close. The journal is checkpointed on a thread of its own
/// and kept to a few hundred KB whatever the number of writes.
///
/// A file that is not a sound store of ours (unreadable, truncated, another schema, a folder or
/// link in its place) is set aside unchanged as "<name>.damaged-YYYYMMDD-HHMMSS", and a new file
/// starts with every value that could still be read from it. Only when nothing can be written
/// (read-only folder, full disk) or the file cannot be read at all (locked, no permission) does
/// the run keep its values in memory, leaving the file as it was; the next open tries again.
/// Both cases are logged and leave a notice for the player (TakeNotice). A lock held by
/// another program is tried again with a later write, at most once a second.
///
/// One store owns a file at a time: an advisory lock on "<name>.lock", which the system drops
/// when the process ends however it ends. A second store on the same file reads its values
/// and saves nothing (ownedElsewhere, a notice). The file deleted, moved or replaced while the
/// store runs is noticed at the next write, and every value is written again to a new file.
/// While another program holds a read open, the journal grows to a bound and further writes
/// wait in memory until a checkpoint gets through.
class SqliteStore : public MemoryStore {
 public:
  /// Opens or creates `path` (and its folders). Never fails: see persistent().
  explicit SqliteStore(std::filesystem::path path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void SetString(std::string_view key, std::string_view value) override;

  /// True while writes reach the file; false after a failed open (values then live in memory).
  bool persistent() const { return db_ != nullptr; }
  /// The file this store was opened on.
  const std::filesystem::path& path() const { return path_; }
  /// Changed values that did not reach the file (each is kept in memory and logged).
  int failedWrites() const override { return failedWrites_; }
  std::string lastWriteError() const override { return lastWriteError_; }
  std::optional<StoreNotice> TakeNotice() override { return std::exchange(notice_, std::nullopt); }
  bool ownedElsewhere() const override { return ownedElsewhere_; }
  void BeginBatch() override;
  void EndBatch() override;
  /// Returns once no checkpoint is due or running on the checkpoint thread (tests, tools).
  void WaitForCheckpoints();
  /// Where a damaged file was set aside at open; empty when none was.
  const std::filesystem::path& setAside() const { return setAside_; }

  /// Frames the journal may hold while a checkpoint cannot get past another program's read.
  static constexpr int kMaxJournalFrames = 1024;

 private:
  struct Checkpointer;
  struct Salvage;
  struct FileId {
    uint64_t dev = 0, ino = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
  };

  bool Open();
  bool TakeLock();
  bool OpenWritable(bool fresh);
  bool Recover(const Salvage& salvage, std::string_view why);
  bool WriteNewFile(const StoreTable& rows, std::string_view label, std::filesystem::path& aside,
                    std::string& what, std::string& why);
  void MemoryOnly(std::string_view what, std::string_view why, bool retry = false);
  void CloseDb();
  int Write(std::string_view key, const StoreValue& value);
  void Persist(std::string_view key);
  bool StillOurFile();
  void WriteAgain(std::string_view why);
  void RetryOpen();
  bool JournalHasRoom();
  void RetryUnsaved();
  void Failed(std::string_view key, std::string why);
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);

  std::filesystem::path path_;
  std::filesystem::path setAside_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::vector<std::string> unsaved_;  // keys whose last write failed, retried on later writes
  std::optional<StoreNotice> notice_;
  bool toldNotSaving_ = false;
  int failedWrites_ = 0;
  std::string lastWriteError_;

  int lockFd_ = -1;
  FileId lockId_;
  bool ownedElsewhere_ = false;
  FileId fileId_, walId_;                  // what the path and its journal were when last seen
  int64_t fileStamp_ = 0;                  // the file's time and size after our last checkpoint
  std::atomic<bool> fileForeign_ = false;  // written by someone else since
  bool retryOpen_ = false;                 // memory only because of a lock: tried again with writes
  bool quiet_ = false;                     // a retry: failures were told already
  int busyMs_ = 1000;                      // how long opening waits for a lock
  int64_t lastTryMs_ = 0;                  // of the last retry of the open or of the journal
  int journalFrames_ = 0;                  // frames in the journal after our last commit
  bool journalFull_ = false;               // writes wait in memory for a checkpoint to get through
  int batchDepth_ = 0;
  bool inTransaction_ = false;
  bool batchBroken_ = false;            // a write of the batch failed: the rest are kept for later
  std::vector<std::string> batchKeys_;  // written in the open transaction
  bool committingBatch_ = false;
};

/// The static store facade of the game: one current store, borrowed, set by the app or a test.
class PlayerPrefs {
 public:
  /// Makes `store` current (borrowed: it must outlive its use); nullptr selects the
  /// process-wide MemoryStore. Returns the store that was current.
  static KeyValueStore* Use(KeyValueStore* store);
  /// The current store.
  static KeyValueStore& Current();

  /// KeyValueStore::GetInt of the current store.
  static int GetInt(std::string_view key, int def) { return Current().GetInt(key, def); }
  /// KeyValueStore::GetFloat of the current store.
  static float GetFloat(std::string_view key, float def) { return Current().GetFloat(key, def); }
  /// KeyValueStore::GetString of the current store.
  static std::string GetString(std::string_view key, std::string_view def) {
    return Current().GetString(key, def);
  }
  /// KeyValueStore::SetInt of the current store.
  static void SetInt(std::string_view key, int value) { Current().SetInt(key, value); }
  /// KeyValueStore::SetFloat of the current store.
  static void SetFloat(std::string_view key, float value) { Current().SetFloat(key, value); }
  /// KeyValueStore::SetString of the current store.
  static void SetString(std::string_view key, std::string_view value) {
    Current().SetString(key, value);
  }
  /// KeyValueStore::HasKey of the current store.
  static bool HasKey(std::string_view key) { return Current().HasKey(key); }
  /// KeyValueStore::KindOf of the current store.
  static StoreKind KindOf(std::string_view key) { return Current().KindOf(key); }
};

/// $XDG_DATA_HOME/`appFolder` when that is an absolute path, else ~/.local/share/`appFolder`.
/// The app names the folder. Not created here.
std::filesystem::path DefaultDataDir(std::string_view appFolder);
/// The store of the save file at `path`: a SqliteStore (store_sqlite.cpp, its own library, the
/// one that links SQLite). A build that keeps its save elsewhere (the page) defines its own.
std::unique_ptr<KeyValueStore> OpenFileStore(const std::filesystem::path& path);
/// DefaultDataDir(appFolder) / "prefs.sqlite": the store file of the player.
std::filesystem::path DefaultStorePath(std::string_view appFolder);

}  // namespace ml
