# Totals of passed, failed and skipped tests across the stages of scripts/test.sh (sourced).
passed=0
failed=0
skipped=0
declare -a durations=()

# Runs ctest with the given arguments and adds its counts to the totals.
run_ctest() {
  run_counted ctest "$@"
}

# Runs a command that ends in ctest (after setpriv, env...) and adds its counts to the totals. A
# run that fails without a failed test (no tests found, a fixture that broke) counts as one failure.
run_counted() {
  local log status=0
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  local total fails skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  skips=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  total=${total:-0}
  fails=${fails:-0}
  if ((status != 0 && fails == 0)); then
    echo "FAILED: $* ended with status $status"
    fails=1
    total=$((total + 1))
  fi
  passed=$((passed + total - fails - skips))
  failed=$((failed + fails))
  skipped=$((skipped + skips))
  return "$status"
}

# Runs a command as one test named by the first argument.
run_check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASSED: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
    return 1
  fi
}

# Runs a stage function and notes how long it took.
timed_stage() {
  local name=$1 start=$SECONDS
  echo
  echo "== $name"
  "stage_$name"
  durations+=("$name $((SECONDS - start))s")
}

print_durations() {
  echo
  echo "== durations: ${durations[*]}"
}
