#!/usr/bin/env bash
# Runs every fuzz target of the host tree for a while, one after another, with
# a corpus that stays under build/fuzz/ from run to run, and prints the
# executions and the findings of each target.
#   scripts/fuzz.sh [SECONDS]          seconds per target (default 60; 0 = no time limit)
#   QF_FUZZ_RUNS=N                     also stop a target after N executions
#   QF_FUZZ_TARGETS="a b"              only these targets
#   QF_FUZZ_JOBS=N                     targets run at the same time (default 1)
# Findings (crash-, leak-, timeout-, oom- files) go to build/fuzz/findings/<target>/.
# The exit code is 1 when a target found something or did not run.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QF_BUILD_DIR:-$ROOT/build}"
SECONDS_PER_TARGET="${1:-60}"
RUNS="${QF_FUZZ_RUNS:-}"
JOBS="${QF_FUZZ_JOBS:-1}"
OUT="$BUILD/fuzz"
case "$SECONDS_PER_TARGET" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

bash "$ROOT/scripts/build.sh" host >/dev/null || { echo "fuzz: build failed" >&2; exit 1; }

# The targets and their options are the test command's (ctest label fuzz):
# Fuzz_<name> runs a fuzz program, Fuzz_<name>_seeds writes its first corpus.
declare -A PROGRAM OPTIONS SEEDS
NAMES=()
while IFS= read -r line; do
  case "$line" in
    *"Test command: "*) command="${line#*Test command: }" ;;
    *"Test #"*": Fuzz_"*)
      test="${line##*: Fuzz_}"
      eval "words=($command)"
      if [[ "$test" == *_seeds ]]; then
        SEEDS["${test%_seeds}"]="${words[0]}"
      else
        NAMES+=("$test")
        PROGRAM["$test"]="${words[0]}"
        opts=()
        for w in "${words[@]:1}"; do
          case "$w" in -max_total_time=*) ;; -*) opts+=("$w") ;; esac
        done
        OPTIONS["$test"]="${opts[*]}"
      fi
      ;;
  esac
done < <(cd "$BUILD/host" && ctest -N -V -L fuzz 2>/dev/null)
if [ "${#NAMES[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets in $BUILD/host (a clang host tree builds them)" >&2
  exit 1
fi
wanted="${QF_FUZZ_TARGETS:-}"

run_target() {
  local name="$1" program="${PROGRAM[$1]}"
  local corpus="$OUT/corpus/$name" findings="$OUT/findings/$name" log="$OUT/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  rm -f "$log.summary"
  if [ -n "${SEEDS[$name]:-}" ] && [ -z "$(ls -A "$corpus")" ]; then "${SEEDS[$name]}" "$corpus" >/dev/null 2>&1; fi
  local options
  read -r -a options <<<"${OPTIONS[$name]}"
  local args=("${options[@]}" -print_final_stats=1 -artifact_prefix="$findings/")
  [ "$SECONDS_PER_TARGET" -gt 0 ] && args+=(-max_total_time="$SECONDS_PER_TARGET")
  [ -n "$RUNS" ] && args+=(-runs="$RUNS")
  local before after execs status start=$SECONDS
  before=$(find "$findings" -type f | wc -l)
  "$program" "${args[@]}" "$corpus" >"$log" 2>&1 </dev/null
  status=$?
  after=$(find "$findings" -type f | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  printf '%s: %s executions in %d s, %d findings, corpus %d inputs, exit %d\n' "$name" "${execs:-?}" \
    $((SECONDS - start)) $((after - before)) "$(ls "$corpus" | wc -l)" "$status" >"$log.summary"
}

selected=()
for name in "${NAMES[@]}"; do
  if [ -n "$wanted" ] && [[ " $wanted " != *" $name "* ]]; then continue; fi
  selected+=("$name")
done

for name in "${selected[@]}"; do
  run_target "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
done
wait

status=0
for name in "${selected[@]}"; do
  summary="$OUT/logs/$name.log.summary"
  if [ -f "$summary" ]; then cat "$summary"; else echo "$name: did not run"; status=1; fi
  grep -q ' 0 findings' "$summary" 2>/dev/null && grep -q 'exit 0$' "$summary" || status=1
done
exit $status
