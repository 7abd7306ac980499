#!/bin/bash
# Instructions a flow run executes, counted by callgrind: deterministic, so
# two builds can be set against each other on a loaded machine. Runs a copy
# of a bench case (rivers, galveston or quarter-annulus) cut to HOURS
# simulated hours at one thread with each program given, and prints the
# total and the ten costliest routines of each. STEP=SECONDS in the
# environment runs the copy at that step instead of the case's own.
#
#   bench/flow_instructions.sh CASE HOURS PROGRAM [PROGRAM ...]
#   bench/flow_instructions.sh galveston 1 /path/to/ref/vrx2d build/release/src/program/vrx2d
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case_name=${1:?usage: bench/flow_instructions.sh CASE HOURS PROGRAM [PROGRAM ...]}
hours=${2:?usage: bench/flow_instructions.sh CASE HOURS PROGRAM [PROGRAM ...]}
shift 2
command -v valgrind >/dev/null || { echo "flow_instructions.sh: valgrind is not installed" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
n=0
for exe in "$@"; do
  n=$((n + 1))
  exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
  run="$scratch/run$n"
  cp -r "$here/cases/$case_name" "$run"
  cards=$(ls "$run"/*.vxcards)
  sed -i "s/^DURATION_RUN .*/DURATION_RUN $hours hrs/; s/^END_PARAMETERS/NUM_THREADS 1\nEND_PARAMETERS/" "$cards"
  if [[ -n "${STEP:-}" ]]; then sed -i "s/^HYDRO_TIMESTEP .*/HYDRO_TIMESTEP $STEP sec/" "$cards"; fi
  (cd "$run" && valgrind --tool=callgrind --callgrind-out-file=cg.out "$exe" "$(basename "$cards")" \
     > run.log 2> vg.log) || { echo "flow_instructions.sh: $exe failed; see $run" >&2; trap - EXIT; exit 1; }
  echo "== $exe ($case_name, $hours h)"
  grep "I   refs" "$run/vg.log" | sed 's/.*I   refs:/instructions:/'
  callgrind_annotate "$run/cg.out" 2>/dev/null | grep -E '^ *[0-9,]+ +\(' | sed -n '2,11p' | cut -c1-150
done
