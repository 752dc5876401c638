#!/bin/sh
# Instructions per report line of each ambrel_output_bench case, counted by callgrind: unlike
# lines/s, the count does not move with the machine's load. Each case runs twice, 400 and 800
# datagrams, and the difference is divided by the lines of the extra 400, so setup drops out.
# Usage: output_instructions.sh BENCH_BINARY [FILTER]
set -eu
bench=$1
filter=${2:-.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
instructions() {  # iterations case
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bench" --iterations="$1" \
    --benchmark_filter="^$2/iterations:" </dev/null >/dev/null 2>"$work/log"
  sed -n 's/^summary: //p' "$work/out"
}
"$bench" --benchmark_list_tests | grep -E -- "$filter" | while read -r name; do
  lines=30
  case $name in BM_PacketLines*) lines=1 ;; esac
  small=$(instructions 400 "$name")
  large=$(instructions 800 "$name")
  echo "$name $(( (large - small) / (400 * lines) )) instructions/line"
done
