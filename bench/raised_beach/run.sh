#!/bin/bash
# The beach example (sediment, cross-shore boundaries, waves coupled) at the
# datum and raised by each height given, each started from a file of levels,
# and each raised run's differences from the datum run (compare.py). Needs
# Debian's python3-h5py.
#
#   bench/raised_beach/run.sh PROGRAM [HEIGHT ...]      (default heights: 100 1000.125)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(cd "$(dirname "${1:?usage: run.sh PROGRAM [HEIGHT ...]}")" && pwd)/$(basename "$1")
shift
heights=("$@")
((${#heights[@]})) || heights=(100 1000.125)
scratch=$(mktemp -d)
for h in 0 "${heights[@]}"; do
  /usr/bin/python3 "$here/raise.py" "$here/../../examples/beach" "$scratch/b_$h" "$h"
  (cd "$scratch/b_$h" && "$exe" beach.vxcards > run.log 2>&1) || { echo "raised $h: the run failed; see $scratch/b_$h" >&2; exit 1; }
done
for h in "${heights[@]}"; do /usr/bin/python3 "$here/compare.py" "$scratch/b_0" "$h" "$scratch/b_$h"; done
rm -rf "$scratch"
