#!/usr/bin/env bash
# The desktop game's figures under Xvfb with Mesa's software renderer on two cores: start to
# first frame (the start-up screen, scene index 0), frames a second at 1280x720 in a play scene
# (uncapped, --fps 0), and the processor time a second of play costs as a player runs it (frame
# pacing on) on the main menu and in the play scene. Each is run RUNS times (default 3); the
# best and all runs are printed. The figures never fail anything. BUILD=dir picks the build (default build/), CORES="a,b" the cores
# (default: the two least busy ones), SCENE/LEVEL the play scene (default gameplay, 1).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-3}
SCENE=${SCENE:-gameplay}
LEVEL=${LEVEL:-1}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-8}
exe="$BUILD/kerbside"
[ -x "$exe" ] || { echo "desktop_bench: build first ($exe missing)" >&2; exit 1; }

if [ -z "${CORES:-}" ]; then
  # The two cores with the least work over one second.
  CORES=$(python3 - <<'PY'
import time
def read():
    d = {}
    for l in open('/proc/stat'):
        p = l.split()
        if p[0].startswith('cpu') and p[0] != 'cpu':
            v = list(map(int, p[1:])); d[int(p[0][3:])] = (sum(v), v[3] + v[4])
    return d
a = read(); time.sleep(1); b = read()
busy = sorted((1 - (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]), c) for c in a)
print(','.join(str(c) for _, c in busy[:2]))
PY
)
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
run() {
  LP_NUM_THREADS=2 taskset -c "$CORES" xvfb-run -a -s "-screen 0 1280x720x24" \
    "$exe" --data-dir "$data" --no-ads "$@" 2>/dev/null
}
# Builds without frame pacing have no --fps: they always ran uncapped.
uncapped=()
"$exe" --help | grep -q -- "--fps" && uncapped=(--fps 0)
# Per cent of one core over a second of play: processor time per frame times frames a second.
cpu() {
  local ms f
  ms=$(sed -n 's/^processor time per frame: \([0-9.]*\) ms.*/\1/p' <<<"$1")
  f=$(sed -n 's/^frames per second: \([0-9.]*\).*/\1/p' <<<"$1")
  python3 -c "print(round($ms * $f / 10))"
}
echo "desktop bench: cores $CORES, $RUNS runs each, load average $(cut -d' ' -f1-3 /proc/loadavg)"
first=(); fps=(); mem=(); menucpu=(); levelcpu=()
for i in $(seq "$RUNS"); do
  out=$(run --bench 1)
  first+=("$(sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p' <<<"$out")")
  out=$(run --scene "$SCENE" --level "$LEVEL" --bench "$SECONDS_PER_RUN" "${uncapped[@]}")
  fps+=("$(sed -n 's/^frames per second: \([0-9.]*\).*/\1/p' <<<"$out")")
  mem+=("$(sed -n 's/^peak memory: \([0-9.]*\) MB/\1/p' <<<"$out")")
  [ "$i" = 1 ] && grep -E "^(desktop bench|last frame)" <<<"$out" | sed 's/^/  /'
  menucpu+=("$(cpu "$(run --scene Main --bench "$SECONDS_PER_RUN")")")
  levelcpu+=("$(cpu "$(run --scene "$SCENE" --level "$LEVEL" --bench "$SECONDS_PER_RUN")")")
done
best() { printf '%s\n' "$@" | sort -g | sed -n "$1"; }
printf 'start to first frame (start-up screen): best %s ms  [%s]   target <= 300 ms\n' \
  "$(printf '%s\n' "${first[@]}" | sort -g | head -1)" "${first[*]}"
printf 'frames per second (%s, level %s, 1280x720): best %s  [%s]   target >= 60\n' "$SCENE" \
  "$LEVEL" "$(printf '%s\n' "${fps[@]}" | sort -g | tail -1)" "${fps[*]}"
printf 'processor time a second of play, main menu: least %s %%  [%s]   target <= 35 %% of a core\n' \
  "$(printf '%s\n' "${menucpu[@]}" | sort -g | head -1)" "${menucpu[*]}"
printf 'processor time a second of play (%s, level %s): least %s %%  [%s]   target <= 120 %%\n' \
  "$SCENE" "$LEVEL" "$(printf '%s\n' "${levelcpu[@]}" | sort -g | head -1)" "${levelcpu[*]}"
printf 'peak memory: most %s MB  [%s]   target < 150 MB\n' \
  "$(printf '%s\n' "${mem[@]}" | sort -g | tail -1)" "${mem[*]}"
