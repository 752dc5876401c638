#!/bin/bash
# Whether `ambrel listen --flows` keeps its memory flat under a steady load: NetFlow v5, v9 and
# IPFIX exporters on 127.0.0.1 (one `ambrel send` each, 30 records per datagram) for a while,
# with the listener's resident memory printed every interval and its end figures at the end: the
# resident memory at the first and the last interval, and the peak the kernel saw (VmHWM).
# KA_MEMORY_FORMAT picks the line format (text, csv or json; default text); KA_MEMORY_PORT the
# port, so that runs of several formats can go side by side.
#   bench/cli/memory_run.sh [AMBREL] [SECONDS] [RATE_PER_EXPORTER] [OUTPUT]
set -euo pipefail

ambrel=${1:-build/bench/cli/ambrel}
seconds=${2:-600}
rate=${3:-2000}
output=${4:-/dev/null}
port=${KA_MEMORY_PORT:-39872}
interval=${KA_MEMORY_INTERVAL:-60}
format=${KA_MEMORY_FORMAT:-text}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

"$ambrel" listen --bind 127.0.0.1 --port "$port" --flows --format "$format" --output "$output" \
  --stats "$seconds" 2>"$work/stats.txt" &
listener=$!
pids+=("$listener")
sleep 1
count=$((rate * seconds))
for version in 5 9 10; do
  "$ambrel" send --to "127.0.0.1:$port" --version "$version" --count "$count" --records 30 \
    --rate "$rate" >"$work/send-$version.txt" &
  pids+=("$!")
done

echo "format $format into $output; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %10s\n' seconds rss-kB
first= last=
for ((elapsed = 0; elapsed <= seconds; elapsed += interval)); do
  last=$(rss_kb "$listener")
  first=${first:-$last}
  printf '%8d %10s\n' "$elapsed" "$last"
  sleep "$interval"
done
wait "${pids[@]:1}"
sleep 2
echo "format $format: rss first ${first} kB, last ${last} kB, peak $(peak_kb "$listener") kB;" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
kill -INT "$listener"
wait "$listener" || true
cat "$work/send-"*.txt "$work/stats.txt"
