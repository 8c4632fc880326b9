#!/usr/bin/env bash
# The local analysis benchmark: builds its step timer, then runs bench/local.mjs.
#   bench/local.sh [rounds=7]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${SORUMIKA_BUILD:-$root/build}"
cmake --build "$build" --target bench_local_phases sorumika_testhost -j4 >/dev/null
cd "$root"
SORUMIKA_BUILD="$build" exec node bench/local.mjs "$@"
