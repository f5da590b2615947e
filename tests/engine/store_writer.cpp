// The writer the store tests start as separate processes: opens the player's store in DIR the
// way the game does, then either
//   store_writer DIR ROUND         makes the calls of round ROUND (store_writes.h) one after
//                                  another, writing "I\n" on stdout after call I has returned
//                                  (the kill test kills it at random moments), or
//   store_writer DIR keys NAME S   writes the whole numbers NAME-0, NAME-1, ... for S seconds,
//                                  writing "I\n" after write I has returned (several at once
//                                  contend for the one store).
// Exits 1 when a write of the run was not saved.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/store.h"
#include "engine/store_writes.h"
#include "engine/world.h"

namespace {

// One write per line: a pipe keeps lines this short whole, so the test never sees half.
bool report(int32_t i) {
  char line[16];
  int n = std::snprintf(line, sizeof line, "%d\n", i);
  return ::write(1, line, static_cast<size_t>(n)) == n;
}

}  // namespace

int main(int argc, char** argv) {
  bool keys = argc == 5 && std::strcmp(argv[2], "keys") == 0;
  if (argc != 3 && !keys) {
    std::fprintf(stderr, "usage: store_writer DIR ROUND | store_writer DIR keys NAME SECONDS\n");
    return 2;
  }
  kb::World world;
  world.setStore(kb::openPlayerStore(argv[1]));
  if (keys) {
    const std::string name = argv[3];
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[4]));
    for (int32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
      world.store()->setInt(name + "-" + std::to_string(i), i);
      if (!report(i)) return 1;
    }
  } else {
    const int32_t round = std::atoi(argv[2]);
    for (int32_t i = 0; i < storewrites::kMaxCalls; ++i) {
      storewrites::perform(round, i);
      if (!report(i)) return 1;
    }
  }
  return world.store()->unsavedWrites() > 0 ? 1 : 0;
}
