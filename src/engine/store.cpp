#include "engine/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace kb {

namespace fs = std::filesystem;

namespace {
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
    "text TEXT, number INTEGER)";

// True when the database opens, passes a quick check and holds (or can hold) our table.
bool usable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  if (!ok) return false;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // A table of that name with other columns is not ours either.
  ok = sqlite3_prepare_v2(db, "SELECT key, is_int, text, number FROM kv LIMIT 1", -1, &st,
                          nullptr) == SQLITE_OK;
  sqlite3_finalize(st);
  return ok;
}

sqlite3* openFile(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  return db;
}
}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& file, std::string* notice) {
  sqlite3* db = openFile(file);
  if (db && usable(db)) return std::unique_ptr<SqliteStore>(new SqliteStore(db, file));
  if (db) sqlite3_close(db);
  if (!fs::exists(file)) throw std::runtime_error("cannot create the store " + file);
  // Not a store of ours: keep it under a new name, never delete what the player had.
  std::string aside = file + ".broken-" + std::to_string(std::time(nullptr));
  for (int n = 1; fs::exists(aside); ++n)
    aside = file + ".broken-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) throw std::runtime_error("the store " + file + " is damaged and cannot be moved aside");
  for (const char* ext : {"-journal", "-wal", "-shm"}) fs::rename(file + ext, aside + ext, ec);
  if (notice) *notice = "the store " + file + " was not readable; it was moved to " + aside;
  db = openFile(file);
  if (!db || !usable(db)) {
    if (db) sqlite3_close(db);
    throw std::runtime_error("cannot create the store " + file);
  }
  return std::unique_ptr<SqliteStore>(new SqliteStore(db, file));
}

std::unique_ptr<SqliteStore> SqliteStore::inMemory() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  return std::unique_ptr<SqliteStore>(new SqliteStore(db, ":memory:"));
}

SqliteStore::~SqliteStore() {
  sqlite3_close(db_);
}

void SqliteStore::write(const std::string& key, bool isInt, const std::string& text,
                        int32_t number) {
  sqlite3_stmt* st = nullptr;
  // Autocommit: the row is on disk when sqlite3_step returns.
  int rc = sqlite3_prepare_v2(
      db_, "INSERT OR REPLACE INTO kv (key, is_int, text, number) VALUES (?1, ?2, ?3, ?4)", -1, &st,
      nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, isInt ? 1 : 0);
    if (isInt) {
      sqlite3_bind_null(st, 3);
      sqlite3_bind_int(st, 4, number);
    } else {
      sqlite3_bind_text(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_null(st, 4);
    }
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE)
    std::cerr << "kerbside: could not store \"" << key << "\": " << sqlite3_errmsg(db_) << "\n";
}

void SqliteStore::setString(const std::string& key, const std::string& value) {
  write(key, false, value, 0);
}
void SqliteStore::setInt(const std::string& key, int32_t value) {
  write(key, true, "", value);
}

std::optional<std::string> SqliteStore::getString(const std::string& key) {
  sqlite3_stmt* st = nullptr;
  std::optional<std::string> out;
  if (sqlite3_prepare_v2(db_, "SELECT text FROM kv WHERE key = ?1 AND is_int = 0", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = std::string(t ? reinterpret_cast<const char*>(t) : "",
                        static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
  }
  sqlite3_finalize(st);
  return out;
}

std::optional<int32_t> SqliteStore::getInt(const std::string& key) {
  sqlite3_stmt* st = nullptr;
  std::optional<int32_t> out;
  if (sqlite3_prepare_v2(db_, "SELECT number FROM kv WHERE key = ?1 AND is_int = 1", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  return out;
}

std::vector<StoreBackend::Entry> SqliteStore::all() {
  std::vector<Entry> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, is_int, text, number FROM kv ORDER BY key", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 2);
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     sqlite3_column_int(st, 1) != 0, t ? reinterpret_cast<const char*>(t) : "",
                     sqlite3_column_int(st, 3)});
    }
  }
  sqlite3_finalize(st);
  return out;
}

std::string dataDirectory(const std::string& commandLine) {
  if (!commandLine.empty()) return commandLine;
  if (const char* d = std::getenv("KERBSIDE_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kerbside";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::string(h) + "/.local/share/kerbside";
  return ".kerbside";
}

std::unique_ptr<StoreBackend> openPlayerStore(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || ::access(dir.c_str(), W_OK) != 0) {
    std::cerr << "kerbside: cannot write to the data directory " << dir
              << "; progress is kept in memory for this run only\n";
    return SqliteStore::inMemory();
  }
  try {
    std::string notice;
    auto s = SqliteStore::open(dir + "/store.sqlite", &notice);
    if (!notice.empty()) std::cerr << "kerbside: " << notice << "\n";
    return s;
  } catch (const std::exception& e) {
    std::cerr << "kerbside: " << e.what() << "; progress is kept in memory for this run only\n";
    return SqliteStore::inMemory();
  }
}

}  // namespace kb
