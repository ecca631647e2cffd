#!/usr/bin/env bash
# The main job: builds the print host and the rendering driver, then prints
# the sample job of data/ on the shipped default configuration of the
# Corvid 4400 to a PJL + PCL XL file (sample.pcl, or the file named).
# Installs the build's Debian packages first when they are missing. The
# simulated machine lives in build/machine unless KV_MACHINE_DIR names one.
# The programs build optimised (-O2) in build/release, apart from the tests'
# build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-sample.pcl}
"$root/scripts/install-deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2
cmake --build "$root/build/release" -j "$(nproc)" --target kvprint kvdrvgfx kvdrvui
export KV_MACHINE_DIR=${KV_MACHINE_DIR:-$root/build/machine}
mkdir -p "$KV_MACHINE_DIR"
"$root/build/release/host/kvprint" "$root/data/sample.job" "$out"
