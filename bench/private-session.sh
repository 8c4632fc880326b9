#!/usr/bin/env bash
# Runs a command from the repository folder on a private X display and session bus with a
# throw-away unlocked keyring, the way the tests run. Build first (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p -m 700 "$scratch/run"
export SORUMIKA_BUILD="${SORUMIKA_BUILD:-$root/build}"
env HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" \
  xvfb-run -a -s "-screen 0 1400x1000x24 -noreset" dbus-run-session -- bash -c '
    echo -n bench | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
    cd "$0" && exec "$@"' "$root" "$@"
