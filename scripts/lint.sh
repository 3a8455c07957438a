#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the sources in src/, one file a process, as many
# at once as there are cores. Exits non-zero on any finding.
#   scripts/lint.sh [build-dir]
# build-dir: a build folder whose compile_commands.json to use; the dev preset's build-dev by
# default. A folder without one is configured (with the dev preset) first: nothing in src/ needs a
# generated file, so configuring is enough.
# Pinned to clang-tidy 14 (Debian 12); CLANG_TIDY names another binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-dev}"
cd "$root"
clang_tidy="${CLANG_TIDY:-clang-tidy-14}"
if ! command -v "$clang_tidy" >/dev/null 2>&1; then
  echo "lint: $clang_tidy not found (scripts/install-deps.sh test installs it)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset dev -B "$build" >/dev/null
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp')
work="$(mktemp -d "${TMPDIR:-/tmp}/vidarno-lint.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Each file's report goes to a file of its own, so that parallel reports do not interleave; a
# failing file leaves a mark beside it.
tidy_one() {
  local out
  out="$1/$(printf '%s' "$3" | tr / _)"
  if ! "$2" --quiet -p "$4" "$3" >"$out.log" 2>&1; then touch "$out.failed"; fi
}
export -f tidy_one
printf '%s\0' "${files[@]}" |
  xargs -0 -I{} -P "$(nproc)" bash -c 'tidy_one "$@"' _ "$work" "$clang_tidy" {} "$build"
failed=("$work"/*.failed)
if [ -e "${failed[0]}" ]; then
  for mark in "${failed[@]}"; do
    # Without clang-tidy's count of the warnings it suppressed in system headers.
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "${mark%.failed}.log" || true
  done
  echo "lint: clang-tidy found problems in ${#failed[@]} of ${#files[@]} files (above)" >&2
  exit 1
fi
echo "lint: ${#files[@]} files pass clang-tidy"
