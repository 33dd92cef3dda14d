#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "platform/log.h"
#include "platform/store_file.h"

namespace ml::storefile {

std::string DbError(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  text += " (code ";
  text += std::to_string(rc);
  text += ')';
  return text;
}

// Runs one statement that may return rows; the first column of the first row goes to
// `firstText` when given.
int Exec(sqlite3* db, const char* sql, std::string* firstText) {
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

namespace {

constexpr const char* kSelectAll = "SELECT key, kind, ival, rval, tval FROM prefs";

// Rows read from a damaged file are capped: a save holds a few hundred keys.
constexpr int kMaxSalvagedRows = 100000;
// Larger files are not copied into memory to be read.
constexpr std::uintmax_t kMaxCopy = 64u << 20;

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

// One row as the file holds it, before it is checked against its kind.
struct RawRow {
  std::string_view key;
  int64_t kind = 0;
  std::optional<int64_t> ival;      // an integer there; anything else is nullopt
  std::optional<double> rval;       // any value there but NULL
  std::optional<std::string> tval;  // NULL is nullopt
};

// Puts `row` into `into` as the value its kind says; a value that does not fit its kind
// reads as absent and counts in `skipped`. A key already there is kept when `onlyNew`.
bool AddRow(const RawRow& row, StoreTable& into, int& skipped, bool onlyNew) {
  if (onlyNew && into.Find(row.key)) return false;
  switch (row.kind) {
    case kKindInt:
      if (!row.ival || *row.ival < std::numeric_limits<int32_t>::min() ||
          *row.ival > std::numeric_limits<int32_t>::max()) {
        Debug::LogWarning("store: key '", row.key, "' holds no 32-bit int; read as absent");
        ++skipped;
        return false;
      }
      into.Put(row.key, static_cast<int32_t>(*row.ival));
      return true;
    case kKindFloat:
      if (row.ival) {
        into.Put(row.key, std::bit_cast<float>(static_cast<uint32_t>(*row.ival)));
      } else if (row.rval) {
        into.Put(row.key, static_cast<float>(*row.rval));
      } else {
        Debug::LogWarning("store: key '", row.key, "' holds no float; read as absent");
        ++skipped;
        return false;
      }
      return true;
    case kKindText:
      into.Put(row.key, row.tval ? *row.tval : std::string());
      return true;
    default:
      Debug::LogWarning("store: key '", row.key, "' has unknown kind ", row.kind,
                        "; read as absent");
      ++skipped;
      return false;
  }
}

void ReadRows(sqlite3* db, const char* sql, StoreTable& into, int& skipped, int& rc, bool onlyNew) {
  sqlite3_stmt* select = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
  if (rc != SQLITE_OK) return;
  int rows = 0;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW && rows++ < kMaxSalvagedRows) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    RawRow row;
    row.key = std::string_view(keyText ? keyText : "", sqlite3_column_bytes(select, 0));
    if (onlyNew && into.Find(row.key)) continue;
    row.kind = sqlite3_column_int(select, 1);
    if (sqlite3_column_type(select, 2) == SQLITE_INTEGER)
      row.ival = sqlite3_column_int64(select, 2);
    if (sqlite3_column_type(select, 3) != SQLITE_NULL) row.rval = sqlite3_column_double(select, 3);
    if (sqlite3_column_type(select, 4) != SQLITE_NULL) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 4));
      row.tval = std::string(text ? text : "", sqlite3_column_bytes(select, 4));
    }
    AddRow(row, into, skipped, onlyNew);
  }
  if (rc == SQLITE_ROW) rc = SQLITE_DONE;  // stopped at the cap
  sqlite3_finalize(select);
}

// The bytes of a file, or nullopt when it cannot be read or is too large to copy.
std::optional<std::vector<unsigned char>> ReadBytes(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxCopy) return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return std::nullopt;
  std::vector<unsigned char> bytes(size);
  const size_t got = size ? std::fread(bytes.data(), 1, size, f) : 0;
  std::fclose(f);
  if (got != size) return std::nullopt;
  return bytes;
}

}  // namespace

// A truncated file still names its old page count in its header, which makes SQLite refuse
// it whole. A copy in memory with the count put right gives up the pages that are left.
void SalvageFromCopy(const std::filesystem::path& path, StoreTable& rows, int& skipped) {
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

ProbeResult Probe(const std::filesystem::path& path, StoreTable& rows, int& skipped, int busyMs) {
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
  sqlite3_busy_timeout(db, busyMs);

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
        primary == SQLITE_READONLY) {
      out.locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
      return done(FileState::Unreadable, "reading: " + DbError(db, rc));
    }
    return done(FileState::Damaged, "reading: " + DbError(db, rc));
  }
  if (!any) {
    // SQLite reads a file shorter than a page as an empty database; a file that holds bytes
    // but not our header is still something else's, and not ours to write over.
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > 0 && !ec) {
      char header[16] = {};
      std::FILE* f = std::fopen(path.c_str(), "rbe");
      const size_t got = f ? std::fread(header, 1, sizeof header, f) : 0;
      if (f) std::fclose(f);
      if (got != sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0)
        return done(FileState::Damaged, "it is not a database");
    }
    return done(FileState::Empty, "");
  }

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

