#!/bin/bash
# Builds the program at COMMIT (the reference) in a scratch worktree, then
# runs bench_flow_cost of the Release build in build/release against it
# (configured with -DVRX_BUILD_BENCH=ON): the shared cases and the drying
# cases of bench/cases at one thread each, test and reference back to back
# (bench/bench_flow_cost.cpp names them; --benchmark_filter='/case:[3-6]'
# runs the drying cases alone).
#
#   tools/bench_flow_cost.sh COMMIT [benchmark options]
# The reference build is kept in $VRX_REF_DIR (default /tmp/vrx_ref_COMMIT)
# for later calls.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: tools/bench_flow_cost.sh COMMIT [benchmark options]}
shift
sha=$(git -C "$here" rev-parse --short "$commit")
ref=${VRX_REF_DIR:-/tmp/vrx_ref_$sha}
if [ ! -x "$ref/build/src/program/vrx2d" ]; then
  [ -d "$ref" ] || git -C "$here" worktree add --detach "$ref" "$sha"
  cmake -S "$ref" -B "$ref/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$ref/build" -j4 --target vrx2d
fi
cmake --build "$here/build/release" -j4 --target bench_flow_cost vrx2d
VRX_BENCH_REF_EXE="$ref/build/src/program/vrx2d" \
  "$here/build/release/bench/bench_flow_cost" --benchmark_counters_tabular=true "$@"
