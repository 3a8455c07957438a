#!/usr/bin/env bash
# Installs what building and testing need, builds Vidarno Player and runs its whole test suite:
# the unit and integration tests (CTest, offscreen) and the end-to-end runs under Xvfb.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
bash "$root/scripts/install-deps.sh" test
# The tests expect UTF-8 text handling whatever the caller's locale.
export LC_ALL=C.UTF-8
# A build folder that the run command made without the suite gets it now.
bash "$root/scripts/build.sh" "$build" -DVIDARNO_BUILD_TESTS=ON "$@"
# Each test's time limit is set in the test build (tests/CMakeLists.txt, VIDARNO_TEST_TIMEOUT).
# The tests of the build just made, from within its folder: a test preset would take its own
# folder (build-dev) over --test-dir with this CMake, and a run that finds no tests fails.
cd "$root"
(cd "$build" && ctest --output-on-failure --no-tests=error -j"$(nproc)")
if [ -x "$root/tests/e2e/run.sh" ] && [ -x "$build/src/vidarno-player" ]; then
  "$root/tests/e2e/run.sh" "$build/src/vidarno-player"
fi
