// The key-value store on SQLite: types, absence, persistence, damaged files, databases that
// are not the store, symbolic links, files and directories the game may not write.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/store.h"

namespace fs = std::filesystem;

namespace {

struct StoreTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kerbside-store-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
  }
};

TEST_F(StoreTest, ValuesSurviveReopeningAndAbsentKeysReadEmpty) {
  std::string file = dir + "/store.sqlite";
  {
    auto s = kb::SqliteStore::open(file, nullptr);
    s->setString("level2", "unlocked");
    s->setInt("color", 3);
    s->setInt("levelcity", -7);
    s->setString("odd", "it's \"quoted\"; DROP TABLE kv; --");
    s->setString("level2", "unlocked");  // writing again replaces
  }
  auto s = kb::SqliteStore::open(file, nullptr);
  EXPECT_EQ(s->getString("level2"), "unlocked");
  EXPECT_EQ(s->getInt("color"), 3);
  EXPECT_EQ(s->getInt("levelcity"), -7);
  EXPECT_EQ(s->getString("odd"), "it's \"quoted\"; DROP TABLE kv; --");
  EXPECT_FALSE(s->getString("level3").has_value());
  EXPECT_FALSE(s->getInt("level2").has_value()) << "a string key does not read as an integer";
  EXPECT_EQ(s->all().size(), 4u);
}

TEST_F(StoreTest, ADamagedFileIsMovedAsideAndReported) {
  std::string file = dir + "/store.sqlite";
  std::ofstream(file) << "this is not a database, but the player's file all the same";
  std::string notice;
  auto s = kb::SqliteStore::open(file, &notice);
  EXPECT_NE(notice.find("moved to"), std::string::npos) << notice;
  EXPECT_FALSE(s->getString("level1").has_value());
  s->setString("level1", "unlocked");
  int asideFiles = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("store.sqlite.broken-") == 0) {
      ++asideFiles;
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "this is not a database, but the player's file all the same");
    }
  EXPECT_EQ(asideFiles, 1);
}

