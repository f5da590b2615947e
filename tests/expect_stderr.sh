#!/bin/sh
# Runs a command; passes when it exits with CODE and its stderr is exactly one line per
# PATTERN (extended regular expressions), in order. For messages the executable must say once.
# Usage: expect_stderr.sh CODE PATTERN... -- COMMAND [ARG...]
code=$1
shift
n=0
while [ "$1" != "--" ]; do
  n=$((n + 1))
  eval "pattern_$n=\$1"
  shift
done
shift
cmd="$*"
err=$("$@" 2>&1 >/dev/null)
rc=$?
fail() {
  echo "FAIL: $1"
  echo "--- stderr of: $cmd"
  printf '%s\n' "$err"
  exit 1
}
[ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
lines=$(printf '%s' "$err" | grep -c '')
[ "$lines" -eq "$n" ] || fail "$lines lines on stderr, expected $n"
i=0
printf '%s\n' "$err" | while IFS= read -r line; do
  i=$((i + 1))
  eval "p=\$pattern_$i"
  printf '%s\n' "$line" | grep -Eq -- "$p" || { echo "FAIL: line $i does not match: $p"; exit 1; }
done || fail "a line does not match"
printf '%s\n' "$err"
echo "ok: exit code $rc and the expected $n line(s)"
