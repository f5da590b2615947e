#include "engine/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace kb {

namespace fs = std::filesystem;

namespace {
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
    "text TEXT, number INTEGER)";
// The table as SQLite keeps its definition: every store this game has made holds exactly this.
const char* kTableSql =
    "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, text TEXT, number "
    "INTEGER)";
// Marks a file as this game's store ("KbSt"); stores of releases before the mark have 0.
constexpr int32_t kApplicationId = 0x4b625374;
constexpr int32_t kVersion = 1;

// What opening a file found: a store, a file that is no store of ours, a store of a newer
// version of the game, or a fault of the file system or another process (busy, no
// permission, no disk) that says nothing about the file's contents. Only `foreign` may be
// moved aside.
enum class Found { store, foreign, newer, fault };

Found failed(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Found::foreign : Found::fault;
}

int32_t pragmaInt(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* st = nullptr;
  int32_t v = 0;
  *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (*rc == SQLITE_OK) *rc = sqlite3_step(st);
  if (*rc == SQLITE_ROW) {
    v = sqlite3_column_int(st, 0);
    *rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return v;
}

// The file's tables against the store's: exactly the table kv as the game makes it, and its
// key index, nothing else (another table, a view, a trigger or a kv of other columns would
// each make the game's writes fail or its reads wrong). `what` describes a mismatch.
bool ownTables(sqlite3* db, bool* empty, std::string* what, int* rc) {
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", -1, &st,
                           nullptr);
  bool table = false, index = false, other = false;
  int step = SQLITE_DONE;
  while (*rc == SQLITE_OK && (step = sqlite3_step(st)) == SQLITE_ROW) {
    auto col = [&](int i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    std::string type = col(0), name = col(1), sql = col(2);
    if (type == "table" && name == "kv" && sql == kTableSql) {
      table = true;
    } else if (type == "index" && name == "sqlite_autoindex_kv_1" && sql.empty()) {
      index = true;
    } else if (!other) {
      other = true;
      *what = name == "kv" ? "its " + type + " kv is not the store's table"
                           : "it holds the " + type + " " + name;
    }
  }
  sqlite3_finalize(st);
  if (*rc == SQLITE_OK && step != SQLITE_DONE) *rc = step;
  if (*rc != SQLITE_OK) return false;
  *rc = SQLITE_OK;
  *empty = !table && !index && !other;
  if (!other && !(table && index)) *what = "it has no table kv";
  return table && index && !other;
}

// Checks the file and, when `create` is set, makes it a store: a new (empty) file gets the
// table and the mark, and a store of a release before the mark gets the mark. All in one
// write transaction, so two copies of the game opening one new file make one store. `why`
// gets the reason when the answer is not Found::store.
Found examine(sqlite3* db, bool create, std::string* why) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  std::string verdict;
  if (rc == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  *why = rc == SQLITE_ROW ? verdict : sqlite3_errmsg(db);
  if (rc != SQLITE_ROW) return failed(rc);
  if (verdict != "ok") return Found::foreign;
  if (create && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *why = sqlite3_errmsg(db);
    return Found::fault;
  }
  auto end = [&](Found f) {
    if (create) {
      const char* finish = f == Found::store ? "COMMIT" : "ROLLBACK";
      if (sqlite3_exec(db, finish, nullptr, nullptr, nullptr) != SQLITE_OK && f == Found::store) {
        *why = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed(sqlite3_extended_errcode(db));
      }
    }
    return f;
  };
  auto fault = [&] {
    *why = sqlite3_errmsg(db);
    return end(failed(rc));
  };
  int32_t app = pragmaInt(db, "PRAGMA application_id", &rc);
  if (rc != SQLITE_OK) return fault();
  int32_t version = pragmaInt(db, "PRAGMA user_version", &rc);
  if (rc != SQLITE_OK) return fault();
  int32_t pages = pragmaInt(db, "PRAGMA page_count", &rc);
  if (rc != SQLITE_OK) return fault();
  bool empty = false;
  std::string what;
  bool own = ownTables(db, &empty, &what, &rc);
  if (rc != SQLITE_OK) return fault();
  if (!create) {
    if (own) return Found::store;  // only read: the table is all that matters
    *why = what;
    return Found::foreign;
  }
  if (app == kApplicationId && version > kVersion) {
    *why = "it was made by a newer version of the game (store version " + std::to_string(version) +
           ")";
    return end(Found::newer);
  }
  if (own) what = "its store version is " + std::to_string(version);
  bool ours = app == kApplicationId && version == kVersion && own;
  bool lastRelease = app == 0 && version == 0 && own;
  // A new file, or one that holds nothing at all (no table, no mark): nothing to lose in it.
  bool fresh = app == 0 && version == 0 && pages <= 1 && empty;
  if (ours) return end(Found::store);
  if (lastRelease || fresh) {
    std::string mark = std::string(fresh ? kSchema : "SELECT 1") +
                       "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(kVersion);
    if (sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      rc = sqlite3_extended_errcode(db);
      return fault();
    }
    return end(Found::store);
  }
  if (app != 0 && app != kApplicationId)
    *why = "a database of another program (application id " + std::to_string(app) + ")";
  else if (app == kApplicationId)
    *why = "marked as this game's store, but " + what;
  else
    *why = "a database that is not this game's store: " + what;
  return end(Found::foreign);
}

// SQLite's own busy timeout sleeps longer the longer it waits (up to 100 ms a try), and a
// copy of the game that writes often takes the file again in the gaps between those tries:
// another copy could wait for seconds and then fail. Tries at most 10 ms apart keep it in
// the race until the time is up.
void waitWhileBusy(sqlite3* db, int busyMs) {
  // The limit travels in the handler's pointer; the start of a wait is the thread's own (one
  // lock is waited for at a time on a thread).
  void* limit = reinterpret_cast<void*>(static_cast<intptr_t>(busyMs));
  sqlite3_busy_handler(
      db,
      [](void* ms, int tries) -> int {
        static thread_local std::chrono::steady_clock::time_point since;
        auto now = std::chrono::steady_clock::now();
        if (tries == 0) since = now;
        auto allowed = std::chrono::milliseconds(reinterpret_cast<intptr_t>(ms));
        if (now - since >= allowed) return 0;
        // From 1 ms up to 10, spread a little, so two waiting copies do not try in step.
        int us = std::min(1000 * (tries + 1), 10000) + (tries * 7919) % 1000;
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        return 1;
      },
      limit);
}

sqlite3* openFile(const std::string& file, int flags, int busyMs, std::string* why,
                  int* code = nullptr) {
  sqlite3* db = nullptr;
  // Never through a symbolic link: the store writes only the file at its own path.
  if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    if (code) *code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    *why = db ? sqlite3_errmsg(db) : "out of memory";
    if (db && sqlite3_system_errno(db) != 0)
      *why += std::string(" (") + std::strerror(sqlite3_system_errno(db)) + ")";
    sqlite3_close(db);
    return nullptr;
  }
  // Another copy of the game may hold the file for the moment of its own write: wait for it
  // rather than give up, whatever the number of copies.
  waitWhileBusy(db, busyMs);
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

std::string linkTarget(const std::string& file) {
  std::error_code ec;
  fs::path to = fs::read_symlink(file, ec);
  return ec ? std::string("a symbolic link") : "a symbolic link to " + to.string();
}
}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& file, std::string* notice,
                                               int busyMs) {
  std::string why;
  int code = SQLITE_OK;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = openFile(file, flags, busyMs, &why, &code);
  Found found = Found::fault;
  if (!db && code == SQLITE_CANTOPEN_SYMLINK) {
    // A link is no store of ours, whatever it points at (another database, nothing at all).
    found = Found::foreign;
    why = linkTarget(file);
  } else if (!db) {
    throw cannotOpen(file, why);
  } else if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    throw cannotOpen(file, "the file is read-only");
  } else {
    found = examine(db, true, &why);
    if (found == Found::store && makeDurable(db, &why))
      return std::unique_ptr<SqliteStore>(new SqliteStore(db, file));
    sqlite3_close(db);
  }
  if (found != Found::foreign) throw cannotOpen(file, why);
  // Not a store of ours: keep it under a new name, never delete what the player had.
  std::error_code ec;
  std::string aside = file + ".broken-" + std::to_string(std::time(nullptr));
  for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n)
    aside = file + ".broken-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec)
    throw std::runtime_error("the store " + file +
                             " is damaged and cannot be moved aside: " + ec.message());
  for (const char* ext : {"-journal", "-wal", "-shm"}) fs::rename(file + ext, aside + ext, ec);
  if (notice)
    *notice = "the store " + file + " is damaged (" + why + "); it was moved to " + aside +
              " and a new store was made";
  db = openFile(file, flags, busyMs, &why);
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
  // Only a short wait: the store could not be opened, and the game is waiting to start.
  sqlite3* src = openFile(file, SQLITE_OPEN_READONLY, 1000, &why);
  if (!src) return nullptr;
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

