#!/usr/bin/env bash
# The peer workload on our engine, measured with the peer's protocol; prints each figure beside
# the peer engine's (RESULTS.md of the peer benchmark) as a ratio, with the targets.
#   bench/run.sh                  RUNS=9 processes per measurement, Release build in build-release/
#   BREAKDOWN=0 bench/run.sh      skip the runs with parts of the workload removed
#   RUNS=N FRAMES=N BUILD=dir     other knobs
#   PEER_RESULTS=file             the peer's figures from that results.txt of the peer benchmark
#                                 (a fresh run; bench/all.sh passes it), else its RESULTS.md's
#   QUIET=1                       write the report to $BUILD/bench/logs/results.txt only
# Writes only under $BUILD. Figures never fail the script; only a broken build or run does.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
RUNS="${RUNS:-9}"
FRAMES="${FRAMES:-600}"
BREAKDOWN="${BREAKDOWN:-1}"
QUIET="${QUIET:-0}"
PEER_RESULTS="${PEER_RESULTS:-}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"${JOBS:-8}" --target kerbside_bench kerbside_bench_level >/dev/null
B="$BUILD/bench/kerbside_bench"
GEN="$BUILD/bench/kerbside_bench_level"
L="$BUILD/bench/logs"
rm -rf "$L"
mkdir -p "$L"

PHYSICS=$("$B" --has-physics)
if [ "$PHYSICS" = yes ]; then
  LEVEL="$BUILD/bench/level_physics.json"
  EXTRA=(--physics)
else
  LEVEL="$BUILD/bench/level.json"
  EXTRA=()
fi
TIME=()
[ -x /usr/bin/time ] && TIME=(/usr/bin/time -v -o)

# timed RUN-NAME ARGS...: one process, its max RSS from time(1) when there is one
timed() {
  local name=$1
  shift
  if [ "${#TIME[@]}" -gt 0 ]; then
    "${TIME[@]}" "$L/$name.time" "$B" --level "$LEVEL" "$@" >"$L/$name.log" 2>&1
  else
    "$B" --level "$LEVEL" "$@" >"$L/$name.log" 2>&1
  fi
}

DROPS=()
if [ "$BREAKDOWN" = 1 ]; then
  DROPS=(spin blink spin+blink)
  "$GEN" "$L/level_spin.json" --no-spinners "${EXTRA[@]}"
  "$GEN" "$L/level_blink.json" --no-blinkers "${EXTRA[@]}"
  "$GEN" "$L/level_spin+blink.json" --no-spinners --no-blinkers "${EXTRA[@]}"
fi

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
"$B" --level "$LEVEL" --mode frames >/dev/null  # one discarded run (page cache, CPU)
# configurations are interleaved so that machine noise hits all of them alike
for i in $(seq 1 "$RUNS"); do
  timed "frames_$i" --mode frames --frames "$FRAMES" --check
  for d in "${DROPS[@]}"; do
    "$B" --level "$L/level_$d.json" --mode frames --frames "$FRAMES" >"$L/drop_${d}_$i.log" 2>&1
  done
  timed "load_$i" --mode load
  timed "json_$i" --mode json
  for m in start_empty start_level; do
    # the shell writes the clock, then exec()s time(1) (when there is one), which runs the bench
    run=("$B" --level "$LEVEL" --mode "$m")
    [ "${#TIME[@]}" -gt 0 ] && run=("${TIME[@]}" "$L/${m}_$i.time" "${run[@]}")
    bash -c 'date +%s%N >"$1"; shift; exec "$@"' _ "$L/${m}_$i.t0" "${run[@]}" >"$L/${m}_$i.log" 2>&1
  done
done

# ---------------------------------------------------------------- report
# values KEY LINE-PREFIX FILES... : the KEY=value fields of the matching lines
values() { local key=$1 pre=$2; shift 2; { grep -h "^$pre" "$@" 2>/dev/null || true; } | tr ' ' '\n' | sed -n "s/^$key=//p"; }
# stats: "min median max n" of the numbers on stdin
stats() { sort -g | awk '{a[NR]=$1} END {if (NR==0) {print "- - - 0"; exit}
  m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2
  print a[1], m, a[NR], NR}'; }
