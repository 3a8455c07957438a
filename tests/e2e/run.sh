#!/usr/bin/env bash
# End-to-end runs of the real program under Xvfb.  run.sh PROGRAM [--shots DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/e2e.py" "$@"
