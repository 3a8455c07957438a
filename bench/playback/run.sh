#!/usr/bin/env bash
# Playback benchmark: plays a 1080p30 H.264 film for 20 s under Xvfb in this program's
# MoviePlayer (the playback_bench driver) and in standalone mpv, decodes it with ffmpeg as the
# floor, and prints CPU seconds, peak RSS, dropped frames and time to the first frame for each,
# with the ratios to the floor. Then the key latencies of the control and of standalone mpv
# (bench/playback/mpv_latency.py, over mpv's JSON IPC), side by side.
#
#   bench/playback/run.sh [BUILD_DIR]      (default: build-bench, configured with the benches on)
#
# Targets: CPU <= 1.5x the decode floor, first frame <= 300 ms, RSS <= 150 MB, no dropped frames;
# frame steps <= 40 ms, a 10 s jump <= 100 ms, reverse start <= 0.5 s.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${BENCH_SECONDS:-20}"
work="$(mktemp -d /tmp/vidarno-playback-bench.XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$build/bench/playback/playback_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVIDARNO_BUILD_BENCH=ON -DVIDARNO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target playback_bench -j"$(nproc)" >/dev/null
fi
driver="$build/bench/playback/playback_bench"

# The film: 1080p30 H.264, one keyframe a second, no sound; a little longer than the run.
film="$work/film-1080p30.mp4"
echo "making the 1080p30 film ($((seconds + 12)) s)..."
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$((seconds + 12))" \
  -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -g 30 -keyint_min 30 -sc_threshold 0 "$film"

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" QT_QPA_PLATFORM=xcb

# Prints "cpu_s=… peak_rss_mb=…" for the command, followed by what the command printed.
measure() {
  local out="$work/out.txt" tm="$work/time.txt"
  /usr/bin/time -f "cpu_s=%U+%S peak_rss_kb=%M" -o "$tm" "$@" >"$out" 2>&1 || true
  local cpu rss
  cpu=$(sed -n 's/^cpu_s=\([0-9.]*\)+\([0-9.]*\).*/\1 \2/p' "$tm" | awk '{printf "%.2f", $1 + $2}')
  rss=$(sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p' "$tm" | awk '{printf "%.1f", $1 / 1024}')
  echo "cpu_s=$cpu"
  echo "peak_rss_mb=$rss"
  sed -E "s/^\[mpv_probe\] //" "$out" | grep -E "^(first_frame_ms|open_started_ms|opened_ms|dropped_frames|frames_shown|played_s|latency_[a-z_]+_ms)=" || true
}
get() { sed -n "s/^$1=//p" <<<"$2" | tail -1; }

echo "decode floor: ffmpeg -benchmark (first $seconds s)"
floor=$(measure ffmpeg -hide_banner -benchmark -t "$seconds" -threads 0 -i "$film" -f null -)
echo "player: playback_bench ($seconds s)"
ours=$(measure "$driver" "$film" "$seconds")
echo "standalone mpv --vo=x11 ($seconds s)"
theirs=$(measure mpv --no-config --vo=x11 --hwdec=no --ao=null --no-audio --length="$seconds" \
  --script="$root/bench/playback/mpv_probe.lua" --msg-level=all=no,mpv_probe=info "$film")

floor_cpu=$(get cpu_s "$floor")
printf '\n%-22s %8s %8s %10s %8s %14s\n' "" "CPU s" "xfloor" "peak RSS" "dropped" "first frame"
row() {
  local name="$1" data="$2" cpu
  cpu=$(get cpu_s "$data")
  printf '%-22s %8s %8s %9sM %8s %12sms\n' "$name" "$cpu" \
    "$(awk -v a="$cpu" -v b="$floor_cpu" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
    "$(get peak_rss_mb "$data")" "$(get dropped_frames "$data")" "$(get first_frame_ms "$data")"
}
row "ffmpeg decode floor" "$floor"
row "MoviePlayer (ours)" "$ours"
row "standalone mpv x11" "$theirs"
echo "(player: $(get frames_shown "$ours") frames shown in $(get played_s "$ours") s; open from $(get open_started_ms "$ours") to $(get opened_ms "$ours") ms after start)"
echo "targets: CPU <= 1.5x floor, first frame <= 300 ms, RSS <= 150 MB, no dropped frames"

echo
echo "key latency (command to the first new frame shown; 1080p, 1 s keyframes, from 5.5 s):"
ours_lat=$("$driver" "$film" latency 2>/dev/null | grep '^latency_' || true)
theirs_lat=$(timeout 120 python3 "$root/bench/playback/mpv_latency.py" "$film" --vo=x11 2>/dev/null || true)
printf '  %-16s %12s %16s\n' "" "MoviePlayer" "standalone mpv"
for k in step_forward step_back jump_10s reverse_start; do
  printf '  %-16s %10sms %14sms\n' "$k" "$(get "latency_${k}_ms" "$ours_lat")" "$(get "latency_${k}_ms" "$theirs_lat")"
done
echo "  (mpv over JSON IPC: frame-step, frame-back-step, seek 10 relative+exact, play-dir=backward)"
echo "targets: steps <= 40 ms, 10 s jump <= 100 ms, reverse start <= 500 ms"
