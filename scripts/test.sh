#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, stage by stage:
#   format    every C++ file follows .clang-format
#   plain     GCC with warnings as errors, every test, the include layer check among them
#   nonroot   the tests labelled nonroot again, as the unprivileged user 65534
#   asan      every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      the tests labelled threads under ThreadSanitizer, window included
#   clang     Clang with warnings as errors, every test (only when named in KA_STAGES)
#   fuzz      every *_fuzzer for a bounded time from its seeds (KA_FUZZ_SECONDS)
#   package   the Debian package: built, installed, used by an ordinary user, removed
# Every stage runs even when an earlier one failed; a failed build counts as a failed test. The
# last line gives the totals; the exit status is non-zero when anything failed.
# KA_STAGES="plain fuzz" runs only the stages named.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/counting.sh

jobs=$(nproc)

# Configures and builds a preset; a failure counts as one failed test.
build_preset() {
  run_check "build of the $1 preset" \
    bash -c 'cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$2"' _ "$1" "$jobs"
}

stage_format() {
  run_check "C++ files follow .clang-format" scripts/check-format.sh
}

stage_plain() {
  build_preset plain && run_ctest --preset plain -j "$jobs"
}

stage_nonroot() {
  if [[ ! -f build/plain/CTestTestfile.cmake ]]; then
    run_check "nonroot tests (no plain build)" false
    return
  fi
  run_ctest_as_nobody build/plain --preset nonroot
}

stage_asan() {
  build_preset asan && run_ctest --preset asan -j "$jobs"
}

stage_tsan() {
  # In parallel like the other stages: these tests mostly wait on sockets and child processes, and
  # held in runs at up to four at a time on two cores, beside two busy loops on the same cores.
  build_preset tsan && run_ctest --preset tsan -j "$jobs"
}

stage_clang() {
  build_preset clang && run_ctest --preset clang -j "$jobs"
}

# Each fuzzer runs for its own bounded time on one core: as many at a time as there are cores,
# each one's output printed whole when it ends.
stage_fuzz() {
  build_preset fuzz || return
  local -A logs=()
  local fuzzer log
  for fuzzer in build/fuzz/fuzz/*_fuzzer; do
    [[ -x $fuzzer ]] || continue
    ((${#logs[@]} < jobs)) || finish_fuzzer logs
    log=$(mktemp)
    scripts/fuzz.sh "$fuzzer" >"$log" 2>&1 &
    logs[$!]="$(basename "$fuzzer") $log"
  done
  while ((${#logs[@]})); do
    finish_fuzzer logs
  done
}

# Waits for one of the fuzzers running (the array named by $1: pid to "name log"), prints its
# output and counts it.
finish_fuzzer() {
  local -n running=$1
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local name=${running[$pid]% *} log=${running[$pid]#* }
  unset "running[$pid]"
  cat "$log"
  rm -f "$log"
  run_check "fuzzing $name" test "$status" -eq 0
}

stage_package() {
  run_check "package build" scripts/package.sh &&
    run_check "package install, use and removal" scripts/check-package.sh build/package/*.deb
}

# Runs ctest over a build folder as the user nobody (65534), with HOME, the configuration and
# temporary files in a folder of its own. The build folder stays root's but for its Testing/ logs,
# handed over for the run and taken back after.
run_ctest_as_nobody() {
  local build=$1
  shift
  local place
  place=$(mktemp -d /tmp/ka-nonroot.XXXXXX)
  mkdir -p "$place/home" "$place/config" "$place/tmp" "$build/Testing"
  chown -R 65534:65534 "$place" "$build/Testing"
  local as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A clone under a folder only root may enter (/root, say): let others pass through the folders
  # above it for the run, no more (search, not read), and put their modes back afterwards.
  local opened=() folder
  folder=$(dirname "$PWD/$build")
  while [[ $folder != / ]]; do
    if ! "${as_nobody[@]}" test -x "$folder"; then
      opened+=("$folder:$(stat -c %a "$folder")")
      chmod o+x "$folder"
    fi
    folder=$(dirname "$folder")
  done
  if "${as_nobody[@]}" test -r "$build/CTestTestfile.cmake"; then
    run_counted env HOME="$place/home" XDG_CONFIG_HOME="$place/config" TMPDIR="$place/tmp" \
      "${as_nobody[@]}" ctest "$@"
  else
    echo "user 65534 cannot read $PWD/$build: run the tests from a folder every user may read"
    run_check "nonroot tests" false
  fi
  local entry
  for entry in "${opened[@]}"; do
    chmod "${entry##*:}" "${entry%:*}"
  done
  chown -R 0:0 "$build/Testing"
  rm -rf "$place"
}

if ! scripts/install-deps.sh; then
  echo "installing the build dependencies failed"
  echo "0 passed, 1 failed, 0 skipped"
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
# The clang stage is left out of the default run: with it a run on a 2-core machine takes more
# than 45 minutes. KA_STAGES="clang" runs it.
for stage in ${KA_STAGES:-format plain nonroot asan tsan fuzz package}; do
  if [[ $(type -t "stage_$stage") == function ]]; then
    timed_stage "$stage"
  else
    run_check "stage $stage (no such stage)" false
  fi
done

print_durations
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
