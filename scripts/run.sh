#!/usr/bin/env bash
# Installs what building and running need, builds Vidarno Player and starts it.
#   scripts/run.sh              opens the sample film
#   scripts/run.sh FILE...      opens the given films
#   scripts/run.sh --no-file    starts without a film (shows the Open dialog)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" run
# Running needs no test tools: a new build folder leaves the test suite out. One that the test
# command made keeps it.
options=()
if [ ! -f "$root/build/CMakeCache.txt" ]; then options=(-DVIDARNO_BUILD_TESTS=OFF); fi
bash "$root/scripts/build.sh" "$root/build" "${options[@]}" >/dev/null
if [ "${1:-}" = "--no-file" ]; then
  exec "$root/build/src/vidarno-player"
elif [ $# -eq 0 ]; then
  exec "$root/build/src/vidarno-player" "$root/data/sample.film"
else
  exec "$root/build/src/vidarno-player" "$@"
fi
