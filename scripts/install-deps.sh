#!/usr/bin/env bash
# Installs the Debian packages Vidarno Player needs, by set:
#   scripts/install-deps.sh run    what building and running the program need (scripts/run.sh)
#   scripts/install-deps.sh test   that, and what the tests, the end-to-end runs, the sanitizer
#                                  builds and the fuzz targets need (scripts/test.sh, .ci/run)
# Without an argument it installs the test set, which holds everything.
# Idempotent: packages already present are left alone. Runs as root (or through sudo).
set -euo pipefail

set_name="${1:-test}"

# Building the program, and what it needs at run time.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libmpv-dev libxcb1-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libcurl4-openssl-dev
  libpugixml-dev
  libturbojpeg0-dev
  fonts-dejavu-core fonts-liberation
  shared-mime-info desktop-file-utils
)

# The test suite (GoogleTest, the loopback HTTP peer, the fixtures' tools), the end-to-end runs
# under Xvfb with and without a window manager, xvfb-run (which needs xauth) for the render test
# on X11, the clang runtime for the fuzz targets, the X headers of the benchmarks' screen
# sampler, and CI's checks (layout, clang-tidy, shellcheck).
test_packages=(
  googletest libgtest-dev libgmock-dev
  python3
  ffmpeg mpv
  xvfb xauth xdotool imagemagick x11-utils openbox
  clang libclang-rt-dev
  libx11-dev libxext-dev
  clang-format clang-tidy shellcheck
)

case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages of the $set_name set present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
