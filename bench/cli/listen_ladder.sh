#!/bin/bash
# How many NetFlow v5 datagrams a second a collector on 127.0.0.1 takes before the kernel drops
# some: a ladder of `ambrel send --rate R --records 30` runs of a few seconds each, printing each
# step's figures and the first rate that loses datagrams. The collector is
# `ambrel listen --flows --format text --output FILE`, or with KA_LADDER_PEER=nfcapd Debian's
# nfcapd (4 MiB socket buffer, flows stored in its own files), to compare in the same session.
# Drops are the kernel's count for the socket, from /proc/net/udp, for either collector.
# KA_LADDER_LISTEN_ARGS adds options to ambrel listen (bench/cli/forward_ladder.sh: --forward).
#   bench/cli/listen_ladder.sh [AMBREL] [SECONDS_PER_STEP]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
seconds=${2:-3}
port=${KA_LADDER_PORT:-39871}
peer=${KA_LADDER_PEER:-ambrel}
rates=${KA_LADDER_RATES:-5000 10000 20000 40000 60000 80000 100000 128000 150000 200000}
read -ra listen_args <<<"${KA_LADDER_LISTEN_ARGS:-}"
work=$(mktemp -d)
listener=
cleanup() {
  if [[ -n $listener ]] && kill -0 "$listener" 2>/dev/null; then kill "$listener"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Field N of the listener socket's line in the kernel's UDP table.
socket_field() {
  awk -v port="$(printf ':%04X' "$port")" -v field="$1" \
    'substr($2, length($2) - 4) == port { print $field }' /proc/net/udp
}
receive_queue() { socket_field 5 | cut -d: -f2; }
kernel_drops() { socket_field 13; }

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

start_listener() {
  # Each step starts from nothing: cutting the last step's file short would cost the new
  # collector time while datagrams arrive.
  rm -rf "$work/flows.txt" "$work/nfcapd"
  if [[ $peer == nfcapd ]]; then
    mkdir -p "$work/nfcapd"
    nfcapd -b 127.0.0.1 -p "$port" -B 4194304 -w "$work/nfcapd" >"$work/err.txt" 2>&1 &
  else
    "$ambrel" listen --bind 127.0.0.1 --port "$port" --flows --format text \
      --output "$work/flows.txt" "${listen_args[@]}" 2>"$work/err.txt" &
  fi
  listener=$!
}

echo "collector: $peer"
# The sender may fall short of the rate asked on a loaded machine: sent/s is what it reached.
# cpu-us/dgram: the collector's user and system CPU time for the step, per datagram sent.
printf '%10s %10s %10s %10s %10s %12s %12s\n' rate/s sent/s sent received dropped flow-lines/s \
  cpu-us/dgram
for rate in $rates; do
  count=$((rate * seconds))
  start_listener
  wait_for_socket
  "$ambrel" send --to "127.0.0.1:$port" --count "$count" --records 30 --rate "$rate" >"$work/sent.txt"
  wait_until_drained
  dropped=$(kernel_drops)
  cpu_ticks=$(awk '{ print $14 + $15 }' "/proc/$listener/stat")
  kill -TERM "$listener"
  wait "$listener" || true
  listener=
  received=$((count - dropped))
  lines=
  if [[ $peer == ambrel ]]; then
    lines=$(($(wc -l <"$work/flows.txt") - 1))
    received=$((lines / 30))
  fi
  sent_seconds=$(sed -n 's/.* in \([0-9.]*\) s.*/\1/p' "$work/sent.txt")
  sent_rate=$(awk -v n="$count" -v s="$sent_seconds" 'BEGIN { printf "%d", (s > 0) ? n / s : 0 }')
  cpu_us=$(awk -v t="$cpu_ticks" -v hz="$(getconf CLK_TCK)" -v n="$count" \
    'BEGIN { printf "%.2f", t * 1e6 / hz / n }')
  printf '%10d %10d %10d %10d %10d %12s %12s\n' "$rate" "$sent_rate" "$count" "$received" \
    "$dropped" "${lines:+$((lines / seconds))}" "$cpu_us"
  if ((dropped > 0)); then
    echo "first loses at $rate datagrams/s ($((rate * 30)) flows/s): $dropped kernel drops"
    exit 0
  fi
done
echo "no kernel drops up to the top of the ladder"
