#!/bin/bash
# The cost of a run's set-up, one program against another: the beach
# example cut to one 60 s step, each run in a folder that already holds a
# whole earlier run of it (so the set-up meets the earlier files it keeps),
# the two programs in turn (A B A B ...), the CPU seconds of each whole
# process from /usr/bin/time. Prints each pair and the medians of A, B and
# A/B.
#
#   bench/setup_cost.sh PROGRAM REFERENCE_PROGRAM [PAIRS]
#   taskset -c 5 bench/setup_cost.sh build/release/src/program/vrx2d /tmp/ref/vrx2d 41
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: bench/setup_cost.sh PROGRAM REFERENCE_PROGRAM [PAIRS]"
new=${1:?$usage}
ref=${2:?$usage}
pairs=${3:-21}
[ -x /usr/bin/time ] || { echo "setup_cost.sh: /usr/bin/time is not installed (Debian package time)" >&2; exit 2; }
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
new=$(abs "$new")
ref=$(abs "$ref")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for side in A B; do
  cp -r "$here/examples/beach" "$scratch/$side"
  sed -i 's/^DURATION_RUN .*/DURATION_RUN              60 sec/' "$scratch/$side/beach.vxcards"
done
cpu() {  # folder program: the CPU seconds (user + system) of one run
  (cd "$1" && /usr/bin/time -f '%U %S' -o time.txt "$2" beach.vxcards </dev/null >/dev/null 2>&1) ||
    { echo "setup_cost.sh: $2 failed in $1" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$1/time.txt"
}
cpu "$scratch/A" "$new" >/dev/null  # the earlier run, and a warm-up
cpu "$scratch/B" "$ref" >/dev/null
: > "$scratch/pairs.txt"
for ((i = 1; i <= pairs; ++i)); do
  a=$(cpu "$scratch/A" "$new")
  b=$(cpu "$scratch/B" "$ref")
  echo "$a $b" | tee -a "$scratch/pairs.txt"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median CPU s: A $(awk '{ print $1 }' "$scratch/pairs.txt" | median)" \
     "B $(awk '{ print $2 }' "$scratch/pairs.txt" | median)" \
     "A/B $(awk '{ printf "%.4f\n", $1 / $2 }' "$scratch/pairs.txt" | median)"
