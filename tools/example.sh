#!/usr/bin/env bash
# Installs what is needed, builds the program and runs the bundled example
# cases, each in out/<name> (a copy of examples/<name>): all of them, or
# those named (bash tools/example.sh beach). Says at the end which files each
# run wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  names=("$@")
else
  names=()
  for d in examples/*/; do names+=("$(basename "$d")"); done
fi
for name in "${names[@]}"; do
  if [[ ! -d "examples/$name" ]]; then
    echo "No example named $name (examples/: $(ls examples | tr '\n' ' '))" >&2
    exit 1
  fi
done
bash tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target vrx2d
exe="$PWD/build/release/src/program/vrx2d"
for name in "${names[@]}"; do
  rm -rf "out/$name" && mkdir -p out && cp -r "examples/$name" "out/$name"
  (cd "out/$name" && "$exe" "$name.vxcards" </dev/null)
done
echo
for name in "${names[@]}"; do
  echo "Files written by examples/$name (in out/$name):"
  (cd "out/$name" && comm -13 <(ls "../../examples/$name") <(ls) | sed 's/^/  /')
done
