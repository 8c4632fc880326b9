#!/usr/bin/env bash
# One command: install what is missing, build, start SoruMika.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "$root/build/sorumika_desktop"
