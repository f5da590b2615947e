// Saves survive the game being killed: a writer process makes progress calls through the real
// store and says which have returned; it is killed with SIGKILL at random moments, and after
// every kill the store must open as a store (not moved aside), hold every returned write, and
// pass SQLite's integrity check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/store.h"
#include "engine/store_writes.h"
#include "engine/world.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<kb::StoreBackend::Entry>;

bool same(const Entries& a, const Entries& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].isInt != b[i].isInt ||
        (a[i].isInt ? a[i].number != b[i].number : a[i].text != b[i].text))
      return false;
  return true;
}

std::string show(const Entries& e) {
  std::ostringstream o;
  o << e.size() << " keys";
  for (size_t i = e.size() > 4 ? e.size() - 4 : 0; i < e.size(); ++i)
    o << (i == (e.size() > 4 ? e.size() - 4 : 0) ? ": " : ", ") << e[i].key << "="
      << (e[i].isInt ? std::to_string(e[i].number) : e[i].text);
  return o.str();
}

std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* o, int, char** v, char**) {
          *static_cast<std::string*>(o) += v[0] ? v[0] : "";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// A running writer and the read end of its report pipe.
struct Writer {
  pid_t pid = -1;
  int reports = -1;
  std::string buffered;

  Writer(const std::string& dir, int round, const std::string& errFile) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::string r = std::to_string(round);
    std::vector<char*> argv{const_cast<char*>(KERBSIDE_STORE_WRITER),
                            const_cast<char*>(dir.c_str()), r.data(), nullptr};
    if (posix_spawn(&pid, KERBSIDE_STORE_WRITER, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    reports = fds[0];
  }
  ~Writer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (reports >= 0) close(reports);
  }
  // Waits up to `ms` for something to read and keeps it; false at the end of the pipe.
  bool read(int ms) {
    pollfd p{reports, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = ::read(reports, buf, sizeof buf);
    if (n <= 0) return false;
    buffered.append(buf, static_cast<size_t>(n));
    return true;
  }
  // Kills the writer and returns its status; everything it reported is then in `buffered`.
  int killNow() {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    while (read(1000)) {
    }
    return status;
  }
};

TEST(StoreKill, EveryReturnedWriteSurvivesAKillAndTheFileStaysSound) {
  char tmpl[] = "/tmp/kerbside-kill-XXXXXX";
  const std::string base = mkdtemp(tmpl);
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{base};                         // also when an assertion ends the test early
  const std::string dir = base + "/data";  // the writer makes it, as the game does
  const std::string file = dir + "/store.sqlite";
  const std::string errFile = base + "/writer-stderr.txt";

  // The model: the same progress calls through the game's own functions, on a store in memory.
  kb::World model;
  model.setStore(kb::SqliteStore::inMemory());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  constexpr int kRounds = 200;
  int roundsWithWrites = 0, inFlightLanded = 0;
  long totalCalls = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Now and then from nothing again, so that kills also land while the file is being made.
    if (round > 0 && rng() % 8 == 0) {
      fs::remove_all(dir);
      model.setStore(kb::SqliteStore::inMemory());
    }
    Writer w(dir, round, errFile);
    ASSERT_GT(w.pid, 0) << "cannot start " << KERBSIDE_STORE_WRITER;
    // A quarter of the kills come very early (before or while the store opens); the rest once
    // the writer has reported its first write, somewhere among the writes that follow.
    if (rng() % 4 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
    } else {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (w.buffered.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
        ASSERT_TRUE(w.read(100)) << "the writer ended before its first write";
      ASSERT_NE(w.buffered.find('\n'), std::string::npos) << "no write within 10 s";
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
    }
    int status = w.killNow();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself, status " << status;

    // Calls 0..returned-1 have returned; call `returned` may or may not have landed.
    ASSERT_TRUE(w.buffered.empty() || w.buffered.back() == '\n') << "half a report line";
    std::istringstream lines(w.buffered);
    int returned = 0;
    for (std::string l; std::getline(lines, l); ++returned)
      ASSERT_EQ(l, std::to_string(returned)) << "reports out of order";
    for (int i = 0; i < returned; ++i) storewrites::perform(round, i);
    roundsWithWrites += returned > 0;
    totalCalls += returned;

    // The game's own way in: anything it has to say (damaged, cannot open) is a failure.
    testing::internal::CaptureStderr();
    std::unique_ptr<kb::StoreBackend> store = kb::openPlayerStore(dir);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(said, "") << "opening the store after the kill";
    for (auto& e : fs::directory_iterator(dir))
      ASSERT_EQ(e.path().filename().string().find(".broken-"), std::string::npos)
          << e.path() << " was moved aside";
    Entries actual = store->all();
    store.reset();
    if (!same(actual, model.store()->all())) {
      storewrites::perform(round, returned);  // the call in flight landed
      ++inFlightLanded;
    }
    ASSERT_TRUE(same(actual, model.store()->all()))
        << "after " << returned << " returned calls the store holds " << show(actual)
        << "\nexpected " << show(model.store()->all()) << " (or one call fewer)";
    ASSERT_EQ(integrity(file), "ok");
  }
  std::ifstream err(errFile);
  std::string errText((std::istreambuf_iterator<char>(err)), {});
  EXPECT_EQ(errText, "") << "the writer complained";
  // Most kills must land among the writes, or the test proves little.
  EXPECT_GE(roundsWithWrites, kRounds / 2);
  std::cout << "[ killed ] " << kRounds << " writers; " << totalCalls << " returned calls, "
            << roundsWithWrites << " rounds with writes, " << inFlightLanded
            << " calls in flight that landed\n";
}

}  // namespace
