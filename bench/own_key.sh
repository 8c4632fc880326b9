#!/usr/bin/env bash
# The own-key pass benchmark inside a private session with a throw-away keyring.
exec "$(dirname "$0")/private-session.sh" node bench/own_key.mjs "$@"
