#!/usr/bin/env bash
# Every benchmark in one table: the peer workload beside the peer engine (run here, now), and the
# game's own figures against their targets.
#   bench/all.sh                 RUNS=5 processes per figure; runs the peer benchmark first
#   PEER=0 bench/all.sh          skip the peer benchmark: its RESULTS.md figures instead
#   RUNS=N BUILD=dir GAME_FRAMES=N AUTOPLAY_RUNS=N SOAK_FRAMES=N JOBS=N   other knobs
# The peer benchmark installs its engine's Debian package when missing; when it cannot be
# installed or run, the table says so and uses RESULTS.md. Figures never fail the script; only a
# broken build or run does. Writes under $BUILD (the Release build, build-release/) only.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
RUNS="${RUNS:-5}"
PEER="${PEER:-1}"
GAME_FRAMES="${GAME_FRAMES:-3000}"
AUTOPLAY_RUNS="${AUTOPLAY_RUNS:-1}"
SOAK_FRAMES="${SOAK_FRAMES:-100000}"
JOBS="${JOBS:-8}"
export JOBS

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target kerbside kerbside_game_bench kerbside_bench \
  kerbside_bench_level >/dev/null
K="$BUILD/kerbside"
G="$BUILD/bench/kerbside_game_bench"
L="$BUILD/bench/all-logs"
rm -rf "$L"
mkdir -p "$L"
TIME=()
[ -x /usr/bin/time ] && TIME=(/usr/bin/time -v -o)
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- a. the peer workload
PEER_NOTE="peer figures: RESULTS.md of the peer benchmark (PEER=0)"
PEER_FILE=""
if [ "$PEER" = 1 ]; then
  PEER_DIR="${PEER_DIR:-}"
  if [ -z "$PEER_DIR" ]; then
    for d in "$ROOT"/../shared/bench/*-peer "$ROOT"/../../shared/bench/*-peer; do
      if [ -f "$d/run.sh" ]; then PEER_DIR="$d"; break; fi
    done
  fi
  if [ -z "$PEER_DIR" ]; then
    PEER_NOTE="peer figures: RESULTS.md (no peer benchmark directory found)"
  elif RUNS="$RUNS" BREAKDOWN=0 WORK="$BUILD/bench/peer-run" bash "$PEER_DIR/run.sh" \
    >"$L/peer.log" 2>&1 && [ -f "$BUILD/bench/peer-run/results.txt" ]; then
    PEER_FILE="$BUILD/bench/peer-run/results.txt"
    PEER_NOTE="peer figures: the peer benchmark run just now on this machine (RUNS=$RUNS)"
    grep -q '^FAIL' "$PEER_FILE" && PEER_NOTE="$PEER_NOTE; NOTE: its own sanity checks failed, see $PEER_FILE"
  else
    PEER_NOTE="peer figures: RESULTS.md (the peer benchmark could not be installed or run, see $L/peer.log)"
  fi
fi
RUNS="$RUNS" BREAKDOWN=0 QUIET=1 PEER_RESULTS="$PEER_FILE" BUILD="$BUILD" bash "$ROOT/bench/run.sh"
PEER_REPORT="$BUILD/bench/logs/results.txt"

# ---------------------------------------------------------------- b.-g. the game
for i in $(seq 1 "$RUNS"); do
  "$G" --mode frames --frames "$GAME_FRAMES" >"$L/frames_$i.log" 2>&1
  "$G" --mode load >"$L/load_$i.log" 2>&1
  "$G" --mode json >"$L/json_$i.log" 2>&1
  for s in load gameplay; do
    # the shell writes the clock, then exec()s the bench, which prints it after its first frame
    bash -c 'date +%s%N >"$1"; shift; exec "$@"' _ "$L/start_${s}_$i.t0" \
      "$G" --mode start --scene "$s" >"$L/start_${s}_$i.log" 2>&1
  done
  if [ "${#TIME[@]}" -gt 0 ]; then  # time(1) is in scripts/setup's list
    "${TIME[@]}" "$L/rss_$i.time" "$K" --headless --autoplay --scene gameplay --level 7 \
      >"$L/rss_$i.log" 2>&1
  fi
done
for i in $(seq 1 "$AUTOPLAY_RUNS"); do
  "$G" --mode autoplay --from 1 --to 20 >"$L/autoplay_$i.log" 2>&1
done
"$K" --headless --soak "$SOAK_FRAMES" >"$L/soak.log" 2>&1

# ---------------------------------------------------------------- report
values() { local key=$1 pre=$2; shift 2; { grep -h "^$pre" "$@" 2>/dev/null || true; } | tr ' ' '\n' | sed -n "s/^$key=//p"; }
stats() { sort -g | awk '{a[NR]=$1} END {if (NR==0) {print "- - - 0"; exit}
  m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2
  print a[1], m, a[NR], NR}'; }
median() { stats | cut -d' ' -f2; }
# grow LABEL TARGET-TEXT OP LIMIT [SCALE]: median (min-max) of stdin, with verdict OP ("<=",
# ">=", "<") against LIMIT
grow() {
  local label=$1 ttext=$2 op=$3 limit=$4
  read -r mn md mx n < <(stats)
  awk -v l="$label" -v mn="$mn" -v md="$md" -v mx="$mx" -v n="$n" -v t="$ttext" -v op="$op" -v lim="$limit" 'BEGIN {
    if (n == 0) { printf "| %s | no data | - | - | %s | - |\n", l, t; exit }
    ok = (op == "<=") ? md <= lim : (op == ">=") ? md >= lim : (op == "<") ? md < lim : 0
    fig = (n > 1) ? sprintf("%s (%s-%s)", md, mn, mx) : md
    printf "| %s | %s | - | - | %s | %s |\n", l, fig, t, (op == "-" ? "-" : ok ? "met" : "MISSED") }'
}
startup() { # ms from exec to the end of the first frame
  local s=$1 i t0 first
  for i in $(seq 1 "$RUNS"); do
    t0=$(cat "$L/start_${s}_$i.t0")
    first=$(sed -n 's/^FIRST_FRAME_US //p' "$L/start_${s}_$i.log")
    [ -n "$first" ] && awk -v a="$t0" -v b="$first" 'BEGIN {printf "%.2f\n", (b - a / 1000) / 1000}'
  done
}
rssmib() { for f in "$@"; do [ -f "$f" ] && sed -n 's/.*Maximum resident set size (kbytes): //p' "$f"; done |
  awk '{printf "%.1f\n", $1/1024}'; }

for f in "$L"/frames_*.log; do
  grep -q '^GAMEFRAMES' "$f" && ! grep -q '^FAIL' "$f" || { echo "bench/all.sh: broken frames run, see $f" >&2; exit 1; }
done
grep -q '^AUTOPLAYTOTAL' "$L/autoplay_1.log" || { echo "bench/all.sh: broken autoplay run, see $L/autoplay_1.log" >&2; exit 1; }

FR=("$L"/frames_*.log)
cold=$(values total_us "GAMELOAD cold" "$L"/load_*.log | median)
warm=$(values total_us "GAMELOAD warm" "$L"/load_*.log | median)
first=$(values parse_us "GAMEJSON first" "$L"/json_*.log | median)
again=$(values parse_us "GAMEJSON again" "$L"/json_*.log | median)
files=$(values files "GAMEJSON first" "$L/json_1.log")
bytes=$(values bytes "GAMEJSON first" "$L/json_1.log")
objects=$(values objects GAMESCENE "$L/load_1.log")
read -r soak_start soak_lap soak_end soak_peak < <(sed -n 's/^soak: rss at start \([0-9.]*\) MiB, after the first lap \([0-9.-]*\)[ MiB]*, at the end \([0-9.]*\) MiB, peak \([0-9.]*\) MiB/\1 \2 \3 \4/p' "$L/soak.log")

{
  echo "Kerbside benchmarks: $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), Release, headless"
  echo "machine: nproc=$(nproc), cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(uname -sr)"
  echo "load average before: $LOAD_BEFORE, after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "runs=$RUNS separate processes per row unless said; a.: the peer workload (bench/run.sh, 600 frames);"
  echo "  $PEER_NOTE"
  echo "b.-g.: the game's content and classes, Bullet physics, the autopilot driving"
  echo
  echo "| metric | ours: median (min-max) | peer median | ratio | target | verdict |"
  echo "| --- | --- | --- | --- | --- | --- |"
  grep '^| [0-9]' "$PEER_REPORT" | sed 's/^| /| a. /'
  values p50_us GAMEFRAMES "${FR[@]}" |
    grow "b. level 7 frame, logic+physics, median of $GAME_FRAMES frames, us" "<= 333" "<=" 333
  values p99_us GAMEFRAMES "${FR[@]}" |
    grow "b. level 7 frame, logic+physics, p99, us" "<= 1667" "<=" 1667
  values max_us GAMEFRAMES "${FR[@]}" | grow "b. level 7 frame, worst, us" "-" "-" 0
  values total_us "GAMELOAD cold" "$L"/load_*.log |
    grow "c. gameplay scene load, cold ($objects objects), us" "-" "-" 0
  values parse_us "GAMEJSON first" "$L"/json_*.log |
    grow "c. bare nlohmann-json read+parse of its $files files ($bytes bytes), first, us" "-" "-" 0
  awk -v c="$cold" -v p="$first" 'BEGIN { if (p > 0) printf "%.2f\n", c / p }' |
    grow "c. cold load as a multiple of the first bare parse" "<= 1.5x" "<=" 1.5
  awk -v c="$warm" -v p="$again" 'BEGIN { if (p > 0) printf "%.2f\n", c / p }' |
    grow "c. warm reload as a multiple of a later bare parse" "<= 2x" "<=" 2
  values ratio AUTOPLAYTOTAL "$L"/autoplay_*.log |
    grow "d. autopilot levels 1-20, game s per wall s (loads included)" ">= 1000" ">=" 1000
  values ratio_without_loads AUTOPLAYTOTAL "$L"/autoplay_*.log |
    grow "d. the same, loads left out" "-" "-" 0
  startup load | grow "e. exec -> first frame, headless, start-up scene, ms" "-" "-" 0
  startup gameplay | grow "e. exec -> first frame, headless, gameplay level 7, ms" "-" "-" 0
  rssmib "$L"/rss_*.time | grow "f. max RSS, kerbside --headless --autoplay level 7, MiB" "< 100 MB (95.4 MiB)" "<" 95.37
  values maxrss_kib MEM "$L"/autoplay_*.log | awk '{printf "%.1f\n", $1/1024}' |
    grow "f. max RSS, autopilot over levels 1-20 in one process, MiB" "< 100 MB (95.4 MiB)" "<" 95.37
  echo "$soak_start" | grow "g. soak ($SOAK_FRAMES frames): RSS at its first frame, MiB" "-" "-" 0
  if [ "$soak_lap" != "-" ]; then
    echo "$soak_end" | grow "g. soak: RSS at the end, MiB (after the first lap: $soak_lap)" "<= first lap + 1 MiB" "<=" "$(awk -v a="$soak_lap" 'BEGIN {print a + 1}')"
  else
    echo "$soak_end" | grow "g. soak: RSS at the end, MiB (no full lap)" "-" "-" 0
  fi
  echo "$soak_peak" | grow "g. soak: peak RSS, MiB" "< 100 MB (95.4 MiB)" "<" 95.37
  echo
  grep -h '^GAMECHECK' "$L/frames_1.log" | sed 's/^/b. run 1: /'
  grep -h '^soak: \(ran\|scene\|levels\)' "$L/soak.log" | sed 's/^/g. /'
  awk '/^sanity: / || /^FAIL/ { print "a. " $0; more = /^sanity/; next } more && /^ / { print "a. " $0; next } { more = 0 }' "$PEER_REPORT"
} | tee "$L/results.txt"
