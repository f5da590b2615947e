#include "engine/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

// What opening a file found: a store, a file that is no store of ours, or a fault of the
// file system or another process (busy, no permission, no disk) that says nothing about the
// file's contents. Only the second may be moved aside.
enum class Found { store, damaged, fault };

Found failed(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Found::damaged : Found::fault;
}

// Checks the file and, when `create` is set, makes our table in it. `why` gets the reason
// when the answer is not Found::store.
Found examine(sqlite3* db, bool create, std::string* why) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  std::string verdict;
  if (rc == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  *why = rc == SQLITE_ROW ? verdict : sqlite3_errmsg(db);
  if (rc != SQLITE_ROW) return failed(rc);
  if (verdict != "ok") return Found::damaged;
  if (create) {
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      *why = sqlite3_errmsg(db);
      return failed(rc);
    }
  }
  // A table of that name with other columns is not ours either.
  rc = sqlite3_prepare_v2(db, "SELECT key, is_int, text, number FROM kv LIMIT 1", -1, &st, nullptr);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) {
    *why = sqlite3_errmsg(db);
    return rc == SQLITE_ERROR ? Found::damaged : failed(rc);
  }
  return Found::store;
}

sqlite3* openFile(const std::string& file, int flags, std::string* why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *why = db ? sqlite3_errmsg(db) : "out of memory";
    if (db && sqlite3_system_errno(db) != 0)
      *why += std::string(" (") + std::strerror(sqlite3_system_errno(db)) + ")";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  return db;
}

// The store's promise is that a write that has returned survives the process being killed
// at any moment. A rollback journal gives that: a commit is done once the journal is gone,
// and a journal left by a killed process is rolled back by the next open. FULL syncs make
// the same hold across a power cut. Both are set here rather than left to how this SQLite
// was built, and a file left in another journal mode is brought back to this one.
bool makeDurable(sqlite3* db, std::string* why) {
  if (sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                   nullptr) == SQLITE_OK)
    return true;
  *why = sqlite3_errmsg(db);
  return false;
}

std::runtime_error cannotOpen(const std::string& file, const std::string& why) {
  return std::runtime_error("cannot open the store " + file + ": " + why);
}
}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& file, std::string* notice) {
  std::string why;
  sqlite3* db = openFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
  if (!db) throw cannotOpen(file, why);
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    throw cannotOpen(file, "the file is read-only");
  }
  Found found = examine(db, true, &why);
  if (found == Found::store && makeDurable(db, &why))
    return std::unique_ptr<SqliteStore>(new SqliteStore(db, file));
  sqlite3_close(db);
  if (found != Found::damaged) throw cannotOpen(file, why);
  // Not a store of ours: keep it under a new name, never delete what the player had.
  std::error_code ec;
  std::string aside = file + ".broken-" + std::to_string(std::time(nullptr));
  for (int n = 1; fs::exists(aside, ec); ++n)
    aside = file + ".broken-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec)
    throw std::runtime_error("the store " + file +
                             " is damaged and cannot be moved aside: " + ec.message());
  for (const char* ext : {"-journal", "-wal", "-shm"}) fs::rename(file + ext, aside + ext, ec);
  if (notice)
    *notice = "the store " + file + " is damaged (" + why + "); it was moved to " + aside +
              " and a new store was made";
  db = openFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
  if (!db) throw cannotOpen(file, why);
  if (examine(db, true, &why) != Found::store || !makeDurable(db, &why)) {
    sqlite3_close(db);
    throw cannotOpen(file, why);
  }
  return std::unique_ptr<SqliteStore>(new SqliteStore(db, file));
}

std::unique_ptr<SqliteStore> SqliteStore::inMemory() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  return std::unique_ptr<SqliteStore>(new SqliteStore(db, ":memory:"));
}

std::unique_ptr<SqliteStore> SqliteStore::copyInMemory(const std::string& file) {
  std::string why;
  sqlite3* src = openFile(file, SQLITE_OPEN_READONLY, &why);
  if (!src) return nullptr;
  sqlite3_busy_timeout(src, 0);  // a second wait on a busy file would only delay the game
  std::unique_ptr<SqliteStore> out;
  if (examine(src, false, &why) == Found::store) {
    out = inMemory();
    sqlite3_backup* b = sqlite3_backup_init(out->db_, "main", src, "main");
    int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b) sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) out.reset();
  }
  sqlite3_close(src);
  return out;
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
  // Once per run of failures: a full disk would otherwise repeat itself on every write.
  if (rc != SQLITE_DONE && !failing_)
    std::cerr << "kerbside: could not store \"" << key << "\": " << sqlite3_errmsg(db_)
              << "; further failures are not reported until a write succeeds\n";
  failing_ = rc != SQLITE_DONE;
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
  const std::string file = dir + "/store.sqlite";
  // Progress the game cannot write is still shown: a copy of what the file holds, in memory.
  auto inMemory = [&](const std::string& why) -> std::unique_ptr<StoreBackend> {
    std::unique_ptr<StoreBackend> copy = SqliteStore::copyInMemory(file);
    std::cerr << "kerbside: " << why << "; "
              << (copy ? "the saved progress is read, but changes are kept in memory for this "
                         "run only\n"
                       : "progress is kept in memory for this run only\n");
    return copy ? std::move(copy) : SqliteStore::inMemory();
  };
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    return inMemory("the data directory " + dir + " is a file, not a directory");
  fs::create_directories(dir, ec);
  if (ec) return inMemory("cannot make the data directory " + dir + ": " + ec.message());
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return inMemory("cannot write to the data directory " + dir + ": " + std::strerror(errno));
  try {
    std::string notice;
    auto s = SqliteStore::open(file, &notice);
    if (!notice.empty()) std::cerr << "kerbside: " << notice << "\n";
    return s;
  } catch (const std::exception& e) {
    return inMemory(e.what());
  }
}

}  // namespace kb
