#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (run as root).
set -euo pipefail
pkgs=(build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev libhdf5-dev
      libaec-dev zlib1g-dev libgctp-dev hdf5-tools python3-h5py strace)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
