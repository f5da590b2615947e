// Writes the benchmark level: gen_level FILE [--physics] [--no-spinners] [--no-blinkers]
#include <fstream>
#include <iostream>
#include <string>

#include "level.h"

// Turns the flags into LevelOptions, builds the level text and writes it to the single path given.
// A second path or an unknown flag prints the usage and returns 2. A failed open or write is
// noticed at the flush, which returns 1.
int main(int argc, char** argv) {
  kbbench::LevelOptions opt;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--physics")
      opt.physics = true;
    else if (a == "--no-spinners")
      opt.spinners = false;
    else if (a == "--no-blinkers")
      opt.blinkers = false;
    else if (!a.starts_with("--") && out.empty())
      out = a;
    else {
      std::cerr << "usage: gen_level FILE [--physics] [--no-spinners] [--no-blinkers]\n";
      return 2;
    }
  }
  if (out.empty()) {
    std::cerr << "usage: gen_level FILE [--physics] [--no-spinners] [--no-blinkers]\n";
    return 2;
  }
  std::ofstream f(out, std::ios::binary);
  f << kbbench::levelJson(opt);
  if (!f.flush()) {
    std::cerr << "gen_level: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
