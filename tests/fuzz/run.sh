#!/usr/bin/env bash
# Runs every fuzz target for a while on a copy of its seed corpus.
#   tests/fuzz/run.sh [seconds] [build-dir]
# seconds: per target, 30 by default. build-dir: the clang fuzz build, build-fuzz by default;
# it is configured (with the fuzz preset) and built when needed. FUZZ_SEED=N makes the run
# repeat exactly: the same seed on the same build mutates the same inputs in the same order.
# Exits non-zero when a target finds anything; the crashing inputs are left in the printed work
# folder. The committed corpus is never changed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-30}"
build="${2:-$root/build-fuzz}"
targets=(fuzz_movie_element fuzz_catalogue fuzz_poster)
seed=()
if [ -n "${FUZZ_SEED:-}" ]; then seed=("-seed=$FUZZ_SEED"); fi

if [ ! -f "$build/build.ninja" ]; then
  (cd "$root" && cmake --preset fuzz -B "$build")
fi
cmake --build "$build" --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vidarno-fuzz.XXXXXX")"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen

failed=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  corpus="$work/$name/corpus"
  artifacts="$work/$name/artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp -R "$here/corpus/$name/." "$corpus/"
  dict=()
  if [ "$name" != poster ]; then dict=("-dict=$here/xml.dict"); fi
  echo "== $target for ${seconds}s"
  if ! "$build/tests/fuzz/$target" "$corpus" "${dict[@]}" "${seed[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 >"$work/$name/log" 2>&1; then
    failed=1
    echo "!! $target found a fault; its log and inputs are in $work/$name"
    tail -n 40 "$work/$name/log"
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name/log" || true
    grep -E '(INITED|DONE) +cov:' "$work/$name/log" | tail -n 1 || true
  fi
done

if [ "$failed" -eq 0 ]; then
  rm -rf "$work"
  echo "== fuzzing found nothing"
fi
exit "$failed"
