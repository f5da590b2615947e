#!/bin/sh
# Runs KERBSIDE headless with a data directory it may not read or write (mode 000, or mode
# 500 holding a store), as an unprivileged user when the tests run as root, since root
# ignores file modes. Exits with kerbside's code; kerbside's stderr passes through.
# The checkout may lie where that user cannot go (root's home is 0700, as is a mktemp -d
# folder): what the run needs, the executable and a small content directory with its one
# scene, is copied to a directory of its own under /tmp first, and that copy is what runs.
# Usage: unreadable_data_dir.sh KERBSIDE 000|500
kerbside=$1
mode=$2
base=$(mktemp -d /tmp/kerbside-datadir-XXXXXX) || exit 99
trap 'chmod -R u+rwx "$base"; rm -rf "$base"' EXIT
mkdir -p "$base/data" "$base/content/scenes" || exit 99
cp "$kerbside" "$base/kerbside" || exit 99
cp "$(dirname "$0")/../fixtures/app/missing_scene/scenes/first.json" "$base/content/scenes/" ||
  exit 99
echo '{"scenes": ["first"]}' >"$base/content/scenes/scenes.json"
chmod -R a+rX "$base"
run() {
  KERBSIDE_CONTENT="$base/content" $as "$base/kerbside" --headless --scene first --seconds 0.1 \
    --data-dir "$base/data"
}
as=""
run >/dev/null 2>&1 || exit 99
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$base/data"
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
chmod "$mode" "$base/data"
run
