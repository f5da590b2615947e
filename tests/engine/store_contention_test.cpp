// Two or more copies of the game on one store (a player who opens it twice): every write that
// returned is on disk, no copy says a write failed or falls back to memory, and a copy that
// starts while another holds the store waits for it and then reads and writes it. Real
// processes through the real store (tests/engine/store_writer.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/store.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Writer {
  std::string name, out, err;
  pid_t pid = -1;
};

// Starts `store_writer DIR keys NAME SECONDS`, its stdout and stderr to files of its own.
Writer start(const std::string& base, const std::string& dir, const std::string& name,
             double seconds) {
  Writer w{name, base + "/" + name + ".out", base + "/" + name + ".err"};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, w.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, w.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string secs = std::to_string(seconds);
  std::vector<char*> argv{const_cast<char*>(KERBSIDE_STORE_WRITER),
                          const_cast<char*>(dir.c_str()),
                          const_cast<char*>("keys"),
                          w.name.data(),
                          secs.data(),
                          nullptr};
  if (posix_spawn(&w.pid, KERBSIDE_STORE_WRITER, &fa, nullptr, argv.data(), environ) != 0)
    w.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return w;
}

std::string text(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

int waitFor(const Writer& w) {
  int status = -1;
  if (w.pid > 0) waitpid(w.pid, &status, 0);
  return status;
}

// A finished writer: it exited 0 and said nothing (no failed write, no store in memory), and
// every write it reported as returned is in the store. Returns the number of those writes.
long check(const Writer& w, int status, kb::SqliteStore& store) {
  SCOPED_TRACE(w.name);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(text(w.err), "");
  std::ifstream in(w.out);
  long n = 0, missing = 0;
  for (std::string line; std::getline(in, line); ++n)
    if (store.getInt(w.name + "-" + line) != std::stoi(line)) ++missing;
  EXPECT_GT(n, 0) << "no write returned";
  EXPECT_EQ(missing, 0) << "of " << n << " returned writes";
  return n;
}

struct StoreContentionTest : ::testing::Test {
  std::string base;
  void SetUp() override {
    char tmpl[] = "/tmp/kerbside-contend-XXXXXX";
    base = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(base); }
};

TEST_F(StoreContentionTest, EveryReturnedWriteOfSeveralCopiesIsStored) {
  for (int copies : {2, 4}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    const std::string dir = base + "/data" + std::to_string(copies);
    std::vector<Writer> writers;
    for (int i = 0; i < copies; ++i)
      writers.push_back(start(base, dir, "copy" + std::to_string(i), 2.5));
    std::vector<int> status;
    for (const Writer& w : writers) status.push_back(waitFor(w));
    auto store = kb::SqliteStore::open(dir + "/store.sqlite", nullptr);
    long writes = 0;
    for (size_t i = 0; i < writers.size(); ++i) writes += check(writers[i], status[i], *store);
    EXPECT_EQ(static_cast<long>(store->all().size()), writes) << "no write stored twice or lost";
    std::cout << copies << " copies: " << writes << " writes, all stored\n";
  }
}

// Another program holds the store in a write transaction for a second and a half while a copy
// of the game starts: the copy waits, then opens the store itself (not a copy in memory) and
// its writes land.
TEST_F(StoreContentionTest, ACopyStartingWhileTheStoreIsHeldWaitsAndThenWritesIt) {
  const std::string dir = base + "/data";
  fs::create_directory(dir);
  kb::SqliteStore::open(dir + "/store.sqlite", nullptr)->setString("level2", "unlocked");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/store.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Writer w = start(base, dir, "late", 0.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  int status = waitFor(w);
  auto store = kb::SqliteStore::open(dir + "/store.sqlite", nullptr);
  EXPECT_EQ(store->getString("level2"), "unlocked");
  check(w, status, *store);
}

}  // namespace