// The player's files that the game may not write: each gives one line saying so, the store
// file stays where and as it was, and the run goes on with a store in memory that holds the
// saved progress whenever the file can still be read. Run as an unprivileged user in a child
// process, so the permissions hold when the tests run as root.
TEST_F(StoreTest, FilesTheGameMayNotWriteStayPutAndGiveAStoreInMemory) {
  struct Case {
    const char* name;
    mode_t dirMode, fileMode;
    const char* says;
    bool progressRead;
  };
  const Case cases[] = {
      {"unreadable store file", 0700, 0000, "cannot open the store", false},
      {"read-only store file", 0700, 0444, "the file is read-only", true},
      {"read-only data directory", 0500, 0644, "cannot write to the data directory", true},
      {"unreadable data directory", 0000, 0644, "cannot write to the data directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = dir + "/" + std::to_string(&c - cases);
    std::string file = data + "/store.sqlite";
    fs::create_directory(data);
    kb::SqliteStore::open(file, nullptr)->setString("level4", "unlocked");
    EXPECT_EXIT(
        {
          if (geteuid() == 0) {
            // nobody, and only nobody, may then open these files
            if (chown(dir.c_str(), 65534, 65534) || chown(data.c_str(), 65534, 65534) ||
                chown(file.c_str(), 65534, 65534) || setgroups(0, nullptr) || setgid(65534) ||
                setuid(65534))
              std::_Exit(3);
          }
          chmod(file.c_str(), c.fileMode);
          chmod(data.c_str(), c.dirMode);
          // What the game says goes to a file here: the death test owns the real stderr.
          std::string said = dir + "/said.txt";
          int saidFd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          int realErr = dup(2);
          dup2(saidFd, 2);
          auto s = kb::openPlayerStore(data);
          dup2(realErr, 2);
          std::ifstream in(said);
          std::string err((std::istreambuf_iterator<char>(in)), {});
          std::cerr << err;
          bool ok = err.find(c.says) != std::string::npos &&
                    err.find("kept in memory for this run only") != std::string::npos &&
                    std::count(err.begin(), err.end(), '\n') == 1 &&
                    (s->getString("level4") == "unlocked") == c.progressRead;
          s->setInt("color", 2);
          ok = ok && s->getInt("color") == 2;
          std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    chmod(data.c_str(), 0700);
    chmod(file.c_str(), 0644);
    auto names = std::vector<std::string>();
    for (auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"store.sqlite"}) << "nothing moved aside or added";
    auto s = kb::SqliteStore::open(file, nullptr);
    EXPECT_EQ(s->getString("level4"), "unlocked");
    EXPECT_FALSE(s->getInt("color").has_value()) << "the run's changes stayed in memory";
  }
}

// A write that fails is said once, not on every write after it, until one succeeds again.
TEST_F(StoreTest, FailingWritesAreSaidOncePerRunOfFailures) {
  std::string data = dir + "/w";
  fs::create_directory(data);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 &&
            (chown(dir.c_str(), 65534, 65534) || chown(data.c_str(), 65534, 65534) ||
             setgroups(0, nullptr) || setgid(65534) || setuid(65534)))
          std::_Exit(3);
        auto s = kb::SqliteStore::open(data + "/store.sqlite", nullptr);
        std::string said = dir + "/said.txt";
        int saidFd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int realErr = dup(2);
        dup2(saidFd, 2);
        chmod(data.c_str(), 0500);  // no journal can be made: every write fails
        s->setInt("color", 1);
        s->setInt("color", 2);
        s->setString("level3", "unlocked");
        chmod(data.c_str(), 0700);
        s->setInt("color", 3);
        chmod(data.c_str(), 0500);
        s->setInt("levelcity", 4);
        dup2(realErr, 2);
        std::ifstream in(said);
        std::string err((std::istreambuf_iterator<char>(in)), {});
        std::cerr << err;
        bool ok = std::count(err.begin(), err.end(), '\n') == 2 &&
                  err.find("could not store \"color\"") == err.find("could not store") &&
                  err.find("could not store \"levelcity\"") != std::string::npos &&
                  s->getInt("color") == 3;
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  chmod(data.c_str(), 0700);
}

// Files that cannot be opened for reasons other than their contents are not damaged: a
// directory where the file should be, a store another process holds locked.
TEST_F(StoreTest, AStoreThatCannotBeOpenedNowIsNotMovedAside) {
  std::string asDir = dir + "/a";
  fs::create_directories(asDir + "/store.sqlite");
  testing::internal::CaptureStderr();
  auto s = kb::openPlayerStore(asDir);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot open the store " + asDir + "/store.sqlite"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(fs::is_directory(asDir + "/store.sqlite"));
  s->setString("level1", "unlocked");
  EXPECT_EQ(s->getString("level1"), "unlocked");

  std::string busy = dir + "/b";
  fs::create_directory(busy);
  kb::SqliteStore::open(busy + "/store.sqlite", nullptr)->setString("level2", "unlocked");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((busy + "/store.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string notice;
  // Held for longer than the open waits (short here; a second wait is the contention test's).
  EXPECT_THROW(kb::SqliteStore::open(busy + "/store.sqlite", &notice, 300), std::runtime_error);
  EXPECT_EQ(notice, "");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(kb::SqliteStore::open(busy + "/store.sqlite", &notice)->getString("level2"),
            "unlocked");
  EXPECT_EQ(notice, "");
}

TEST_F(StoreTest, ADataDirectoryThatIsAFileGivesAStoreInMemory) {
  std::string file = dir + "/plain";
  std::ofstream(file) << "x";
  testing::internal::CaptureStderr();
  auto s = kb::openPlayerStore(file);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kerbside: the data directory " + file +
                     " is a file, not a directory; progress is kept in memory for this run only\n");
  s->setString("level1", "unlocked");
  EXPECT_EQ(s->getString("level1"), "unlocked");
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST_F(StoreTest, ADirectoryThatCannotBeMadeGivesAStoreInMemory) {
  std::string file = dir + "/plain";
  std::ofstream(file) << "x";
  testing::internal::CaptureStderr();
  auto s = kb::openPlayerStore(file + "/kerbside");  // under a plain file: never a directory
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("in memory"), std::string::npos) << err;
  s->setString("level1", "unlocked");
  EXPECT_EQ(s->getString("level1"), "unlocked");
}

TEST(DataDirectory, CommandLineThenEnvironmentThenXdgThenHome) {
  setenv("KERBSIDE_DATA_DIR", "/env/dir", 1);
  EXPECT_EQ(kb::dataDirectory("/cli"), "/cli");
  EXPECT_EQ(kb::dataDirectory(""), "/env/dir");
  unsetenv("KERBSIDE_DATA_DIR");
  setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(kb::dataDirectory(""), "/xdg/kerbside");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(kb::dataDirectory(""), "/home/p/.local/share/kerbside");
}

}  // namespace

namespace {

// Runs SQL on a file with SQLite alone, as another program (or an older release) would.
void sql(const std::string& file, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err), SQLITE_OK)
      << (err ? err : "") << ": " << text;
  sqlite3_free(err);
  sqlite3_close(db);
}

