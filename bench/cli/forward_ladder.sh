#!/bin/bash
# What --forward costs: the listen_ladder.sh ladder (NetFlow v5, 30 records a datagram, on
# 127.0.0.1) once for plain `ambrel listen` and once forwarding every datagram to two
# destinations. Each destination is a bound socket that is never read, so the kernel takes every
# copy up to that socket and drops it there: the copies cost the forwarder what they would cost
# towards real collectors, while no collector competes for the CPU. Prints both ladders and the
# first lossy rate of each; the target is forwarding within 10 % of plain listening.
# KA_LADDER_SINK_PORTS picks the two destinations' ports (default 39881 39882), KA_LADDER_PORT
# the listened one (listen_ladder.sh). With KA_LADDER_PEER=nfcapd the same two ladders are run
# for Debian's nfcapd, forwarding with its repeater (-R).
#   bench/cli/forward_ladder.sh [AMBREL] [SECONDS_PER_STEP]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
seconds=${2:-3}
here=$(dirname "$0")
export KA_LADDER_RATES=${KA_LADDER_RATES:-40000 50000 60000 70000 80000 90000 100000 110000 120000 130000 140000 150000 160000}
read -ra sink_ports <<<"${KA_LADDER_SINK_PORTS:-39881 39882}"
sinks=()
cleanup() {
  for sink in "${sinks[@]}"; do kill "$sink" 2>/dev/null || true; done
}
trap cleanup EXIT
for port in "${sink_ports[@]}"; do
  python3 -c "import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', $port))
time.sleep(1e6)" &
  sinks+=($!)
done
sleep 0.5
for sink in "${sinks[@]}"; do
  kill -0 "$sink" 2>/dev/null || { echo "a destination port is taken (KA_LADDER_SINK_PORTS)" >&2; exit 1; }
done

results=$(mktemp)
trap 'cleanup; rm -f "$results"' EXIT
echo "== plain listening"
KA_LADDER_LISTEN_ARGS="" KA_LADDER_NFCAPD_ARGS="" "$here/listen_ladder.sh" "$ambrel" "$seconds" | tee "$results"
plain=$(grep -E '^(ambrel|nfcapd)' "$results" || true)
echo "== forwarding to 127.0.0.1:${sink_ports[0]} and 127.0.0.1:${sink_ports[1]}"
KA_LADDER_LISTEN_ARGS="--forward 127.0.0.1:${sink_ports[0]} --forward 127.0.0.1:${sink_ports[1]}" \
  KA_LADDER_NFCAPD_ARGS="-R 127.0.0.1/${sink_ports[0]} -R 127.0.0.1/${sink_ports[1]}" \
  "$here/listen_ladder.sh" "$ambrel" "$seconds" | tee "$results"
forwarding=$(grep -E '^(ambrel|nfcapd)' "$results" || true)
echo "== summary (shared machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
echo "plain:      $plain"
echo "forwarding: $forwarding"
