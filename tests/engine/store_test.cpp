// The key-value store on SQLite: types, absence, persistence, damaged files, unwritable dirs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(StoreTest, AnUnwritableDirectoryGivesAStoreInMemory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  std::string ro = dir + "/ro";
  fs::create_directory(ro);
  chmod(ro.c_str(), 0500);
  testing::internal::CaptureStderr();
  auto s = kb::openPlayerStore(ro);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  s->setInt("color", 2);
  EXPECT_EQ(s->getInt("color"), 2);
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