int32_t pragma(const std::string& file, const char* name) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  int32_t v = -1;
  if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &st, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

std::string bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> asideFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("store.sqlite.broken-", 0) == 0)
      out.push_back(e.path().string());
  return out;
}

const char* const kLastRelease =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
    "text TEXT, number INTEGER);";

}  // namespace

// SQLite files that are not this game's store: each is moved aside whole (its bytes kept),
// said in the damaged file's message, and a fresh store made in its place. Left in place,
// each had its own fault: a table added to another program's file, stale reads from a kv
// without a key, every write failing on a view, a NOT NULL column or a CHECK.
TEST_F(StoreTest, DatabasesThatAreNotTheStoreAreMovedAsideWhole) {
  struct Case {
    const char* name;
    std::string sql;
    const char* why;
  } cases[] = {
      {"another program's database",
       "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES "
       "('keep me')",
       "it holds the table notes"},
      {"another program's mark",
       std::string(kLastRelease) + "PRAGMA application_id=1234; INSERT INTO kv VALUES "
                                   "('level2', 0, 'unlocked', NULL)",
       "a database of another program (application id 1234)"},
      {"kv without a key",
       "CREATE TABLE kv (key TEXT, is_int INTEGER, text TEXT, number INTEGER); INSERT INTO kv "
       "VALUES ('level2', 0, 'locked', NULL), ('level2', 0, 'unlocked', NULL)",
       "its table kv is not the store's table"},
      {"kv that is a view",
       "CREATE VIEW kv AS SELECT 'level2' AS key, 0 AS is_int, 'x' AS text, "
       "NULL AS number",
       "its view kv is not the store's table"},
      {"kv with another NOT NULL column",
       "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, text TEXT, "
       "number INTEGER, owner TEXT NOT NULL)",
       "its table kv is not the store's table"},
      {"kv with a CHECK",
       "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, text TEXT, "
       "number INTEGER, CHECK (number < 0))",
       "its table kv is not the store's table"},
      {"the store's table and a trigger",
       std::string(kLastRelease) + "CREATE TABLE log (k TEXT); CREATE TRIGGER t AFTER INSERT ON "
                                   "kv BEGIN INSERT INTO log VALUES (new.key); END",
       "it holds the table log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = dir + "/" + std::to_string(&c - cases);
    fs::create_directory(data);
    std::string file = data + "/store.sqlite";
    sql(file, c.sql);
    const std::string before = bytes(file);
    std::string notice;
    auto s = kb::SqliteStore::open(file, &notice);
    std::vector<std::string> aside = asideFiles(data);
    ASSERT_EQ(aside.size(), 1u);
    std::string why = c.why;
    if (why.rfind("a database", 0) != 0) why = "a database that is not this game's store: " + why;
    EXPECT_EQ(notice, "the store " + file + " is damaged (" + why + "); it was moved to " +
                          aside[0] + " and a new store was made");
    EXPECT_EQ(bytes(aside[0]), before) << "the file moved aside as it was";
    EXPECT_FALSE(s->getString("level2").has_value());
    s->setString("level2", "unlocked");
    s->setInt("color", 2);
    EXPECT_EQ(s->getString("level2"), "unlocked");
    EXPECT_EQ(s->all().size(), 2u);
    notice.clear();
    EXPECT_EQ(kb::SqliteStore::open(file, &notice)->getInt("color"), 2);
    EXPECT_EQ(notice, "") << "the new store is the game's own";
  }
}

// A store written by the release before stores were marked (no application id, exactly the
// table) is the player's progress: taken over and marked, never moved aside. A store marked
// by a newer version of the game is neither changed nor moved: read, with changes in memory.
TEST_F(StoreTest, StoresOfEarlierReleasesAreTakenOverAndOfNewerOnesOnlyRead) {
  std::string file = dir + "/store.sqlite";
  sql(file, std::string(kLastRelease) +
                "INSERT INTO kv VALUES ('level2', 0, 'unlocked', NULL), ('color', 1, NULL, 3)");
  ASSERT_EQ(pragma(file, "application_id"), 0);
  std::string notice;
  {
    auto s = kb::SqliteStore::open(file, &notice);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(s->getString("level2"), "unlocked");
    EXPECT_EQ(s->getInt("color"), 3);
    s->setString("level3", "unlocked");
  }
  EXPECT_TRUE(asideFiles(dir).empty());
  EXPECT_NE(pragma(file, "application_id"), 0) << "marked as the game's store";
  EXPECT_EQ(pragma(file, "user_version"), 1);
  EXPECT_EQ(kb::SqliteStore::open(file, &notice)->getString("level3"), "unlocked");
  EXPECT_EQ(notice, "");

  sql(file, "PRAGMA user_version=2");
  const std::string before = bytes(file);
  EXPECT_THROW(kb::SqliteStore::open(file, &notice), std::runtime_error);
  testing::internal::CaptureStderr();
  auto s = kb::openPlayerStore(dir);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kerbside: cannot open the store " + file +
                     ": it was made by a newer version of the game (store version 2); the saved "
                     "progress is read, but changes are kept in memory for this run only\n");
  EXPECT_EQ(s->getString("level3"), "unlocked");
  s->setInt("color", 5);
  EXPECT_EQ(s->unsavedWrites(), 1);
  EXPECT_EQ(bytes(file), before);
  EXPECT_TRUE(asideFiles(dir).empty());
}

