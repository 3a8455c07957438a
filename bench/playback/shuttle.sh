#!/usr/bin/env bash
# Shuttle benchmark: reverse play, fast rates, steps back and jumps on the bench films
# (bench/films/make_films.sh), in this program's MoviePlayer (playback_bench FILM shuttle, which
# reads the number of every picture presented) and in standalone mpv (shuttle_mpv.py, which
# reads mpv's pictures off the screen with bench/screen's frame_sampler), side by side, under
# Xvfb.
#
#   bench/playback/shuttle.sh [BUILD_DIR] [FILM_NAME...]
#       (default build-bench, configured with the benches on; films: h264-1080p-g10s.mp4)
#   BENCH_SECONDS=10  seconds at each rate
#
# Targets: 0 pictures out of order at -1, -2, -8, -32; >= 29 pictures a second at -1 (1080p,
# 10 s spacing); rate within 5 % from -32 to 32; steps back <= 10 ms right after playing, <= 40
# ms repeated, <= 250 ms cold; reverse start <= 150 ms; exact 10 s jump <= 200 ms; peak RSS
# during 30 s of -1 at 1080p <= 350 MB; CPU at 32x <= 2 cores.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-bench}"
shift || true
films=("$@")
[ ${#films[@]} -gt 0 ] || films=(h264-1080p-g10s.mp4)
seconds="${BENCH_SECONDS:-10}"
xvfb_pid=""
work="$(mktemp -d /tmp/vidarno-shuttle-bench.XXXXXX)"
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$build/bench/playback/playback_bench" ] || [ ! -x "$build/bench/screen/frame_sampler" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVIDARNO_BUILD_BENCH=ON -DVIDARNO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target playback_bench frame_sampler -j"$(nproc)" >/dev/null
fi
dir="$(bash "$root/bench/films/make_films.sh")"

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" QT_QPA_PLATFORM=xcb

get() { sed -n "s/^$1=//p" <<<"$2" | tail -1; }
field() { sed -n "s/^rate=$1 .*$2=\([^ ]*\).*/\1/p" <<<"$3" | tail -1; }
for name in "${films[@]}"; do
  film="$dir/$name"
  echo "== $name: this program (playback_bench) =="
  ours=$("$build/bench/playback/playback_bench" "$film" shuttle "$seconds" 2>/dev/null | tee /dev/stderr)
  echo "== $name: standalone mpv (backward mode and --speed, read off the screen) =="
  theirs=$(timeout 900 python3 "$root/bench/playback/shuttle_mpv.py" "$build/bench/screen/frame_sampler" "$film" \
    "$seconds" 2>/dev/null | tee /dev/stderr || true)
  echo
  printf '%-34s %22s %22s\n' "$name" "this program" "standalone mpv"
  for r in -1 -2 -8 -32 4 8 16 32; do
    for k in shown_per_s out_of_order accuracy_pictures accuracy_steady cpu_cores; do
      printf '%-34s %22s %22s\n' "rate $r: $k" "$(field "$r" "$k" "$ours")" "$(field "$r" "$k" "$theirs")"
    done
  done
  while read -r k; do
    [ -n "$k" ] || continue
    printf '%-34s %22s %22s\n' "$k" "$(get "$k" "$ours")" "$(get "$k" "$theirs")"
  done < <(grep -o '^[a-z0-9_.]*_ms\|^[a-z0-9_.]*_mb' <<<"$ours" | sort -u)
done
