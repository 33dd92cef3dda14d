#pragma once
// The browser's store: the whole table in one localStorage item.
//   WebStore   reads the item at open; every write that changes a value writes the item again
//              before the setter returns, so a value survives a reload or a closed tab at once
// localStorage is synchronous: a write is durable when it returns, as the desktop's SQLite
// file is, without the asynchronous sync an IndexedDB file system needs. The table is a few
// dozen short values, so writing all of it each time costs microseconds. A write the browser
// refuses (quota, private mode) is logged, kept in memory, retried with the next write, and
// leaves a "not saving" notice for the player. An item that cannot be read is set aside under
// "<item>.damaged" and the store starts empty, with a notice.
#include <string>

#include "platform/store.h"

namespace ml::web {

class WebStore : public MemoryStore {
 public:
  /// Opens the store kept under the localStorage item `item`.
  explicit WebStore(std::string item = "marchlight.prefs");

  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void SetString(std::string_view key, std::string_view value) override;
  int failedWrites() const override { return failedWrites_; }
  std::string lastWriteError() const override { return lastWriteError_; }
  std::optional<StoreNotice> TakeNotice() override { return std::exchange(notice_, std::nullopt); }

  /// The table as the item holds it (also for tests): per value a kind letter (i, f, t), the
  /// key's length, ':', the key, the value's length, ':', the value (an int in decimal, a float
  /// as the decimal of its bits, a text as is).
  static std::string Encode(const StoreTable& table);
  /// Reads Encode's text into `table`; false when it is not such a text (nothing is added then).
  static bool Decode(std::string_view text, StoreTable& table);

 private:
  void Save(bool changed);

  std::string item_;
  int failedWrites_ = 0;
  bool dirty_ = false;  // a change the browser refused, retried with the next write
  bool toldNotSaving_ = false;
  std::string lastWriteError_;
  std::optional<StoreNotice> notice_;
};

}  // namespace ml::web
