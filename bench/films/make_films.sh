#!/usr/bin/env bash
# Makes the benchmark film set: films whose every frame carries its own number, both as a
# machine-readable strip and as text for a person looking at a screenshot.
#
#   bench/films/make_films.sh [OUT_DIR] [SECONDS]     (default /tmp/vidarno-bench-films, 45 s)
#
# Films (30 frames a second unless named otherwise, no sound):
#   h264-1080p-g10s.mp4   1920x1080 H.264, a keyframe every 10 s (as in many downloaded films)
#   h264-1080p-g1s.mp4    1920x1080 H.264, a keyframe every second
#   h264-360p-g10s.mp4    640x360 H.264, a keyframe every 10 s
#   h264-360p-g1s.mp4     640x360 H.264, a keyframe every second
#   hevc-1080p-g10s.mp4   1920x1080 HEVC, a keyframe every 10 s
#   h264-720p60-g10s.mp4  1280x720 H.264 at 60 frames a second, a keyframe every 10 s
#   h264-2160p-g10s.mp4   3840x2160 H.264, a keyframe every 10 s
# Films already made with the same length are kept.
#
# The strip: the top tenth of the picture is split into 18 cells of equal width. Cell 0 is always
# white and cell 17 always black (guards that tell a strip from anything else); cells 1 to 16 hold
# the frame number in binary, most significant bit first, white for 1. bench/films/frame_strip.h
# reads it back from a picture at any size.
set -euo pipefail
out="${1:-/tmp/vidarno-bench-films}"
seconds="${2:-45}"
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

strip="drawbox=x=0:y=0:w=iw:h=ih/10:color=black:t=fill,drawbox=x=0:y=0:w=iw/18:h=ih/10:color=white:t=fill"
for k in $(seq 0 15); do
  strip+=",drawbox=x=$((k + 1))*iw/18:y=0:w=iw/18+1:h=ih/10:color=white:t=fill"
  strip+=":enable='eq(mod(floor(n/$((1 << (15 - k)))),2),1)'"
done
label="drawtext=fontfile=$font:text='%{frame_num}':start_number=0:x=(w-tw)/2:y=h*0.45:fontsize=h/8"
label+=":fontcolor=white:box=1:boxcolor=black@0.6"

make() {
  local name="$1" size="$2" codec="$3" gop="$4" rate="${5:-30}"
  local file="$out/$name"
  local stamp="$file.seconds"
  if [ -f "$file" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$seconds" ]; then return; fi
  echo "making $name ($size at $rate fps, $codec, keyframe every $gop frames, $seconds s)..." >&2
  local enc=()
  case "$codec" in
    h264) enc=(-c:v libx264 -preset veryfast -crf 23 -x264-params "keyint=$gop:min-keyint=$gop:scenecut=0") ;;
    hevc) enc=(-c:v libx265 -preset ultrafast -crf 26 -tag:v hvc1
               -x265-params "keyint=$gop:min-keyint=$gop:scenecut=0:log-level=error") ;;
  esac
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" \
    -vf "$strip,$label" -pix_fmt yuv420p "${enc[@]}" -an "$file"
  echo "$seconds" >"$stamp"
}

make h264-1080p-g10s.mp4 1920x1080 h264 300
make h264-1080p-g1s.mp4 1920x1080 h264 30
make h264-360p-g10s.mp4 640x360 h264 300
make h264-360p-g1s.mp4 640x360 h264 30
make hevc-1080p-g10s.mp4 1920x1080 hevc 300
make h264-720p60-g10s.mp4 1280x720 h264 600 60
make h264-2160p-g10s.mp4 3840x2160 h264 300
echo "$out"
