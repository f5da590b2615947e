#pragma once
// The key-value store on SQLite: one file per player, every write committed at once.
#include <memory>
#include <string>

#include "engine/backends.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

class SqliteStore : public StoreBackend {
 public:
  // How long a write waits for another copy of the game to finish its own.
  static constexpr int kBusyMs = 15000;
  // Opens (or makes) the store file. A file that is not a store of this game (damaged, a
  // database of another program or with other tables, a symbolic link) is moved aside with
  // its bytes kept and a fresh store made; `notice` then says where the old file went. A
  // store of a release before stores were marked as the game's is taken over. Throws on
  // other failures (no permission, a read-only file, a file held by another process for
  // longer than `busyMs`, a store of a newer version of the game): those leave the file as
  // it is.
  static std::unique_ptr<SqliteStore> open(const std::string& file, std::string* notice,
                                           int busyMs = kBusyMs);
  // A store that lives in memory for this run only.
  static std::unique_ptr<SqliteStore> inMemory();
  // A store in memory holding what the store file holds; null when the file cannot be read.
  static std::unique_ptr<SqliteStore> copyInMemory(const std::string& file);
  // The same from the file's bytes alone, for a store SQLite will not open with its journal.
  static std::unique_ptr<SqliteStore> copyBytesInMemory(const std::string& file);
  ~SqliteStore() override;

  void setString(const std::string& key, const std::string& value) override;
  std::optional<std::string> getString(const std::string& key) override;
  void setInt(const std::string& key, int32_t value) override;
  std::optional<int32_t> getInt(const std::string& key) override;
  std::vector<Entry> all() override;
  long unsavedWrites() const override { return unsaved_; }
  // A new number after each write through this store, and after a commit by another
  // connection to the file, as SQLite's data version tells.
  uint64_t version() override;
  const std::string& file() const { return file_; }
  // This store stands in for a file that could not be written: every write to it is unsaved.
  void keepOnlyInMemory() { onlyInMemory_ = true; }

 private:
  explicit SqliteStore(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}
  void write(const std::string& key, bool isInt, const std::string& text, int32_t number);
  // The statements reads and writes run, prepared once: preparing is most of a read's cost.
  enum Statement { kGetString, kGetInt, kPut, kDataVersion, kStatements };
  sqlite3_stmt* statement(Statement which);
  sqlite3* db_;
  sqlite3_stmt* statements_[kStatements] = {};
  uint64_t version_ = freshVersion();
  int64_t dataVersion_ = -1;  // SQLite's, as last read
  std::string file_;
  bool failing_ = false;  // the last write failed and said so
  bool onlyInMemory_ = false;
  long unsaved_ = 0;
};

// Where the store lives: --data-dir, then KERBSIDE_DATA_DIR, then $XDG_DATA_HOME/kerbside,
// then ~/.local/share/kerbside.
std::string dataDirectory(const std::string& commandLine);

// Opens the player's store in that directory. When the directory or the file cannot be
// written (or the path is not a directory), says so in one line on stderr and returns a store
// in memory, so the game still runs: a copy of the saved progress when the file can be read,
// else an empty one. Writes to that store count as unsaved.
std::unique_ptr<StoreBackend> openPlayerStore(const std::string& dir);

}  // namespace kb
