#!/bin/bash
# CPU per datagram of `ambrel listen --watch` against binding the port, at a steady rate of
# NetFlow v5 datagrams (30 records each) to 127.0.0.1, in a network namespace of its own (root).
# While watching, a second `ambrel listen` holds the port, as a collector would. Prints the CPU
# time (user + system, from /proc/PID/stat) each listener took per datagram, and the ratio.
#   bench/cli/watch_cpu.sh [AMBREL] [RATE] [SECONDS]
set -euo pipefail

ambrel=$(realpath "${1:-build/plain/cli/ambrel}")
rate=${2:-50000}
seconds=${3:-5}
if [[ ${KA_IN_NAMESPACE:-} != 1 ]]; then
  exec env KA_IN_NAMESPACE=1 unshare -n "$0" "$ambrel" "$rate" "$seconds"
fi
ip link set lo up
port=39872
count=$((rate * seconds))
ticks=$(getconf CLK_TCK)

# CPU seconds the process has used so far.
cpu_seconds() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }

run() {
  local mode=$1 holder= measured
  if [[ $mode == watch ]]; then
    "$ambrel" listen --bind 127.0.0.1 --port "$port" --output /dev/null 2>/dev/null &
    holder=$!
    sleep 0.3
    "$ambrel" listen --watch --bind 127.0.0.1 --port "$port" --output /dev/null 2>/tmp/watch_cpu.err &
  else
    "$ambrel" listen --bind 127.0.0.1 --port "$port" --output /dev/null 2>/tmp/watch_cpu.err &
  fi
  measured=$!
  sleep 0.5
  local before
  before=$(cpu_seconds "$measured")
  "$ambrel" send --to "127.0.0.1:$port" --count "$count" --records 30 --rate "$rate" >/dev/null
  sleep 0.5
  local after
  after=$(cpu_seconds "$measured")
  kill -INT "$measured"
  wait "$measured" || true
  [[ -n $holder ]] && { kill -INT "$holder"; wait "$holder" || true; }
  awk -v a="$after" -v b="$before" -v n="$count" 'BEGIN { printf "%.3f", (a - b) * 1e6 / n }'
}

bind_us=$(run bind)
watch_us=$(run watch)
printf '%-8s %10s %14s\n' mode datagrams "CPU us/datagram"
printf '%-8s %10d %14s\n' bind "$count" "$bind_us"
printf '%-8s %10d %14s\n' watch "$count" "$watch_us"
awk -v w="$watch_us" -v b="$bind_us" 'BEGIN { printf "watch/bind: %.2fx (target at most 1.5x)\n", w / b }'
cat /tmp/watch_cpu.err
