#!/bin/bash
# Whether `ambrel listen` keeps its memory bounded under floods of new templates on 127.0.0.1:
# for each flood, a fresh listener takes it for a while, then its peak resident memory (VmHWM)
# and what its limits dropped are printed. Floods (bench/cli/template_flood.cpp): v9 and IPFIX
# templates from 64 source ports at 3,000 datagrams a second, 100 new templates in each; 8 KB
# datagrams each defining one new 2,000-field template; and templates of 512 fields, the most
# that is kept.
#   bench/cli/template_flood.sh [AMBREL] [FLOOD_BINARY] [SECONDS] [MODES...]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
flood=${2:-build/bench/bench/cli/template_flood}
seconds=${3:-60}
shift $(($# < 3 ? $# : 3))
modes=("$@")
if ((${#modes[@]} == 0)); then
  modes=(v9-many ipfix-many v9-wide ipfix-wide v9-widest-kept)
fi
port=${KA_FLOOD_PORT:-39873}
work=$(mktemp -d)
listener=
cleanup() {
  if [[ -n $listener ]] && kill -0 "$listener" 2>/dev/null; then kill "$listener"; fi
  rm -rf "$work"
}
trap cleanup EXIT

status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

printf '%-15s %-40s %12s %12s\n' flood sent 'VmHWM MiB' 'VmRSS MiB'
for mode in "${modes[@]}"; do
  "$ambrel" listen --bind 127.0.0.1 --port "$port" --output /dev/null --stats 3600 \
    2>"$work/stats-$mode.txt" &
  listener=$!
  sleep 1
  sent=$("$flood" "$port" "$seconds" "$mode")
  sleep 2  # the listener takes what is still queued
  hwm=$(status_kb "$listener" VmHWM)
  rss=$(status_kb "$listener" VmRSS)
  kill -INT "$listener"
  wait "$listener" || true
  listener=
  printf '%-15s %-40s %12.1f %12.1f\n' "$mode" "$sent" "$(echo "$hwm / 1024" | bc -l)" \
    "$(echo "$rss / 1024" | bc -l)"
  grep -E '^(templates|waiting sets|sender|this socket lost)' "$work/stats-$mode.txt" |
    sed 's/^/    /' || true
done
