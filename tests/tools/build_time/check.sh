#!/usr/bin/env bash
# Builds the program's settings in a scratch project, then builds again without configuring:
# each build must carry its own moment (SOURCE_DATE_EPOCH when set, the clock otherwise), and a
# build at an unchanged moment must leave the stamped source alone.
#   check.sh <project source folder>
set -euo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
unset SOURCE_DATE_EPOCH

fail() { echo "FAIL: $*" >&2; exit 1; }
build() { cmake --build "$work" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build failed"; }; }
stamped() { "$work/print_build_time"; }

cmake -S "$root/tests/tools/build_time" -B "$work" "${generator[@]}" -DVIDARNO_ROOT="$root" >/dev/null

SOURCE_DATE_EPOCH=1000000000 build
[ "$(stamped)" = 1000000000 ] || fail "first build carries $(stamped), not 1000000000"

SOURCE_DATE_EPOCH=1700000000 build
[ "$(stamped)" = 1700000000 ] || fail "a rebuild carries $(stamped), not its own moment 1700000000"

source_file="$(find "$work" -name 'vidarno_build_time.cpp' | head -n 1)"
[ -n "$source_file" ] || fail "no stamped source"
before="$(stat -c %.9Y "$source_file")"
sleep 1
SOURCE_DATE_EPOCH=1700000000 build
[ "$(stat -c %.9Y "$source_file")" = "$before" ] || fail "an unchanged moment rewrote the stamped source"

start="$(date +%s)"
build
now="$(date +%s)"
value="$(stamped)"
if ! { [ "$value" -ge "$start" ] && [ "$value" -le "$now" ]; }; then
  fail "without SOURCE_DATE_EPOCH: $value, not within [$start, $now]"
fi
echo "ok"