// The store never writes through a symbolic link at its own path: a link to another SQLite
// file, or to nothing, is moved aside as a file that is not the store (the link, not what it
// points at), and neither the other file nor the link's target is written or made.
TEST_F(StoreTest, ALinkAtTheStoresPathIsMovedAsideAndNeverFollowed) {
  std::string other = dir + "/other.sqlite";
  sql(other, std::string(kLastRelease) + "INSERT INTO kv VALUES ('mine', 0, 'other', NULL)");
  const std::string otherBefore = bytes(other);
  struct Case {
    const char* name;
    std::string target;
  } cases[] = {{"link to a SQLite file", other}, {"dangling link", dir + "/nowhere.sqlite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = dir + "/" + std::to_string(&c - cases);
    fs::create_directory(data);
    std::string file = data + "/store.sqlite";
    fs::create_symlink(c.target, file);
    std::string notice;
    auto s = kb::SqliteStore::open(file, &notice);
    s->setString("level2", "unlocked");
    std::vector<std::string> aside = asideFiles(data);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(notice, "the store " + file + " is damaged (a symbolic link to " + c.target +
                          "); it was moved to " + aside[0] + " and a new store was made");
    EXPECT_TRUE(fs::is_symlink(aside[0]));
    EXPECT_EQ(fs::read_symlink(aside[0]), c.target);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_FALSE(s->getString("mine").has_value());
  }
  EXPECT_EQ(bytes(other), otherBefore) << "the other file untouched";
  EXPECT_FALSE(fs::exists(dir + "/nowhere.sqlite")) << "no database made at the link's target";
}

// SQLite will not use a journal that is a symbolic link, not even to read the store. The game
// says so plainly, leaves the link, and still shows the saved progress (read from the store's
// own bytes); its changes are then unsaved.
TEST_F(StoreTest, ALinkedJournalIsSaidAndTheProgressStillRead) {
  std::ofstream(dir + "/elsewhere") << "not a journal";
  for (std::string target : {dir + "/elsewhere", dir + "/nowhere"}) {
    SCOPED_TRACE(target);
    std::string data = dir + "/data-" + fs::path(target).filename().string();
    std::string file = data + "/store.sqlite";
    fs::create_directory(data);
    kb::SqliteStore::open(file, nullptr)->setString("level4", "unlocked");
    fs::create_symlink(target, file + "-journal");
    const std::string before = bytes(file);
    testing::internal::CaptureStderr();
    auto s = kb::openPlayerStore(data);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kerbside: cannot open the store " + file + ": its journal " + file +
                       "-journal is a symbolic link, which SQLite refuses to use; the saved "
                       "progress is read, but changes are kept in memory for this run only\n");
    EXPECT_EQ(s->getString("level4"), "unlocked");
    EXPECT_EQ(s->unsavedWrites(), 0);
    s->setString("level5", "unlocked");
    EXPECT_EQ(s->getString("level5"), "unlocked");
    EXPECT_EQ(s->unsavedWrites(), 1) << "a change the file never got";
    EXPECT_TRUE(fs::is_symlink(file + "-journal"));
    EXPECT_EQ(bytes(file), before);
    EXPECT_TRUE(asideFiles(data).empty());
  }
  std::ifstream in(dir + "/elsewhere");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not a journal");
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
}