// ---------------------------------------------------------------------------------------------
// Reading rows page by page

namespace {

// Our table has no rowid, so SQLite keeps it as an index b-tree: every row is one cell of an
// index page, interior pages included, with its columns in table order.
constexpr unsigned char kInteriorIndexPage = 2;
constexpr unsigned char kLeafIndexPage = 10;

uint32_t Be16(const unsigned char* p) {
  return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// SQLite's variable-length integer at [p, end); false when it runs past the end.
bool Varint(const unsigned char*& p, const unsigned char* end, uint64_t& v) {
  v = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    const unsigned char b = *p++;
    if (i == 8) {
      v = (v << 8) | b;
      return true;
    }
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

class PageFile {
 public:
  PageFile(const std::vector<unsigned char>& bytes, uint32_t pageSize, uint32_t usable)
      : bytes_(bytes),
        pageSize_(pageSize),
        usable_(usable),
        pages_(static_cast<uint32_t>(bytes.size() / pageSize)) {}

  uint32_t pages() const { return pages_; }

  // The header of index page `n` (from 1) and its cell count, or nullptr when it is none.
  const unsigned char* IndexPage(uint32_t n, uint32_t& cells) const {
    if (n < 1 || n > pages_) return nullptr;
    const unsigned char* page = Page(n);
    const unsigned char* header = page + (n == 1 ? 100 : 0);
    if (header[0] != kInteriorIndexPage && header[0] != kLeafIndexPage) return nullptr;
    cells = Be16(header + 3);
    const uint32_t headerSize = header[0] == kInteriorIndexPage ? 12 : 8;
    const size_t pointersEnd = static_cast<size_t>(header - page) + headerSize + 2 * cells;
    if (cells == 0 || pointersEnd > usable_) return nullptr;
    return header;
  }

  // The pages interior page `header` points to.
  void Children(const unsigned char* header, uint32_t cells, std::vector<uint32_t>& out) const {
    const unsigned char* page = header - (IsFirst(header) ? 100 : 0);
    for (uint32_t i = 0; i < cells; ++i) {
      const uint32_t offset = Be16(header + 12 + 2 * i);
      if (offset + 4 <= usable_) out.push_back(Be32(page + offset));
    }
    out.push_back(Be32(header + 8));
  }

  // Cell `i` of index page `header` as a record, overflow pages followed; false when damaged.
  bool Cell(const unsigned char* header, uint32_t i, std::string& record) const {
    const bool interior = header[0] == kInteriorIndexPage;
    const unsigned char* page = header - (IsFirst(header) ? 100 : 0);
    const uint32_t offset = Be16(header + (interior ? 12 : 8) + 2 * i);
    if (offset + (interior ? 5 : 1) > usable_) return false;
    const unsigned char* p = page + offset + (interior ? 4 : 0);
    const unsigned char* end = page + usable_;
    uint64_t size;
    if (!Varint(p, end, size) || size > kMaxCopy) return false;
    // How much of the payload stays on the page, as SQLite lays out index cells.
    const uint64_t maxLocal = (usable_ - 12) * 64 / 255 - 23;
    const uint64_t minLocal = (usable_ - 12) * 32 / 255 - 23;
    uint64_t local = size;
    if (size > maxLocal) {
      local = minLocal + (size - minLocal) % (usable_ - 4);
      if (local > maxLocal) local = minLocal;
    }
    if (static_cast<uint64_t>(end - p) < local + (local < size ? 4 : 0)) return false;
    record.assign(reinterpret_cast<const char*>(p), local);
    if (local == size) return true;
    uint32_t next = Be32(p + local);
    for (uint32_t hops = 0; record.size() < size; ++hops) {
      if (next < 1 || next > pages_ || hops >= pages_) return false;
      const unsigned char* overflow = Page(next);
      const size_t take = std::min<uint64_t>(usable_ - 4, size - record.size());
      record.append(reinterpret_cast<const char*>(overflow + 4), take);
      next = Be32(overflow);
    }
    return true;
  }

 private:
  const unsigned char* Page(uint32_t n) const {
    return bytes_.data() + static_cast<size_t>(n - 1) * pageSize_;
  }
  bool IsFirst(const unsigned char* header) const { return header == bytes_.data() + 100; }

  const std::vector<unsigned char>& bytes_;
  uint32_t pageSize_, usable_, pages_;
};

// A record laid out as our rows are (key text, kind int, ival int or NULL, rval real, int or
// NULL, tval text or NULL); false for anything else.
bool RowOfRecord(std::string_view record, RawRow& row, std::string& key) {
  const auto* begin = reinterpret_cast<const unsigned char*>(record.data());
  const auto* end = begin + record.size();
  const unsigned char* p = begin;
  uint64_t headerSize;
  if (!Varint(p, end, headerSize) || headerSize > record.size()) return false;
  const unsigned char* headerEnd = begin + headerSize;
  uint64_t types[5];
  int n = 0;
  while (p < headerEnd) {
    if (n == 5 || !Varint(p, headerEnd, types[n])) return false;
    ++n;
  }
  if (n != 5) return false;
  const unsigned char* body = headerEnd;
  auto intOf = [&](uint64_t type, int64_t& v) {
    static constexpr int kBytes[] = {0, 1, 2, 3, 4, 6, 8};
    if (type == 8 || type == 9) {
      v = static_cast<int64_t>(type - 8);
      return true;
    }
    if (type < 1 || type > 6) return false;
    const int bytes = kBytes[type];
    if (end - body < bytes) return false;
    uint64_t u = (body[0] & 0x80) ? ~uint64_t{0} : 0;
    for (int i = 0; i < bytes; ++i) u = (u << 8) | body[i];
    v = static_cast<int64_t>(u);
    body += bytes;
    return true;
  };
  auto textOf = [&](uint64_t type, std::string& text) {
    if (type < 13 || type % 2 == 0) return false;
    const uint64_t length = (type - 13) / 2;
    if (static_cast<uint64_t>(end - body) < length) return false;
    text.assign(reinterpret_cast<const char*>(body), length);
    body += length;
    return true;
  };
  int64_t kind;
  if (!textOf(types[0], key) || !intOf(types[1], kind)) return false;
  row.key = key;
  row.kind = kind;
  row.ival.reset();
  row.rval.reset();
  row.tval.reset();
  if (types[2] != 0) {
    int64_t v;
    if (!intOf(types[2], v)) return false;
    row.ival = v;
  }
  if (types[3] == 7) {
    if (end - body < 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | body[i];
    body += 8;
    row.rval = std::bit_cast<double>(u);
  } else if (types[3] != 0) {
    int64_t v;  // SQLite keeps a whole real as an integer
    if (!intOf(types[3], v)) return false;
    row.rval = static_cast<double>(v);
  }
  if (types[4] != 0) {
    std::string text;
    if (!textOf(types[4], text)) return false;
    row.tval = std::move(text);
  }
  return body == end && kind >= kKindInt && kind <= kKindText;
}

// Rows of ours on index page `n`.
int CountRows(const PageFile& file, uint32_t n) {
  uint32_t cells = 0;
  const unsigned char* header = file.IndexPage(n, cells);
  if (!header) return 0;
  int rows = 0;
  std::string record, key;
  RawRow row;
  for (uint32_t i = 0; i < cells; ++i)
    if (file.Cell(header, i, record) && RowOfRecord(record, row, key)) ++rows;
  return rows;
}

}  // namespace

int SalvagePages(const std::filesystem::path& path, StoreTable& rows, int& skipped) {
  const std::optional<std::vector<unsigned char>> bytes = ReadBytes(path);
  if (!bytes || bytes->size() < 512) return 0;
  const std::vector<unsigned char>& b = *bytes;

  // The page size from the header when it is whole, else the size whose pages read best.
  uint32_t pageSize = 0, reserved = 0;
  if (std::memcmp(b.data(), "SQLite format 3", 16) == 0) {
    pageSize = Be16(b.data() + 16);
    if (pageSize == 1) pageSize = 65536;
    reserved = b[20];
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || reserved >= pageSize - 480)
      pageSize = reserved = 0;
  }
  if (pageSize == 0) {
    int best = 0;
    for (uint32_t size = 512; size <= 65536 && size <= b.size(); size *= 2) {
      const PageFile file(b, size, size);
      int found = 0;
      for (uint32_t n = 1; n <= file.pages(); ++n) found += CountRows(file, n);
      if (found > best) {
        best = found;
        pageSize = size;
      }
    }
    if (pageSize == 0) return 0;
  }
  const PageFile file(b, pageSize, pageSize - reserved);

  // Pages an interior page points to are part of a tree; the others may be freed ones.
  std::vector<bool> linked(file.pages() + 1, false);
  std::vector<uint32_t> children;
  for (uint32_t n = 1; n <= file.pages(); ++n) {
    uint32_t cells = 0;
    const unsigned char* header = file.IndexPage(n, cells);
    if (!header || header[0] != kInteriorIndexPage) continue;
    linked[n] = true;
    children.clear();
    file.Children(header, cells, children);
    for (uint32_t child : children)
      if (child >= 1 && child <= file.pages()) linked[child] = true;
  }

  int added = 0, seen = 0;
  std::string record, key;
  RawRow row;
  for (const bool pass : {true, false}) {
    for (uint32_t n = 1; n <= file.pages() && seen < kMaxSalvagedRows; ++n) {
      if (linked[n] != pass) continue;
      uint32_t cells = 0;
      const unsigned char* header = file.IndexPage(n, cells);
      if (!header) continue;
      for (uint32_t i = 0; i < cells && seen < kMaxSalvagedRows; ++i) {
        if (!file.Cell(header, i, record) || !RowOfRecord(record, row, key)) continue;
        ++seen;
        if (AddRow(row, rows, skipped, true)) ++added;
      }
    }
  }
  return added;
}

}  // namespace ml::storefile
