#!/usr/bin/env bash
# The start-up benchmark on a private display and session bus with a throw-away keyring.
exec "$(dirname "$0")/private-session.sh" node bench/boot.mjs "$@"