// What a reader may keep: the version moves on with every write that changes something,
// through this store or by another copy of the game on the same file, and with nothing else;
// and no two stores ever give out the same number, so a reader cannot take a new store for
// the one it read.
TEST_F(StoreTest, TheVersionMovesOnWithEveryChangeFromAnyCopyOfTheGame) {
  std::string file = dir + "/store.sqlite";
  auto mine = kb::SqliteStore::open(file, nullptr);
  auto other = kb::SqliteStore::open(file, nullptr);  // another copy of the game
  mine->setString("level1", "unlocked");
  uint64_t v = mine->version();
  EXPECT_EQ(mine->version(), v) << "asked again";
  EXPECT_EQ(mine->getString("level1"), "unlocked");
  EXPECT_FALSE(mine->getInt("nothing").has_value());
  mine->all();
  EXPECT_EQ(mine->version(), v) << "reads change nothing";
  mine->setString("level1", "unlocked");
  EXPECT_EQ(mine->version(), v) << "a write of the value it holds changes nothing";

  struct Case {
    const char* what;
    kb::SqliteStore* by;
    const char* key;
    int number;
  } cases[] = {
      {"a string of its own", mine.get(), "level2", -1},
      {"a number of its own", mine.get(), "color", 3},
      {"the other copy's string", other.get(), "level3", -1},
      {"the other copy's number", other.get(), "color", 4},
      {"a string again, its own", mine.get(), "level3", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.number < 0)
      c.by->setString(c.key, c.by == mine.get() ? "mine" : "other");
    else
      c.by->setInt(c.key, c.number);
    uint64_t now = mine->version();
    EXPECT_NE(now, v);
    EXPECT_EQ(mine->version(), now) << "and then holds";
    v = now;
  }

  std::set<uint64_t> seen{v, other->version()};
  for (int i = 0; i < 3; ++i) seen.insert(kb::SqliteStore::inMemory()->version());
  EXPECT_EQ(seen.size(), 5u) << "each store its own numbers, also one made where one was freed";
}
