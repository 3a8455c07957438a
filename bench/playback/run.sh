#!/usr/bin/env bash
# Playback benchmark, read off the screen: builds what it needs, makes the bench films and runs
# bench/playback/screen_run.py (the figures and how they are taken are described there and in
# bench/README.md).
#
#   bench/playback/run.sh [BUILD_DIR] [screen_run.py options, e.g. --before OTHER_BUILD]
#
# BUILD_DIR defaults to build-bench, configured with the benches on. BENCH_SECONDS (default 20)
# is how long each player plays.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-bench}"
shift || true
if [ ! -x "$build/bench/playback/playback_bench" ] || [ ! -x "$build/bench/screen/frame_sampler" ] ||
   [ ! -x "$build/src/vidarno-player" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVIDARNO_BUILD_BENCH=ON -DVIDARNO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target playback_bench frame_sampler vidarno-player -j"$(nproc)" >/dev/null
fi
films="${BENCH_FILMS:-/tmp/vidarno-bench-films}"
bash "$root/bench/films/make_films.sh" "$films" >/dev/null
exec python3 "$root/bench/playback/screen_run.py" --after "$build" --films "$films" \
  --seconds "${BENCH_SECONDS:-20}" "$@"
