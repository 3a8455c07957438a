#!/usr/bin/env bash
# Installs what is needed, builds Vidarno Player and runs its whole test suite:
# the unit and integration tests (CTest, offscreen) and the end-to-end runs under Xvfb.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
bash "$root/scripts/install-deps.sh"
# The tests expect UTF-8 text handling whatever the caller's locale.
export LC_ALL=C.UTF-8
bash "$root/scripts/build.sh" "$build" "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
if [ -x "$root/tests/e2e/run.sh" ] && [ -x "$build/src/vidarno-player" ]; then
  "$root/tests/e2e/run.sh" "$build/src/vidarno-player"
fi
