#!/usr/bin/env bash
# Installs what is needed, builds Vidarno Player and starts it.
#   scripts/run.sh              opens the sample film
#   scripts/run.sh FILE...      opens the given films
#   scripts/run.sh --no-file    starts without a film (shows the Open dialog)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
if [ "${1:-}" = "--no-file" ]; then
  exec "$root/build/src/vidarno-player"
elif [ $# -eq 0 ]; then
  exec "$root/build/src/vidarno-player" "$root/data/sample.film"
else
  exec "$root/build/src/vidarno-player" "$@"
fi
