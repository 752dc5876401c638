#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a display it builds the
# command-line program instead and listens on the window's default port until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  cmake --build --preset release --target ambrel >&2
  echo "No display found: running ambrel listen --port 2048 until Ctrl-C." >&2
  exec build/release/cli/ambrel listen --port 2048 "$@"
fi
cmake --build --preset release --target kestrane-ambrel
exec build/release/main/kestrane-ambrel "$@"
