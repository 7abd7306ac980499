#!/usr/bin/env bash
# Installs what is needed, builds the program and runs the bundled example
# case examples/inlet in out/inlet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target vrx2d
rm -rf out/inlet && mkdir -p out && cp -r examples/inlet out/inlet
build/release/src/program/vrx2d out/inlet/inlet.vxcards </dev/null
echo "Diagnostic file: out/inlet/VRX_DIAG.txt"
