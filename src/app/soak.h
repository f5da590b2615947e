#pragma once
// A long headless session: the start-up screen, the main menu and every level of both play
// scenes in turn, loaded through the engine's own scene switch and driven by the autopilot with
// real physics, for a given number of frames. It reports what it did and the resident memory
// at the start, after the first lap and at the end, so that growth over a session shows.
#include <iosfwd>
#include <string>
#include <vector>

namespace kb {

class World;

struct SoakReport {
  long frames = 0;  // frames run
  int laps = 0;     // full rounds of every step (the last one may be cut short)
  std::vector<std::pair<std::string, int>> loads;  // scene name, times loaded
  int levelsStarted = 0;
  int levelsCompleted = 0;
  int levelsFailed = 0;
  int levelsStuck = 0;  // neither completed nor failed within the per-level frame cap
  int levelsCut = 0;    // still running when the frame budget ran out
  long rssStartKiB = 0, rssLapKiB = 0, rssEndKiB = 0, rssPeakKiB = 0;
};

// Runs `frames` frames of the soak on a world whose scene list is set; prints one line per
// step (quiet: only the summary) and the summary. The world's scene is replaced.
SoakReport soak(World& world, long frames, std::ostream& out, bool quiet);

// 0 when the soak ran all its frames, loaded every scene of the round, and every level it
// finished was completed; 1 otherwise (the summary says why).
int soakExitCode(const SoakReport& r, long frames, std::ostream& out);

// Resident set size of this process now, and its peak, in KiB (0 when unknown).
long residentKiB();
long peakResidentKiB();

}  // namespace kb
