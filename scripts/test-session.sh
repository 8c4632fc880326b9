#!/usr/bin/env bash
# Runs inside the private X display and session bus made by test.sh: unlocks a throw-away
# keyring under a temporary HOME, then runs the whole suite through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p -m 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
echo -n test-keyring-password | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
