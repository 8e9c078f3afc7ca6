# Sourced by scripts/test-ports and the stage scripts under scripts/ports/.
#
# A stage reports each suite it ran, and each other step, as lines that scripts/test-ports
# collects:
#   ports-summary: PLATFORM SUITE PASSED TOTAL SECONDS SKIPPED (PASSED leaves the skipped out)
#   ports-stage: PLATFORM STEP SECONDS [NOTE...]
# ports_suite PLATFORM SUITE CTEST-ARGUMENTS... runs ctest with those arguments, prints ctest's
# own output and that line, and fails when a test failed or none ran.
ports_now() { date +%s.%N; }
ports_took() { awk -v a="$1" -v b="$(ports_now)" 'BEGIN { printf "%.1f", b - a }'; }

ports_suite() {
  local platform=$1 suite=$2 start log status=0 total failed skipped
  shift 2
  start=$(ports_now)
  log=$(mktemp)
  ctest "$@" >"$log" 2>&1 || status=$?
  # The passed lines and the long test names add nothing; failures and the totals are kept.
  grep -v -E '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' "$log" | grep -v '^ *$' || true
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  skipped=$(grep -c -E 'Test +#[0-9]+: .*\*\*\*Skipped' "$log" || true)
  rm -f "$log"
  total=${total:-0}
  failed=${failed:-$total}
  echo "ports-summary: $platform $suite $((total - failed - skipped)) $total" \
    "$(ports_took "$start") $skipped"
  [ "$status" -eq 0 ] && [ "$total" -gt 0 ]
}
