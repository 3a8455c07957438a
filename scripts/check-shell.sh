#!/usr/bin/env bash
# Runs shellcheck over every shell script in the repository: the *.sh files and .ci/run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t scripts < <(git ls-files -- '*.sh' .ci/run)
shellcheck --external-sources "${scripts[@]}"
echo "check-shell: ${#scripts[@]} scripts pass shellcheck"
