#!/usr/bin/env bash
# One command: install what is missing, build, and run every test (native, page, browser, end-to-end;
# the native tests and the test host's suites once more under the sanitizers).
# Tests that need a display, a session bus or a keyring get private ones here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --sanitizers
exec xvfb-run -a -s "-screen 0 1400x1000x24 -noreset" dbus-run-session -- "$root/scripts/test-session.sh" "$@"
