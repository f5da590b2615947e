#!/usr/bin/env bash
# Speaks the guidance cues into content/sounds/voice/*.wav (16-bit mono, 22050 Hz), with
# espeak-ng for the voice and sox to trim, level and fade each clip. Run from anywhere:
#   tools/voice_clips.sh [OUTDIR]
# The clips are committed; run this again after changing a line or the voice below.
set -euo pipefail

out=${1:-"$(cd "$(dirname "$0")/.." && pwd)/content/sounds/voice"}
voice="en-gb+f3"   # a clear, calm announcer
speed=150          # words a minute
pitch=45

declare -A lines=(
  [next_stop]="Next stop in 300 metres"
  [turn_left]="Turn left ahead"
  [turn_right]="Turn right ahead"
  [stop_here]="Stop here"
  [missed_stop]="You missed the stop"
)

for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "voice_clips: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for name in "${!lines[@]}"; do
  espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$tmp/$name.wav" "${lines[$name]}"
  # No dither, so the same voice makes the same bytes; silence trimmed from both ends.
  sox -D "$tmp/$name.wav" -r 22050 -c 1 -b 16 "$out/$name.wav" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    gain -n -3 pad 0.02 0.05
  echo "$out/$name.wav: ${lines[$name]}"
done
