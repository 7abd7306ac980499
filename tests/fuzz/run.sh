#!/usr/bin/env bash
# Runs every reader harness of a fuzz build at once, each for the given
# number of seconds, with seed corpora gathered from the test fixtures,
# tests/fuzz/seeds and the saved inputs of tests/fuzz/corpus/<harness> (which
# the test suite replays). Findings land in <build>/fuzz_out/<harness>/artifacts;
# each harness's log is <build>/fuzz_out/<harness>.log.
#   bash tests/fuzz/run.sh build/fuzz 600 [harness ...]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?build directory}" && pwd)"
secs="${2:-600}"
shift 2 || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(control cart tel 2dm bid xys tsd xmdf wave_sim wave_dep wave_eng wave_opt
                                  met tidal adcirc wave_in h5 sal sed_inflow dredge met_grid met_curve bsw
                                  initcond)
out="$build/fuzz_out"
mkdir -p "$out"
seeds_of() {
  case "$1" in
    control) ls "$root"/examples/*/*.vxcards "$root"/tests/fuzz/seeds/control/* ;;
    cart) ls "$root"/tests/data/*.cart "$root"/tests/data/readers/*.cart "$root"/examples/*/*.cart ;;
    tel) ls "$root"/tests/data/*.tel ;;
    2dm) ls "$root"/tests/data/*.2dm ;;
    bid) ls "$root"/tests/data/*.bid "$root"/examples/*/*.bid ;;
    xys) ls "$root"/tests/data/readers/*.xys ;;
    tsd) ls "$root"/tests/data/readers/*.tsd ;;
    xmdf) "$build/tests/fuzz/fuzz_xmdf_seeds" "$out/xmdf.seeds" >/dev/null && ls "$out"/xmdf.seeds/* ;;
    wave_sim|wave_dep|wave_eng|wave_opt) ls "$root"/tests/fuzz/seeds/"$1"/* ;;
  esac
  [ -d "$root/tests/fuzz/corpus/$1" ] && ls "$root"/tests/fuzz/corpus/"$1"/*
}
# The day files of Blended Sea Winds are described by small inputs (see
# fuzz_bsw.cpp); every other harness takes its file as it stands.
extra_flags() {
  case "$1" in bsw) echo "-max_len=512" ;; esac
}
pids=()
for n in "${names[@]}"; do
  corpus="$out/$n.corpus"
  mkdir -p "$corpus" "$out/$n/artifacts" "$out/xmdf.seeds"
  seeds_of "$n" 2>/dev/null | while read -r f; do cp "$f" "$corpus/"; done
  # Fork mode keeps fuzzing after a finding (each is saved under artifacts/);
  # HDF5 keeps allocations of damaged files it could not open, so leaks are
  # not findings of the harnesses of XMDF files.
  leaks=1
  case "$n" in xmdf|h5|sal|sed_inflow|dredge|met_curve) leaks=0 ;; esac
  ( cd "$out/$n" && ASAN_OPTIONS="detect_leaks=$leaks" nice "$build/tests/fuzz/fuzz_$n" \
      -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 $(extra_flags "$n") \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$out/$n/artifacts/" "$corpus" \
      > "$out/$n.log" 2>&1 ) &
  pids+=($!)
  echo "fuzz_$n: pid $!, log $out/$n.log"
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
