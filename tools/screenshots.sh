#!/usr/bin/env bash
# Makes the screenshots under docs/screenshots/ with scripted window runs under Xvfb.
# Each run starts from an empty store in its own directory.
set -euo pipefail
cd "$(dirname "$0")/.."
K=build/kerbside
OUT=docs/screenshots
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"
shot() {  # name, then kerbside's arguments
  local name=$1
  shift
  xvfb-run -a -s "-screen 0 1280x720x24" "$K" --data-dir "$TMP/$name" "$@" \
    --screenshot "$OUT/$name.png" >/dev/null
}
shot startup --seconds 4 &
shot main-menu --scene Main --seconds 4 &
shot garage --scene Main --click 3.5:Canvas/Play/Home/Start --seconds 4.5 &
shot menu --scene Main --click 3.5:Canvas/Play/Home/Start --click 3.8:Canvas/Play/Garage/Select \
  --click 4.1:Canvas/Play/Modes/Day --seconds 4.6 &
shot offroad --scene gameplay --level 1 --seconds 6 &
shot city --scene gameplay1 --level 13 --seconds 8 &
shot stop --autoplay --scene gameplay --level 1 --seconds 33 &
shot complete --autoplay --scene gameplay --level 1 --seconds 74 &
wait
# Driving: the route painted ahead with the arrow, the cab (C swaps the camera), the stop's
# light column from far off, the bus from its opening shot and from behind, evening runs.
shot route --autoplay --scene gameplay --level 1 --seconds 12 &
shot cab --autoplay --scene gameplay --level 1 --key 9:C --seconds 12 &
shot stop-far --scene gameplay --level 1 --seconds 4.5 &
shot bus-side --scene gameplay --level 1 --seconds 1.5 &
wait
shot bus-behind --scene gameplay1 --level 3 --seconds 5 &
shot evening --autoplay --scene gameplay1 --level 1 --seconds 12 &
shot city-evening --autoplay --scene gameplay1 --level 13 --seconds 14 &
shot cab-evening --autoplay --scene gameplay1 --level 13 --key 9:C --seconds 12 &
wait
