#!/bin/bash
# How many NetFlow v5 datagrams a second a collector on 127.0.0.1 takes before the kernel drops
# some: a ladder of `ambrel send --rate R --records 30` runs of a few seconds each, printing each
# step's figures and the first rate that loses datagrams. The collector is
# `ambrel listen --flows --format text --output FILE`, or with KA_LADDER_PEER=nfcapd Debian's
# nfcapd (4 MiB socket buffer, flows stored in its own files), to compare in the same session;
# KA_LADDER_PEER=both runs each step with ambrel and then with nfcapd, one line each, and climbs
# until both have lost datagrams. KA_LADDER_FORMAT picks ambrel's line format (default text),
# KA_LADDER_BURST the datagrams the sender sends back to back (default 1).
# Drops are the kernel's count for the socket, from /proc/net/udp, for either collector.
# KA_LADDER_LISTEN_ARGS adds options to ambrel listen (bench/cli/forward_ladder.sh: --forward),
# KA_LADDER_NFCAPD_ARGS to nfcapd (its repeater: -R HOST/PORT).
#   bench/cli/listen_ladder.sh [AMBREL] [SECONDS_PER_STEP]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
seconds=${2:-3}
port=${KA_LADDER_PORT:-39871}
peer=${KA_LADDER_PEER:-ambrel}
rates=${KA_LADDER_RATES:-5000 10000 20000 40000 60000 80000 100000 128000 150000 200000}
format=${KA_LADDER_FORMAT:-text}
burst=${KA_LADDER_BURST:-1}
read -ra listen_args <<<"${KA_LADDER_LISTEN_ARGS:-}"
read -ra nfcapd_args <<<"${KA_LADDER_NFCAPD_ARGS:-}"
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
  local peer=$1
  # Each step starts from nothing: cutting the last step's file short would cost the new
  # collector time while datagrams arrive.
  rm -rf "$work/flows.txt" "$work/nfcapd"
  if [[ $peer == nfcapd ]]; then
    mkdir -p "$work/nfcapd"
    nfcapd -b 127.0.0.1 -p "$port" -B 4194304 -w "$work/nfcapd" "${nfcapd_args[@]}" \
      >"$work/err.txt" 2>&1 &
  else
    "$ambrel" listen --bind 127.0.0.1 --port "$port" --flows --format "$format" \
      --output "$work/flows.txt" "${listen_args[@]}" 2>"$work/err.txt" &
  fi
  listener=$!
}

# One step: prints the collector's line and returns 1 when the kernel dropped datagrams.
step() {
  local peer=$1 rate=$2
  local count=$((rate * seconds))
  start_listener "$peer"
  wait_for_socket
  if ! kill -0 "$listener" 2>/dev/null; then
    echo "$peer did not start (is port $port taken? KA_LADDER_PORT picks another):" >&2
    cat "$work/err.txt" >&2
    exit 1
  fi
  "$ambrel" send --to "127.0.0.1:$port" --count "$count" --records 30 --rate "$rate" \
    --burst "$burst" >"$work/sent.txt"
  wait_until_drained
  local dropped
  dropped=$(kernel_drops)
  local cpu_ticks
  cpu_ticks=$(awk '{ print $14 + $15 }' "/proc/$listener/stat")
  kill -TERM "$listener"
  wait "$listener" || true
  listener=
  # The rate the sender really kept: below the step's on a busy machine.
  local sent_rate
  sent_rate=$(sed -E 's/.* in ([0-9.]+) s.*/\1/' "$work/sent.txt" | awk -v c="$count" '{ printf "%d", c / $1 }')
  local received=$((count - dropped)) lines=
  if [[ $peer == ambrel ]]; then
    lines=$(($(wc -l <"$work/flows.txt") - 1))
    received=$((lines / 30))
  fi
  # The collector's user and system CPU time for the step, per datagram sent.
  local cpu_us
  cpu_us=$(awk -v t="$cpu_ticks" -v hz="$(getconf CLK_TCK)" -v n="$count" \
    'BEGIN { printf "%.2f", t * 1e6 / hz / n }')
  printf '%8s %10d %10d %10d %10d %10d %8.3f%% %12s %12s\n' "$peer" "$rate" "$sent_rate" \
    "$count" "$received" "$dropped" \
    "$(awk -v d="$dropped" -v c="$count" 'BEGIN { print 100 * d / c }')" \
    "${lines:+$((lines / seconds))}" "$cpu_us"
  ((dropped == 0))
}

collectors=$peer
[[ $peer == both ]] && collectors="ambrel nfcapd"
echo "collectors: $collectors; $seconds-s steps; sender burst $burst; ambrel format $format"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%8s %10s %10s %10s %10s %10s %9s %12s %12s\n' collector rate/s sent/s sent received \
  dropped lost flow-lines/s cpu-us/dgram
declare -A first_loss
losing=0
for rate in $rates; do
  for collector in $collectors; do
    [[ -n ${first_loss[$collector]:-} ]] && continue
    if ! step "$collector" "$rate"; then
      first_loss[$collector]=$rate
      losing=$((losing + 1))
    fi
  done
  ((losing == $(wc -w <<<"$collectors"))) && break
done
for collector in $collectors; do
  if [[ -n ${first_loss[$collector]:-} ]]; then
    echo "$collector first loses at ${first_loss[$collector]} datagrams/s"
  else
    echo "$collector: no kernel drops up to the top of the ladder"
  fi
done
