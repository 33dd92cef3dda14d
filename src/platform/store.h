#pragma once
// The persistent key-value store: everything that survives a restart.
//   StoreKind / StoreKindName   what a key holds: none, int, float or text
//   KeyValueStore               the interface: typed get with a default, set, HasKey, KindOf
//   MemoryStore                 values in memory only (tests, headless runs without a data folder)
//   SqliteStore                 one SQLite file; every write committed at once, reads from memory
//   PlayerPrefs                 the static facade the game calls, over the store set with Use()
//   DefaultDataDir / DefaultStorePath   where the player's data lives on this machine
// A key holds one value of one kind. Writing a key with another kind replaces it; reading it
// as another kind returns the caller's default. Keys are case-sensitive, any bytes allowed.
// Stores are used from the frame-loop thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ml {

enum class StoreKind { None, Int, Float, Text };

/// "none", "int", "float" or "text": the names the headless driver reports.
const char* StoreKindName(StoreKind kind);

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
};

/// One stored value; the variant index follows StoreKind minus one.
using StoreValue = std::variant<int32_t, float, std::string>;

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
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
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

/// A store in one SQLite file (WAL journal, synchronous=NORMAL). The whole file is read at
/// open; reads come from memory, each write is committed to the file before the setter
/// returns. A write that does not change the value skips the file. A write that fails (disk
/// full, file locked) is logged, kept in memory and retried with later writes and at close.
/// If the file cannot be opened or read, the reason is logged, the file is left untouched
/// and this run keeps the values in memory only.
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
  /// Writes that failed since open (each is kept in memory and logged).
  int failedWrites() const { return failedWrites_; }

 private:
  struct Checkpointer;

  bool Open();
  void CloseDb();
  int Write(std::string_view key, const StoreValue& value);
  void Persist(std::string_view key);
  void RetryUnsaved();

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::vector<std::string> unsaved_;  // keys whose last write failed, retried on later writes
  int failedWrites_ = 0;
  int writesSinceCheckpoint_ = 0;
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

/// $XDG_DATA_HOME/marchlight when that is an absolute path, else ~/.local/share/marchlight.
/// Not created here.
std::filesystem::path DefaultDataDir();
/// DefaultDataDir() / "prefs.sqlite": the store file of the player.
std::filesystem::path DefaultStorePath();

}  // namespace ml
