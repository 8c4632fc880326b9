#!/usr/bin/env bash
# Installs whatever is missing (Debian packages, npm packages) and builds both sides.
# Usage: setup.sh [--sanitizers]
# Safe to run again: it only installs what is not there yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

wanted=$(grep -v '^\s*#' scripts/debian-packages.txt | grep -v '^\s*$')
missing=()
for pkg in $wanted; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# node and npm may come from elsewhere than Debian: only install them when absent
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=($(printf '%s\n' "${missing[@]}" | grep -vx -e nodejs -e npm || true))
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# With --sanitizers (the test command) the native tests' binaries are built a second time, in
# build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer; build's CTest runs them too.
sanitized=""
if [ "${1:-}" = "--sanitizers" ]; then sanitized="$root/build-asan"; fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORUMIKA_SANITIZED_BUILD="$sanitized" >/dev/null
cmake --build build -j"$(nproc)"
if [ -n "$sanitized" ]; then
  # The page is embedded from build's generated sources rather than built again.
  cmake -S . -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORUMIKA_SANITIZE=ON \
        -DSORUMIKA_PAGE_FROM="$root/build" >/dev/null
  cmake --build "$sanitized" -j"$(nproc)" --target sorumika_tests sorumika_testhost
fi
