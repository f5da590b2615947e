// The key-value store on SQLite: types, absence, persistence, damaged files, files and
// directories the game may not write.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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
  EXPECT_THROW(kb::SqliteStore::open(busy + "/store.sqlite", &notice), std::runtime_error);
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
