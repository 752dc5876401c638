#!/bin/bash
# How fast `ambrel send --rate 0` puts datagrams of 30 records on 127.0.0.1, per version, with the CPU seconds it used (one sending thread: user + system time of the process).
# The destination is a socket that never reads, so the kernel drops what overflows it and no
# collector competes for the CPU; the load average is printed, as other work moves the figures.
#   bench/cli/send_rate.sh [AMBREL] [DATAGRAMS]
set -euo pipefail

ambrel=${1:-build/plain/cli/ambrel}
datagrams=${2:-1000000}
port=${KA_SEND_PORT:-39872}
sink=
cleanup() {
  if [[ -n $sink ]] && kill -0 "$sink" 2>/dev/null; then kill "$sink"; fi
}
trap cleanup EXIT

python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
time.sleep(3600)' "$port" &
sink=$!
# Python starts slowly on a loaded machine: wait until the socket is bound.
for _ in $(seq 50); do
  grep -qi "$(printf ':%04X ' "$port")" /proc/net/udp && break
  sleep 0.1
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%8s %12s %14s %10s %16s\n' version datagrams datagrams/s cpu-s datagrams/cpu-s
for version in 5 9 10; do
  times=$(mktemp)
  summary=$(/usr/bin/time -f '%U %S' -o "$times" "$ambrel" send --to "127.0.0.1:$port" \
    --version "$version" --count "$datagrams" --rate 0 --records 30)
  seconds=$(sed -E 's/.* in ([0-9.]+) s.*/\1/' <<<"$summary")
  cpu=$(awk '{ print $1 + $2 }' "$times")
  rm -f "$times"
  awk -v v="$version" -v n="$datagrams" -v s="$seconds" -v c="$cpu" \
    'BEGIN { printf "%8s %12d %14.0f %10.2f %16.0f\n", v, n, n / s, c, (c > 0 ? n / c : 0) }'
done
