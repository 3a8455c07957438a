#!/usr/bin/env bash
# Makes a corpus of damaged and unusual films for the robustness tests, into OUTDIR:
#
#   bash tests/robustness/make_bad_films.sh OUTDIR
#
# The tests run it at test time into a temporary folder, so no damaged bytes are committed. It
# starts from the committed plain film (tests/fixtures/film-640x360.film) and needs ffmpeg,
# python3 and mkfifo. Every name it writes is listed on stdout, one a line.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
good="$here/../fixtures/film-640x360.film"
mkdir -p "$1"
cd "$1"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)

made() { printf '%s\n' "$@"; }

# The byte-level damage is done by one python run, since its start-up is the slow part: noise,
# cuts, a mangled codec tag, headers claiming absurd sizes and a huge duration. The plain film's
# index sits at the front (faststart), so all but the first cut keep an index that points past
# the end of the file.
python3 - "$good" <<'PYTHON'
import random, struct, sys

good = open(sys.argv[1], "rb").read()

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

# Nothing at all, and noise (the same noise on every run).
write("empty.film", b"")
rng = random.Random(20081008)
write("random.film", bytes(rng.getrandbits(8) for _ in range(65536)))

write("truncated-1k.film", good[:1024])
for pct in (10, 50, 90):
    write("truncated-%dpct.film" % pct, good[: len(good) * pct // 100])

def sample_entry(data):
    # The video sample entry inside stsd; the brand list in ftyp names "avc1" too.
    return data.index(b"avc1", data.index(b"stsd"))

# Noise over the second quarter of the film's bytes: its pictures there fail to decode.
data = bytearray(good)
quarter = len(data) // 4
data[quarter:2 * quarter] = bytes(rng.getrandbits(8) for _ in range(quarter))
write("corrupted-middle.film", data)

# A codec tag no decoder knows.
data = bytearray(good)
at = sample_entry(data)
data[at:at + 4] = b"zzzz"
write("mangled-codec.film", data)

# Track header and sample entry both claim the size; the coded picture stays 640x360.
def claim(w, h, name):
    data = bytearray(good)
    tkhd = data.index(b"tkhd")
    version = data[tkhd + 4]
    # After the type: version and flags 4, times and ids 20 (32 in version 1), reserved 8,
    # layer, group, volume and reserved 8, matrix 36; then width and height in 16.16 fixed point.
    at = tkhd + 4 + 4 + (32 if version == 1 else 20) + 8 + 8 + 36
    struct.pack_into(">II", data, at, w << 16, h << 16)
    # Visual sample entry: reserved 6, data reference 2, pre-defined and reserved 16; then
    # width and height.
    struct.pack_into(">HH", data, sample_entry(data) + 4 + 6 + 2 + 16, w, h)
    write(name, data)

claim(16384, 16384, "claims-16384x16384.film")
claim(1, 10000, "claims-1x10000.film")

# Movie and media headers claiming the longest time their fields can hold.
data = bytearray(good)
for box in (b"mvhd", b"mdhd"):
    at = data.index(box)
    if data[at + 4] == 1:  # 64-bit times and duration
        struct.pack_into(">Q", data, at + 4 + 4 + 8 + 8 + 4, 0xFFFFFFFFFFFFFFFF)
    else:  # version and flags, created, modified, time scale; then the duration
        struct.pack_into(">I", data, at + 4 + 4 + 4 + 4 + 4, 0xFFFFFFFF)
write("huge-duration.film", data)
PYTHON
made empty.film random.film truncated-1k.film truncated-10pct.film truncated-50pct.film \
  truncated-90pct.film corrupted-middle.film mangled-codec.film claims-16384x16384.film claims-1x10000.film \
  huge-duration.film

# A film without an index of its keyframes: Matroska written to a pipe has no cues.
"${ff[@]}" -i "$good" -an -c:v copy -f matroska - > no-index.film
made no-index.film

# Containers without a picture: subtitles only, and sound only.
printf '1\n00:00:00,000 --> 00:00:01,000\nNo picture here.\n' > subs.srt
"${ff[@]}" -i subs.srt -c:s srt -f matroska subtitles-only.film
rm -f subs.srt
"${ff[@]}" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a aac -b:a 32k \
  -f mp4 sound-only.film
made subtitles-only.film sound-only.film

# Real pictures of absurd sizes, and a film of a single frame.
"${ff[@]}" -f lavfi -i testsrc2=size=2x2:rate=25:duration=1 "${h264[@]}" -f mp4 tiny-2x2.film
"${ff[@]}" -f lavfi -i testsrc2=size=4x2000:rate=25:duration=1 "${h264[@]}" -f mp4 thin-4x2000.film
"${ff[@]}" -i "$good" -frames:v 1 -c:v copy -f mp4 one-frame.film
made tiny-2x2.film thin-4x2000.film one-frame.film

# Names and kinds: the suffix in capitals, a second suffix after it, a folder whose name ends in
# the suffix (with a film inside that must not be played in its stead), and a named pipe that
# no writer ever opens.
cp "$good" CAPITALS.FILM
cp "$good" clip.film.mov
mkdir -p folder.film
cp "$good" folder.film/inside.film
rm -f pipe.film
mkfifo pipe.film
made CAPITALS.FILM clip.film.mov folder.film pipe.film
