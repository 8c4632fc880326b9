#!/usr/bin/env bash
# The synthesis benchmark inside a private session with a throw-away keyring.
exec "$(dirname "$0")/private-session.sh" node bench/synthesis.mjs "$@"
