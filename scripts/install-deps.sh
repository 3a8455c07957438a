#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Vidarno Player.
# Idempotent: packages already present are left alone. Runs as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libmpv-dev
  libcurl4-openssl-dev
  libpugixml-dev
  libturbojpeg0-dev
  googletest libgtest-dev libgmock-dev
  xvfb xdotool imagemagick x11-utils
  python3
  ffmpeg mpv
  fonts-dejavu-core fonts-liberation
  shared-mime-info desktop-file-utils
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
