#!/bin/bash
# How many NetFlow v5 datagrams a second `ambrel listen --flows --format text --output FILE` takes
# on 127.0.0.1 before the kernel drops some: a ladder of `ambrel send --rate R --records 30` runs of
# a few seconds each, printing each step's figures and the first rate that loses datagrams.
#   bench/cli/listen_ladder.sh [AMBREL] [SECONDS_PER_STEP]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
seconds=${2:-3}
port=${KA_LADDER_PORT:-39871}
work=$(mktemp -d)
listener=
cleanup() {
  if [[ -n $listener ]] && kill -0 "$listener" 2>/dev/null; then kill "$listener"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Bytes waiting in the listener's socket (hexadecimal), from the kernel's UDP table.
receive_queue() {
  awk -v port="$(printf ':%04X' "$port")" \
    'substr($2, length($2) - 4) == port { split($5, q, ":"); print q[2] }' \
    /proc/net/udp
}

# Returns once the socket exists (or after 5 s).
wait_for_socket() {
  for _ in $(seq 50); do
    [[ -n $(receive_queue) ]] && return
    sleep 0.1
  done
}

# Returns once the listener has emptied its socket (or after 30 s).
wait_until_drained() {
  for _ in $(seq 300); do
    [[ $(receive_queue) == 00000000 ]] && return
    sleep 0.1
  done
}

printf '%10s %10s %10s %10s %12s\n' rate/s sent received dropped flow-lines/s
for rate in 5000 10000 20000 40000 60000 80000 100000 150000 200000 300000; do
  count=$((rate * seconds))
  "$ambrel" listen --bind 127.0.0.1 --port "$port" --flows --format text \
    --output "$work/flows.txt" 2>"$work/err.txt" &
  listener=$!
  wait_for_socket
  "$ambrel" send --to "127.0.0.1:$port" --count "$count" --records 30 --rate "$rate" >"$work/sent.txt"
  wait_until_drained
  kill -TERM "$listener"
  wait "$listener" || true
  listener=
  lines=$(($(wc -l <"$work/flows.txt") - 1))
  received=$((lines / 30))
  dropped=$(sed -n 's/.* dropped (\([0-9]*\) by the kernel.*/\1/p' "$work/err.txt")
  dropped=${dropped:-0}
  printf '%10d %10d %10d %10d %12d\n' "$rate" "$count" "$received" "$dropped" \
    $((lines / seconds))
  if ((dropped > 0)); then
    echo "first loses at $rate datagrams/s ($((rate * 30)) flows/s): $dropped kernel drops"
    exit 0
  fi
done
echo "no kernel drops up to the top of the ladder"
