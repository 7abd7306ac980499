#!/usr/bin/env bash
# Every benchmark at 1 and at 8 threads beside busy processes: the time at 8
# threads over the time at 1 for each benchmark that runs at both counts.
#
# Starts BUSY processes that spin (default 8; they are stopped on any exit),
# then runs each benchmark program of the build with the cases that it runs
# at 1 and at 8 threads (two cases whose names differ only in one argument,
# 1 against 8, "threads:1" against "threads:8"), with no wait-policy variable
# in the environment, so that the programs choose theirs as the simulator
# does. Each case runs REPS times, its repetitions interleaved at random
# with the others' so that a change of the machine's load falls on both
# counts alike, and its least time is kept. A pair whose ratio is above
# LIMIT is run again (RERUNS times at most; the machine may be shared with
# other work), with three times the repetitions: a short case that shares
# a core with a busy process varies by a factor of two from one repetition
# to the next. Prints one line per pair: benchmark, t1 and t8 (least wall
# time per iteration, ms), ratio (t8 / t1), cpu (the same ratio of CPU time,
# which waits for a core do not count in: for whole runs, of the run's CPU
# per simulated day), the team of the 8-thread case, and ends non-zero if a
# ratio stays above LIMIT.
#
#   tools/bench_threads.sh [build dir] [program regex] [benchmark regex]
#   tools/bench_threads.sh build/release 'bench_flow$' 'WallDistance'
#
# Environment: BUSY (8), MIN_TIME (0.05 s a case), REPS (2), REPS_AGAIN
# (3 REPS, the repetitions of a pair run again), LIMIT (1.5), RERUNS (3),
# WHOLE (1: also the whole-run benchmarks of the tidal inlet, 0.0625 days,
# and galveston, 1 hour; 0: without them), OUT (a folder for the JSON files;
# a temporary one by default).
set -u
build=${1:-build/release}
prog_re=${2:-.}
bench_re=${3:-.}
BUSY=${BUSY:-8}
MIN_TIME=${MIN_TIME:-0.05}
REPS=${REPS:-2}
REPS_AGAIN=${REPS_AGAIN:-$((3 * REPS))}
LIMIT=${LIMIT:-1.5}
RERUNS=${RERUNS:-3}
WHOLE=${WHOLE:-1}
here=$(cd "$(dirname "$0")" && pwd)
out=${OUT:-$(mktemp -d /tmp/bench_threads.XXXXXX)}
mkdir -p "$out"

if [ ! -d "$build/bench" ]; then
  echo "no benchmarks in $build/bench (configure with -DVRX_BUILD_BENCH=ON)" >&2
  exit 2
fi

unset OMP_WAIT_POLICY GOMP_SPINCOUNT OMP_NUM_THREADS VRX_BENCH_WAIT_POLICY
export VRX_BENCH_DAYS=${VRX_BENCH_DAYS:-0.0625} VRX_BENCH_HOURS=${VRX_BENCH_HOURS:-1}

busy_pids=()
stop_busy() {
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${busy_pids[@]}"; do wait "$p" 2>/dev/null; done
  busy_pids=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for ((k = 0; k < BUSY; ++k)); do
  yes >/dev/null &
  busy_pids+=($!)
done
sleep 0.5

# Programs: every benchmark but the whole runs that take minutes (the
# program-run policy benchmark starts its own busy processes; the sediment
# run has no thread count).
progs=()
for p in "$build"/bench/bench_*; do
  [ -x "$p" ] || continue
  name=$(basename "$p")
  case $name in
    bench_thread_policy | bench_sediment_run) continue ;;
    bench_tidal_inlet | bench_galveston) [ "$WHOLE" = 1 ] || continue ;;
  esac
  [[ $name =~ $prog_re ]] || continue
  progs+=("$p")
done

pairs() {  # the pairs of a program's list of cases: "name1 name8" lines
  python3 "$here/bench_threads_pairs.py" pairs
}

# Runs the cases of a program whose names are in the file $2, $4
# repetitions each; JSON to $3.
run_cases() {
  local prog=$1 names=$2 json=$3 reps=$4
  local filter
  filter=$(python3 "$here/bench_threads_pairs.py" filter <"$names")
  "$prog" --benchmark_filter="$filter" --benchmark_min_time="$MIN_TIME" \
    --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$json.err" || true
}

printf '%-62s %10s %10s %7s %7s %5s\n' benchmark t1_ms t8_ms ratio cpu team
status=0
for prog in "${progs[@]}"; do
  name=$(basename "$prog")
  "$prog" --benchmark_list_tests=true 2>/dev/null | grep -E -- "$bench_re" | pairs >"$out/$name.pairs"
  [ -s "$out/$name.pairs" ] || continue
  tr ' ' '\n' <"$out/$name.pairs" >"$out/$name.names"
  run_cases "$prog" "$out/$name.names" "$out/$name.0.json" "$REPS"
  jsons=("$out/$name.0.json")
  for ((r = 1; r <= RERUNS; ++r)); do
    python3 "$here/bench_threads_pairs.py" over "$LIMIT" "$out/$name.pairs" "${jsons[@]}" >"$out/$name.again"
    [ -s "$out/$name.again" ] || break
    run_cases "$prog" "$out/$name.again" "$out/$name.$r.json" "$REPS_AGAIN"
    jsons+=("$out/$name.$r.json")
  done
  python3 "$here/bench_threads_pairs.py" table "$LIMIT" "$out/$name.pairs" "${jsons[@]}" || status=1
done
exit $status
