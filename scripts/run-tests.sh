#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first error).
# Installs the build's Debian packages first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
}

build "$root/build/plain"
ctest --test-dir "$root/build/plain" -j "$jobs"

build "$root/build/asan" -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" -j "$jobs"
# With clang present, the fuzz targets also build as libFuzzer binaries
# (with the sanitizers) and each runs a fixed, seeded number of inputs.
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF
  targets=$(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
  cmake --build "$root/build/fuzz" -j "$jobs" --target $targets
  for t in $targets; do
    corpus="$root/fuzz/corpus/${t%_fuzz}"
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
      "$root/build/fuzz/fuzz/$t" -seed=1 -runs=20000 -max_len=4096 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1 \
      || { tail -40 "$work.log"; echo "fuzz target $t failed"; exit 1; }
    rm -rf "$work" "$work.log"
  done
fi
echo "all tests passed (plain and sanitized builds, fuzz targets)"
