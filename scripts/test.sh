#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain build with warnings as
# errors, the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the capture and
# hand-over tests under ThreadSanitizer, and a bounded fuzzing run of the datagram report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
fuzz_seconds=${KA_FUZZ_SECONDS:-60}

configure() {  # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== plain build, warnings as errors"
configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKA_SANITIZE=address,undefined -DKA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: capture and hand-over"
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DKA_SANITIZE=thread -DKA_BUILD_WINDOW=OFF \
  -DKA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -L threads

echo "== fuzzing the datagram report for ${fuzz_seconds}s"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKA_WERROR=ON -DKA_BUILD_WINDOW=OFF -DKA_BUILD_TESTS=OFF -DKA_BUILD_BENCH=OFF \
  -DKA_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/datagram_report_fuzzer -max_total_time="$fuzz_seconds" -max_len=8192 \
  -print_final_stats=1 build/fuzz/corpus fuzz/seeds

echo "== plain build summary"
ctest --test-dir build/test -j "$jobs" 2>&1 | tail -n 3
