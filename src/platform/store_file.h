#pragma once
// What SqliteStore knows about its file, shared by the store and its salvage code. Not for
// the game: include platform/store.h.
//   Probe            reads a store file without changing it; tells whether it is a sound one
//   SalvageFromCopy  the rows of a file cut short, read from a copy whose page count is right
//   SalvagePages     the rows on every page that holds some, whatever the pages above say
#include <filesystem>
#include <string>

#include "platform/store.h"

namespace ml::storefile {

// The kind column holds these numbers; they are part of the file format.
inline constexpr int kKindInt = 1;
inline constexpr int kKindFloat = 2;
inline constexpr int kKindText = 3;

/// The message and code of a failed SQLite call.
std::string DbError(sqlite3* db, int rc);
/// Runs one statement that may return rows; the first column of the first row goes to
/// `firstText` when given.
int Exec(sqlite3* db, const char* sql, std::string* firstText = nullptr);

enum class FileState { Ours, Empty, Damaged, Unreadable };

struct ProbeResult {
  FileState state = FileState::Damaged;
  std::string why;
  bool locked = false;  // Unreadable because another program holds a lock on it
};

/// Reads every row it can from `path` into `rows` (values it cannot use count in `skipped`)
/// and tells what the file is. Waits up to `busyMs` for a lock.
ProbeResult Probe(const std::filesystem::path& path, StoreTable& rows, int& skipped, int busyMs);

/// Adds the rows of a truncated file not yet in `rows`.
void SalvageFromCopy(const std::filesystem::path& path, StoreTable& rows, int& skipped);

/// Adds the rows not yet in `rows` from every page of `path` that holds rows of our table,
/// found by their layout: a zeroed first page or a damaged interior page hides no intact
/// leaf. Rows on pages still linked into a tree win over rows on pages no tree names (a freed
/// page may hold old values). Returns how many rows it added.
int SalvagePages(const std::filesystem::path& path, StoreTable& rows, int& skipped);

}  // namespace ml::storefile