maxrss() { # MiB of each run: time(1)'s figure, else the process's own getrusage
  local f
  for f in "$@"; do
    if [ -f "${f%.log}.time" ]; then sed -n 's/.*Maximum resident set size (kbytes): //p' "${f%.log}.time"
    else sed -n 's/^MEM maxrss_kib=//p' "$f"; fi
  done | awk '{printf "%.1f\n", $1/1024}'
}
startup() { # ms from exec to the end of the first frame
  local m=$1 i t0 first
  for i in $(seq 1 "$RUNS"); do
    t0=$(cat "$L/${m}_$i.t0")
    first=$(sed -n 's/^FIRST_FRAME_US //p' "$L/${m}_$i.log")
    [ -n "$first" ] && awk -v a="$t0" -v b="$first" 'BEGIN {printf "%.2f\n", (b - a / 1000) / 1000}'
  done
}
partcost() { # full minus dropped, run by run
  local d=$1 i a b
  for i in $(seq 1 "$RUNS"); do
    a=$(values us_per_frame FRAMES "$L/frames_$i.log")
    b=$(values us_per_frame FRAMES "$L/drop_${d}_$i.log")
    [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f\n", a - b}'
  done
}
wall() { for f in "$@"; do sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$f"; done |
  awk -F: '{printf "%.0f\n", ($1 * 60 + $2) * 1000}'; }

# peer LABEL-PREFIX DEFAULT: the peer's median of that row of $PEER_RESULTS, else DEFAULT (its
# RESULTS.md figure)
peer() {
  local v=""
  if [ -n "$PEER_RESULTS" ] && [ -f "$PEER_RESULTS" ]; then
    v=$(awk -F'|' -v l="$1" 'index($2, " " l) == 1 { gsub(/ /, "", $4); print $4; exit }' "$PEER_RESULTS")
  fi
  case "$v" in "" | n/a) echo "$2" ;; *) echo "$v" ;; esac
}

# row LABEL PEER TARGET: our median (min-max) beside the peer's median, ratio and verdict
row() {
  local label=$1 peer=$2 target=$3
  read -r mn md mx n < <(stats)
  awk -v l="$label" -v mn="$mn" -v md="$md" -v mx="$mx" -v n="$n" -v p="$peer" -v t="$target" 'BEGIN {
    if (n == 0) { printf "| %s | - | %s | - | %s | no data |\n", l, p, t; exit }
    r = (p + 0 > 0) ? sprintf("%.3fx", md / p) : "-"
    v = "-"
    if (t != "-") v = (md / p <= t + 0) ? "met" : "MISSED"
    printf "| %s | %s (%s-%s) | %s | %s | %s | %s |\n", l, md, mn, mx, p, r, (t == "-" ? "-" : "<= " t "x"), v }'
}

