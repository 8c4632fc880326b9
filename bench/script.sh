#!/usr/bin/env bash
# The script-mode benchmark inside a private session with a throw-away keyring.
exec "$(dirname "$0")/private-session.sh" node bench/script.mjs "$@"
