#!/bin/sh
# Runs KERBSIDE ARG... as on a disk with no room left: no file may grow (the file size limit
# at 0, with SIGXFSZ ignored so that a write fails instead of killing the process). With
# --store DIR first, the store in DIR is made by a plain run beforehand, so the run itself
# opens an existing store and it is the writes that fail. Exits with kerbside's code.
# Usage: no_room.sh KERBSIDE [--store DIR] ARG...
kerbside=$1
shift
if [ "$1" = "--store" ]; then
  rm -rf "$2"
  "$kerbside" --headless --seconds 0 --data-dir "$2" \
    --scene "$(dirname "$0")/../fixtures/app/missing_scene/scenes/first.json" >/dev/null 2>&1 ||
    exit 99
  [ -f "$2/store.sqlite" ] || exit 99
  shift 2
fi
trap '' XFSZ
ulimit -f 0
exec "$kerbside" "$@"
