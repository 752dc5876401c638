#!/usr/bin/env bash
# Usage: scripts/fuzz.sh build/fuzz/fuzz/<name>_fuzzer
# Runs one libFuzzer target for a bounded time, first over every seed in fuzz/seeds/<name>/ (a
# seed that fails is a failed test), then on inputs of its own, kept in build/fuzz/corpus/<name>/.
# Time: KA_FUZZ_SECONDS when set, otherwise 60 s for the datagram report and 40 s for the others.
# An input that fails is printed in base64, to be kept as a seed:
#   base64 -d > fuzz/seeds/<name>/<what it shows> <<< '<the printed text>'
set -uo pipefail
cd "$(dirname "$0")/.."

fuzzer=$1
name=$(basename "$fuzzer" _fuzzer)
default_seconds=40
[[ $name == datagram_report ]] && default_seconds=60
seconds=${KA_FUZZ_SECONDS:-$default_seconds}

work=$(dirname "$(dirname "$fuzzer")")
corpus=$work/corpus/$name
artifacts=$work/artifacts/$name
log=$work/$name.fuzz.log
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*

seeds=fuzz/seeds/$name
inputs=("$corpus")
if [[ -d $seeds ]]; then
  inputs+=("$seeds")
else
  echo "$name: no seeds in $seeds; fuzzing from nothing"
fi

# glibc keeps a locale path list for the life of the process (tests/lsan.supp).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
echo "$name: fuzzing for ${seconds}s"
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1 || status=$?

if ((status == 0)); then
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
  exit 0
fi

tail -n 60 "$log"
for input in "$artifacts"/*; do
  [[ -f $input ]] || continue
  echo "$name: input that failed ($(basename "$input"), $(stat -c %s "$input") bytes), base64:"
  base64 -w 0 "$input"
  echo
done
echo "$name: libFuzzer ended with status $status; whole log in $log"
exit 1