F=("$L"/frames_*.log)
SCENE_LINE=$(grep -h '^SCENE' "$L/load_1.log" | head -1)
{
  echo "Kerbside engine on the peer workload: $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), Release, headless, no renderer"
  echo "machine: nproc=$(nproc), cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(uname -sr)"
  echo "runs=$RUNS separate processes per row; $FRAMES timed frames after 60 warm-up frames; fixed step 1/60 s"
  echo "load average before: $LOAD_BEFORE, after: $(cut -d' ' -f1-3 /proc/loadavg) (a busy machine spreads the figures)"
  echo "level: $LEVEL (${SCENE_LINE#SCENE })"
  echo "no renderer on either side; the peer still hands every transform and visibility change to its"
  echo "  visual server, our headless world keeps them on the objects (there is no render-side copy)"
  if [ "$PHYSICS" != yes ]; then
    echo "LEFT OUT: the physics part (100 trigger areas, 20 shuttles making 200 contacts a second,"
    echo "  ground, vehicle): the engine has no physics back end yet. Frame rows compare with the peer's"
    echo "  run without its physics nodes (same workload); other rows' peer figures include them."
  fi
  echo
  echo "| metric | ours: median (min-max) | peer median | ratio | target | verdict |"
  echo "| --- | --- | --- | --- | --- | --- |"
  if [ "$PHYSICS" = yes ]; then
    values us_per_frame FRAMES "${F[@]}" | row "1. frame cost, us (mean over $FRAMES frames)" "$(peer '1. frame cost' 570.2)" 0.15
  else
    values us_per_frame FRAMES "${F[@]}" | row "1. frame cost, us (mean over $FRAMES); peer without physics" 431.5 0.15
    values us_per_frame FRAMES "${F[@]}" | row "1. frame cost, us; peer full workload (incl. physics)" "$(peer '1. frame cost' 570.2)" -
  fi
  values p50_us FRAMES "${F[@]}" | row "1. frame p50 within a run, us (peer incl. physics)" "$(peer '1. frame p50' 551)" -
  values p99_us FRAMES "${F[@]}" | row "1. frame p99 within a run, us (peer incl. physics)" "$(peer '1. frame p99' 899)" -
  values max_us FRAMES "${F[@]}" | row "1. worst frame within a run, us (peer incl. physics)" "$(peer '1. worst frame' 2188)" -
  values timer_fires CHECK "${F[@]}" | row "1. timer fires in the $FRAMES frames (count; other random draws)" "$(peer '1. timer fires' 5648)" -
  if [ "$PHYSICS" = yes ]; then
    values signals_per_s CHECK "${F[@]}" | row "1. trigger enters+leaves per game second" "$(peer '1. Area body' 200)" -
  else
    echo "| 1. trigger enters+leaves per game second | left out (no physics) | 200 | - | - | - |"
  fi
  values total_us "LOAD cold" "$L"/load_*.log | row "2. cold load: read, parse, build, 1000 first waits, us" "$(peer '2. cold load' 82682)" 0.1
  values total_us "LOAD warm" "$L"/load_*.log | row "2. warm reload (5 per process), us" "$(peer '2. same, warm' 88008)" 0.05
  values parse_us "JSON first" "$L"/json_*.log | row "2. bare nlohmann-json parse of our file, first, us (peer: its JSON.parse)" "$(peer '2. JSON.parse of level.json, first' 30877)" -
  values parse_us "JSON again" "$L"/json_*.log | row "2. same parse, 4 more per process, us" "$(peer '2. JSON.parse of level.json, 4 more' 20157)" -
  cold=$(values total_us "LOAD cold" "$L"/load_*.log | stats | cut -d' ' -f2)
  parse=$(values parse_us "JSON first" "$L"/json_*.log | stats | cut -d' ' -f2)
  pc=$(peer '2. cold load' 82682)
  pp=$(peer '2. JSON.parse of level.json, first' 30877)
  awk -v c="$cold" -v p="$parse" -v pc="$pc" -v pp="$pp" 'BEGIN { if (p > 0) printf "| 2. cold load as a multiple of that first parse | %.2f | %.2f | %.3fx | - | - |\n", c / p, pc / pp, (c / p) / (pc / pp) }'
  startup start_empty | row "3. exec -> first frame, empty world, ms" "$(peer '3. exec -> first _process, empty' 79)" 0.1
  startup start_level | row "3. exec -> first frame, level loaded first, ms" "$(peer '3. exec -> first _process, level' 179)" 0.1
  if [ "${#TIME[@]}" -gt 0 ]; then
    wall "$L"/start_level_*.time | row "3. exec -> exit of that run, ms (time(1): 10 ms steps)" "$(peer '3. exec -> exit' 230)" -
  fi
  maxrss "${F[@]}" | row "4. max RSS of a whole frames run, MiB" "$(peer '4. max RSS of a whole' 66.5)" 0.25
  maxrss "$L"/start_empty_*.log | row "4. max RSS, empty world (baseline), MiB" "$(peer '4. max RSS, empty' 53.4)" 0.25
  if [ "$BREAKDOWN" = 1 ]; then
    echo
    echo "what each part costs: full frame minus the frame without it, per pair of interleaved runs (us/frame);"
    echo "the peer's figures are its own differences (RESULTS.md, with its physics in both runs):"
    echo
    echo "| part | ours: median (min-max) | peer median | ratio | target | verdict |"
    echo "| --- | --- | --- | --- | --- | --- |"
    partcost spin | row "the 500 per-frame behaviours" 296 -
    partcost blink | row "the 1000 timed sequences" 139 -
    values us_per_frame FRAMES "$L"/drop_spin+blink_*.log | row "what remains: a static tree, us/frame (peer: 4,221 nodes)" 4.3 -
  fi
  echo
  echo "checks of run 1:"
  grep -h '^CHECK' "$L/frames_1.log" | sed 's/^/  /'
  bad=0
  for f in "${F[@]}"; do
    if grep -q '^FAIL' "$f" || ! grep -q '^FRAMES' "$f"; then
      echo "FAIL: counters in $f:"; grep '^FAIL' "$f" | sed 's/^/  /'; bad=1
    fi
  done
  if [ "$bad" = 0 ]; then
    echo "sanity: in all $RUNS frames runs: 500 x $FRAMES updates, 1000 waits in flight at the end,"
    echo "        timer fires within 5 % of expected, every fire flipped its mesh, spinners at the expected angle"
  fi
} >"$L/results.txt"
[ "$QUIET" = 1 ] || cat "$L/results.txt"
