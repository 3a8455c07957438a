#!/usr/bin/env bash
# Configures and builds Vidarno Player into a build folder, with the dev preset
# (CMakePresets.json: Ninja, RelWithDebInfo).
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cd "$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" "$@"
else
  cmake --preset dev -B "$build" "$@" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
