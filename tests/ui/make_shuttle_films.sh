#!/usr/bin/env bash
# Makes the films the shuttle is checked on beyond the plain MP4: containers and clocks where the
# shuttle's frame numbers and mpv's positions part easily. Every frame carries its number in the
# strip of tests/fixtures/make_fixtures.sh (read back by bench/films/frame_strip.h); 320x180, 25
# frames a second, 6 s, a keyframe every 2 s and B-frames unless named otherwise.
#
#   bash tests/ui/make_shuttle_films.sh OUT_DIR [NAME...]     (default: every film)
#
#   ts.film         MPEG transport stream (H.264)
#   m2ts.film       the same in 192-byte packets
#   ps.film         MPEG program stream (MPEG-2 video, a keyframe every 12 frames)
#   resized.film    transport stream whose picture goes from 320x180 to 256x144 at frame 75
#   late.film       Matroska whose sound starts 0.48 s before its picture
#   noedit.film     MP4 written without an edit list: its first frame is at 0.08 s
#   frag.film       fragmented MP4
#   preroll.film    MP4 cut at 1.5 s with its stream copied: an edit list starts it there, the
#                   frames from the keyframe before lie at negative times
#   gaps.film       AVI (MPEG-4 part 2) counted at 50 frames a second, holding a frame at every
#                   second count only
#   vfr.film        Matroska at 25 frames a second for 3 s, then at 20 for 6 s: counted at 25,
#                   every fifth frame number of the second part has no frame
set -euo pipefail
out="$1"
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(ts m2ts ps resized late noedit frag preroll gaps vfr)
mkdir -p "$out"
cd "$out"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

# The strip, numbering frames from $1.
strip() {
  local s="drawbox=x=0:y=0:w=iw:h=ih/10:color=black:t=fill,drawbox=x=0:y=0:w=iw/18:h=ih/10:color=white:t=fill"
  for k in $(seq 0 15); do
    s+=",drawbox=x=$((k + 1))*iw/18:y=0:w=iw/18+1:h=ih/10:color=white:t=fill"
    s+=":enable='eq(mod(floor((n+$1)/$((1 << (15 - k)))),2),1)'"
  done
  echo "$s"
}
src=(-f lavfi -i testsrc2=size=320x180:rate=25:duration=6)
x264=(-c:v libx264 -preset veryfast -crf 34 -pix_fmt yuv420p
      -x264-params keyint=50:min-keyint=50:scenecut=0:bframes=3)

for name in "${names[@]}"; do
  case "$name" in
    ts) "${ff[@]}" "${src[@]}" -vf "$(strip 0)" "${x264[@]}" -f mpegts ts.film ;;
    m2ts) "${ff[@]}" "${src[@]}" -vf "$(strip 0)" "${x264[@]}" -f mpegts -mpegts_m2ts_mode 1 m2ts.film ;;
    ps) "${ff[@]}" "${src[@]}" -vf "$(strip 0)" -c:v mpeg2video -q:v 4 -bf 2 -g 12 -f vob ps.film ;;
    resized)
      # Two streams of different sizes, the second's clock going on from the first's, one after
      # the other in the file.
      "${ff[@]}" -f lavfi -i testsrc2=size=320x180:rate=25:duration=3 -vf "$(strip 0)" "${x264[@]}" \
        -f mpegts resized-a.ts
      "${ff[@]}" -f lavfi -i testsrc2=size=256x144:rate=25:duration=3 -vf "$(strip 75)" "${x264[@]}" \
        -output_ts_offset 3 -f mpegts resized-b.ts
      cat resized-a.ts resized-b.ts > resized.film
      rm resized-a.ts resized-b.ts
      ;;
    late)
      "${ff[@]}" -itsoffset 0.48 "${src[@]}" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6.5 \
        -vf "$(strip 0)" "${x264[@]}" -c:a libvorbis -f matroska late.film
      ;;
    noedit) "${ff[@]}" "${src[@]}" -vf "$(strip 0)" "${x264[@]}" -use_editlist 0 -f mp4 noedit.film ;;
    frag)
      "${ff[@]}" "${src[@]}" -vf "$(strip 0)" "${x264[@]}" -movflags frag_keyframe+empty_moov -f mp4 frag.film
      ;;
    preroll)
      "${ff[@]}" "${src[@]}" -vf "$(strip 0)" "${x264[@]}" -f mp4 preroll-whole.mp4
      "${ff[@]}" -ss 1.5 -i preroll-whole.mp4 -c copy -f mp4 preroll.film
      rm preroll-whole.mp4
      ;;
    gaps)
      # Timestamps in fiftieths of a second, one frame every two: the container's rate is 50.
      "${ff[@]}" "${src[@]}" -vf "$(strip 0),settb=1/50,setpts=2*N" -fps_mode passthrough \
        -c:v mpeg4 -q:v 4 -bf 2 -g 50 -time_base 1:50 -f avi gaps.film
      ;;
    vfr)
      "${ff[@]}" -f lavfi -i testsrc2=size=320x180:rate=25:duration=7.8 \
        -vf "$(strip 0),settb=1/1000,setpts='if(lt(N,75),N/25,3+(N-75)/20)/TB'" -fps_mode vfr "${x264[@]}" -f matroska vfr.film
      ;;
    *) echo "no such film: $name" >&2; exit 2 ;;
  esac
done
