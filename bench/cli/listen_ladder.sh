#!/bin/bash
# How many NetFlow v5 datagrams a second a collector on 127.0.0.1 takes before the kernel drops
# some: a ladder of `ambrel send --rate R --records 30` runs of a few seconds each, printing each
# step's figures and the first rate that loses datagrams. The collector is
# `ambrel listen --flows --format text --output FILE`, or with KA_LADDER_PEER=nfcapd Debian's
# nfcapd (4 MiB socket buffer, flows stored in its own files), to compare in the same session;
# KA_LADDER_PEER=both runs each step with ambrel and then with nfcapd, one line each, and climbs
# until both have lost datagrams. KA_LADDER_FORMAT picks ambrel's line format (default text),
# KA_LADDER_BURST the datagrams the sender sends back to back (default 1), KA_LADDER_OUTPUT
# ambrel's output (default a file in a temporary folder; /dev/null measures receiving and
# decoding without the file).
# Drops are the kernel's count for the socket, from /proc/net/udp, for either collector. Each
# step's files are removed and the file system synced before the next step starts. For
# ambrel into a file, "received" is the flow lines written divided by 30, so lines and drops are
# checked against each other: a step whose lines and drops do not add up to what was sent says so
# on standard error. Into /dev/null, and for nfcapd, "received" is what was sent less the drops.
# KA_LADDER_SENDERS runs that many `ambrel send` processes at once, each with its share of the
# rate, for rates one sending process does not reach (about 300,000/s a core); sent/s is then
# their sum. KA_LADDER_NEIGHBOUR runs that many CPU-bound loops for the whole ladder, to measure
# beside a busy neighbour; they inherit the script's CPU affinity, so under `taskset -c 0-3` they
# share those cores with the sender and the collector. The load average is printed with each step.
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
senders=${KA_LADDER_SENDERS:-1}
neighbours=${KA_LADDER_NEIGHBOUR:-0}
read -ra listen_args <<<"${KA_LADDER_LISTEN_ARGS:-}"
read -ra nfcapd_args <<<"${KA_LADDER_NFCAPD_ARGS:-}"
work=$(mktemp -d)
output=${KA_LADDER_OUTPUT:-$work/flows.txt}
listener=
neighbour_pids=()
cleanup() {
  if [[ -n $listener ]] && kill -0 "$listener" 2>/dev/null; then kill "$listener"; fi
  for pid in "${neighbour_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
  [[ $output == /dev/null ]] || rm -f "$output"
  if [[ $peer == nfcapd ]]; then
    mkdir -p "$work/nfcapd"
    nfcapd -b 127.0.0.1 -p "$port" -B 4194304 -w "$work/nfcapd" "${nfcapd_args[@]}" \
      >"$work/err.txt" 2>&1 &
  else
    "$ambrel" listen --bind 127.0.0.1 --port "$port" --flows --format "$format" \
      --output "$output" "${listen_args[@]}" 2>"$work/err.txt" &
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
  local pids=() i
  for ((i = 0; i < senders; i++)); do
    # The first sender sends the remainder, so the total is exactly the step's.
    local share=$((count / senders + (i == 0 ? count % senders : 0)))
    "$ambrel" send --to "127.0.0.1:$port" --count "$share" --records 30 \
      --rate "$((rate / senders))" --burst "$burst" --seed "$((i + 1))" >"$work/sent-$i.txt" &
    pids+=($!)
  done
  wait "${pids[@]}"
  wait_until_drained
  local dropped
  dropped=$(kernel_drops)
  local cpu_ticks
  cpu_ticks=$(awk '{ print $14 + $15 }' "/proc/$listener/stat")
  kill -TERM "$listener"
  wait "$listener" || true
  listener=
  # The rate the senders really kept, from the slowest one's time: below the step's on a busy
  # machine.
  local sent_rate
  sent_rate=$(sed -E 's/.* in ([0-9.]+) s.*/\1/' "$work"/sent-*.txt |
    awk -v c="$count" '$1 > s { s = $1 } END { printf "%d", (s > 0 ? c / s : 0) }')
  local received=$((count - dropped)) lines=
  if [[ $peer == ambrel && $output != /dev/null ]]; then
    # Text and CSV begin with a header line; JSON lines have none.
    local header=1
    [[ $format == json ]] && header=0
    lines=$(($(wc -l <"$output") - header))
    received=$((lines / 30))
    if ((received + dropped != count || lines % 30 != 0)); then
      echo "ambrel at $rate/s: $lines flow lines and $dropped drops do not add up to $count datagrams of 30 records" >&2
    fi
  fi
  # The collector's user and system CPU time for the step, per datagram sent.
  local cpu_us
  cpu_us=$(awk -v t="$cpu_ticks" -v hz="$(getconf CLK_TCK)" -v n="$count" \
    'BEGIN { printf "%.2f", t * 1e6 / hz / n }')
  printf '%8s %10d %10d %10d %10d %10d %8.3f%% %12s %12s %15s\n' "$peer" "$rate" "$sent_rate" \
    "$count" "$received" "$dropped" \
    "$(awk -v d="$dropped" -v c="$count" 'BEGIN { print 100 * d / c }')" \
    "${lines:+$((lines / seconds))}" "$cpu_us" "$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' /)"
  # The step's files go, and what the kernel still writes back of them is written before the
  # next step: otherwise a collector that writes much would slow the file system for the next.
  rm -rf "$work/flows.txt" "$work/nfcapd"
  [[ $output == /dev/null ]] || rm -f "$output"
  sync
  ((dropped == 0))
}

collectors=$peer
[[ $peer == both ]] && collectors="ambrel nfcapd"
for ((i = 0; i < neighbours; i++)); do
  awk 'BEGIN { for (;;) n++ }' &
  neighbour_pids+=($!)
done
echo "collectors: $collectors; $seconds-s steps; $senders sender(s), burst $burst;" \
  "ambrel format $format into $output; $neighbours CPU-bound neighbour(s)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%8s %10s %10s %10s %10s %10s %9s %12s %12s %15s\n' collector rate/s sent/s sent received \
  dropped lost flow-lines/s cpu-us/dgram load-average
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