std::unique_ptr<SqliteStore> SqliteStore::copyBytesInMemory(const std::string& file) {
  struct stat st {};
  // A store is a few pages; anything far larger is not one to load whole.
  constexpr off_t kMaxBytes = 64 << 20;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      st.st_size > kMaxBytes)
    return nullptr;
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto size = static_cast<size_t>(st.st_size);
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(size));
  size_t got = 0;
  while (bytes && got < size) {
    ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!bytes || got != size) {
    sqlite3_free(bytes);
    return nullptr;
  }
  std::unique_ptr<SqliteStore> out = inMemory();
  if (sqlite3_deserialize(out->db_, "main", bytes, static_cast<sqlite3_int64>(size),
                          static_cast<sqlite3_int64>(size),
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
      SQLITE_OK)
    return nullptr;  // SQLite has freed the bytes
  std::string why;
  if (examine(out->db_, false, &why) != Found::store) return nullptr;
  return out;
}

SqliteStore::~SqliteStore() {
  for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

namespace {
// A kept statement made ready for its next use when the use ends, so that it never holds a
// read open between uses (another copy of the game could not write meanwhile).
struct Reset {
  sqlite3_stmt* st;
  ~Reset() {
    if (st) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};
}  // namespace

sqlite3_stmt* SqliteStore::statement(Statement which) {
  static const char* const kSql[kStatements] = {
      "SELECT text FROM kv WHERE key = ?1 AND is_int = 0",
      "SELECT number FROM kv WHERE key = ?1 AND is_int = 1",
      "INSERT OR REPLACE INTO kv (key, is_int, text, number) VALUES (?1, ?2, ?3, ?4)",
      "PRAGMA data_version",
  };
  sqlite3_stmt*& st = statements_[which];
  if (!st && sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
                 SQLITE_OK) {
    sqlite3_finalize(st);
    st = nullptr;
  }
  return st;
}

uint64_t SqliteStore::version() {
  sqlite3_stmt* st = statement(kDataVersion);
  Reset done{st};
  bool read = st && sqlite3_step(st) == SQLITE_ROW;
  int64_t now = read ? sqlite3_column_int64(st, 0) : -1;
  if (!read || now != dataVersion_) {
    dataVersion_ = now;
    version_ = freshVersion();
  }
  return version_;
}

void SqliteStore::write(const std::string& key, bool isInt, const std::string& text,
                        int32_t number) {
  // A value the store already holds is neither written again nor, when the store cannot be
  // written, lost (the main menu unlocks the first level each time it opens).
  if (isInt ? getInt(key) == number : getString(key) == text) return;
  version_ = freshVersion();
  sqlite3_stmt* st = statement(kPut);
  Reset done{st};
  // Autocommit: the row is on disk when sqlite3_step returns.
  int rc = st ? SQLITE_OK : sqlite3_errcode(db_);
  if (st) {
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
  if (rc != SQLITE_DONE || onlyInMemory_) ++unsaved_;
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
  sqlite3_stmt* st = statement(kGetString);
  Reset done{st};
  std::optional<std::string> out;
  if (st) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = std::string(t ? reinterpret_cast<const char*>(t) : "",
                        static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
  }
  return out;
}

std::optional<int32_t> SqliteStore::getInt(const std::string& key) {
  sqlite3_stmt* st = statement(kGetInt);
  Reset done{st};
  std::optional<int32_t> out;
  if (st) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
  }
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
  auto inMemory = [&](const std::string& why, bool bytes = false) -> std::unique_ptr<StoreBackend> {
    std::unique_ptr<SqliteStore> copy =
        bytes ? SqliteStore::copyBytesInMemory(file) : SqliteStore::copyInMemory(file);
    std::cerr << "kerbside: " << why << "; "
              << (copy ? "the saved progress is read, but changes are kept in memory for this "
                         "run only\n"
                       : "progress is kept in memory for this run only\n");
    if (!copy) copy = SqliteStore::inMemory();
    copy->keepOnlyInMemory();
    return copy;
  };
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    return inMemory("the data directory " + dir + " is a file, not a directory");
  fs::create_directories(dir, ec);
  if (ec) return inMemory("cannot make the data directory " + dir + ": " + ec.message());
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return inMemory("cannot write to the data directory " + dir + ": " + std::strerror(errno));
  // SQLite will not use a journal that is a symbolic link, not even to read the store. The
  // link is left as it is (it may be the only trace of an unfinished write); the store's own
  // bytes are read without it.
  if (fs::is_symlink(fs::symlink_status(file + "-journal", ec)))
    return inMemory("cannot open the store " + file + ": its journal " + file +
                        "-journal is a symbolic link, which SQLite refuses to use",
                    true);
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
