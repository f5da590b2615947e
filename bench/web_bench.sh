#!/usr/bin/env bash
# Figures of the browser game (docs/performance.md): code and content sizes, the first frame
# after navigation on a fresh profile, the game's main-thread time a frame on level 1 at
# 1280x720 under SwiftShader (median and p99), and the tab's memory after level 1.
# Builds the site first (./play web --build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup
scripts/build-web >/dev/null
exec node bench/web_bench.js
