#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "No display found. On a machine without a display use: ambrel listen --port 2048" >&2
  exit 1
fi
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kestrane-ambrel
exec build/release/main/kestrane-ambrel "$@"
