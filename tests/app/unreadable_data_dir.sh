#!/bin/sh
# Runs KERBSIDE headless with a data directory it may not read or write (mode 000, or mode
# 500 holding a store), as an unprivileged user when the tests run as root, since root
# ignores file modes. Exits with kerbside's code; kerbside's stderr passes through.
# Usage: unreadable_data_dir.sh KERBSIDE 000|500
kerbside=$1
mode=$2
base=$(mktemp -d /tmp/kerbside-datadir-XXXXXX)
trap 'chmod -R u+rwx "$base"; rm -rf "$base"' EXIT
mkdir "$base/data"
"$kerbside" --headless --scene "$(dirname "$0")/../fixtures/app/missing_scene/scenes/first.json" \
  --seconds 0.1 --data-dir "$base/data" >/dev/null 2>&1 || exit 99
chmod 755 "$base"
as=""
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$base/data"
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
chmod "$mode" "$base/data"
$as "$kerbside" --headless --scene "$(dirname "$0")/../fixtures/app/missing_scene/scenes/first.json" \
  --seconds 0.1 --data-dir "$base/data"
