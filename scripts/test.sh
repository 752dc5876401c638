#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain build with warnings as
# errors, the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the capture and
# hand-over tests under ThreadSanitizer, and bounded fuzzing runs of the datagram report and the
# flow decoder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
fuzz_seconds=${KA_FUZZ_SECONDS:-60}

passed=0
failed=0
skipped=0
# Runs ctest with the given arguments and adds its counts to the totals.
run_ctest() {
  local log status=0
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || status=$?
  local total fails skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  skips=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  passed=$((passed + ${total:-0} - ${fails:-0} - skips))
  failed=$((failed + ${fails:-0}))
  skipped=$((skipped + skips))
  return "$status"
}

configure() {  # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== plain build, warnings as errors"
configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKA_SANITIZE=address,undefined -DKA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: capture and hand-over"
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DKA_SANITIZE=thread -DKA_BUILD_WINDOW=OFF \
  -DKA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_ctest --test-dir build/tsan --output-on-failure -L threads

echo "== fuzzing the datagram report for ${fuzz_seconds}s"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKA_WERROR=ON -DKA_BUILD_WINDOW=OFF -DKA_BUILD_TESTS=OFF -DKA_BUILD_BENCH=OFF \
  -DKA_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/datagram_report_fuzzer -max_total_time="$fuzz_seconds" -max_len=8192 \
  -print_final_stats=1 build/fuzz/corpus fuzz/seeds

echo "== fuzzing the flow decoder for ${fuzz_seconds}s"
mkdir -p build/fuzz/flow_corpus
build/fuzz/fuzz/flow_decoder_fuzzer -max_total_time="$fuzz_seconds" -max_len=8192 \
  -print_final_stats=1 build/fuzz/flow_corpus fuzz/seeds/flow_decoder

echo "== fuzzing ambrel's argument parser for ${fuzz_seconds}s"
mkdir -p build/fuzz/ambrel_command_line_corpus
build/fuzz/fuzz/ambrel_command_line_fuzzer -max_total_time="$fuzz_seconds" -max_len=512 \
  -print_final_stats=1 build/fuzz/ambrel_command_line_corpus fuzz/seeds/ambrel_command_line

echo "== all runs"
echo "$passed passed, $failed failed, $skipped skipped"
