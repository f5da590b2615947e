#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs all three at once for SECONDS each
# (default 60). Exits non-zero on any finding: a crash, undefined behaviour, a leak, a broken
# contract or an input slower than 30 s; the input that caused it is in
# build-fuzz/fuzz/findings/<target>/. See docs/fuzzing.md.
#   fuzz/run.sh [SECONDS] [--keep]
# --keep grows the corpus kept in build-fuzz/fuzz/corpus/ across runs; without it each run
# starts from the seeds alone, so that its length does not depend on earlier runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
keep=0
for a in "$@"; do
  case "$a" in
    --keep) keep=1 ;;
    *) seconds="$a" ;;
  esac
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${JOBS:-8}" --target scene_loader_fuzz scenario_fuzz prefab_tree_fuzz >/dev/null

out=build-fuzz/fuzz
pids=()
kinds="scene scenario prefab_tree"
for kind in $kinds; do
  case "$kind" in
    scene) target=$out/scene_loader_fuzz ;;
    *) target=$out/${kind}_fuzz ;;
  esac
  corpus=$out/corpus/$kind
  [ "$keep" = 1 ] || { corpus=$out/run-corpus/$kind; rm -rf "$corpus"; }
  mkdir -p "$corpus" "$out/findings/$kind" "$out/logs"
  "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=fuzz/json.dict -artifact_prefix="$out/findings/$kind/" "$corpus" "$out/seeds/$kind" \
    >"$out/logs/$kind.log" 2>&1 &
  pids+=($!)
done

status=0
i=0
for kind in $kinds; do
  if wait "${pids[$i]}"; then
    echo "fuzz $kind: $(grep -E '^#[0-9]+.*DONE' "$out/logs/$kind.log" | tail -1)"
  else
    echo "fuzz $kind: FINDING (log: $out/logs/$kind.log)" >&2
    grep -E 'ERROR|runtime error|contract broken|Test unit written' "$out/logs/$kind.log" >&2 || true
    status=1
  fi
  i=$((i + 1))
done
exit $status
