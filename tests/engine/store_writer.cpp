// The writer the store kill test kills: opens the player's store in DIR the way the game does
// and makes the calls of round ROUND (store_writes.h) one after another, writing "I\n" on
// stdout after call I has returned. Usage: store_writer DIR ROUND
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/store.h"
#include "engine/store_writes.h"
#include "engine/world.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store_writer DIR ROUND\n");
    return 2;
  }
  kb::World world;
  world.setStore(kb::openPlayerStore(argv[1]));
  const int32_t round = std::atoi(argv[2]);
  for (int32_t i = 0; i < storewrites::kMaxCalls; ++i) {
    storewrites::perform(round, i);
    char line[16];
    int n = std::snprintf(line, sizeof line, "%d\n", i);
    // One write per line: a pipe keeps lines this short whole, so the test never sees half.
    if (::write(1, line, static_cast<size_t>(n)) != n) return 1;
  }
  return 0;
}
