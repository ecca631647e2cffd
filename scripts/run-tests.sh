#!/usr/bin/env bash
# Builds and runs every test twice: a plain GCC build, then one clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first
# error) in which every library is instrumented for coverage and the fuzz
# targets are also libFuzzer binaries, each run seeded for a fixed number
# of inputs or seconds. Tests build at -O1 without debug information. Also checks the
# layering of the libraries and the format of the files changed since main.
# Installs the build's Debian packages first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
test_flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1)

"$root/scripts/check-format.sh"

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${test_flags[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
}

build "$root/build/plain"
"$root/scripts/check-layers.sh" "$root/build/plain"
ctest --test-dir "$root/build/plain" -j "$jobs"

CC=clang CXX=clang++ build "$root/build/asan" -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BUILD_BENCH=OFF
# clang 14's leak checker misreads the dynamic TLS of libraries loaded with
# dlopen (the drivers) on this glibc, and its tracer faults at exit: it is
# told to leave __tls_get_addr alone.
tls=intercept_tls_get_addr=0
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:$tls
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$root/build/asan" -j "$jobs"

# Each target runs for KV_FUZZ_RUNS inputs or KV_FUZZ_SECONDS seconds,
# whichever ends first: the targets that build a printer or a device per
# input run some tens of inputs a second under the sanitizers.
runs=${KV_FUZZ_RUNS:-100000}
seconds=${KV_FUZZ_SECONDS:-20}
# Targets with an open find recorded in fuzz/findings/; their corpora still
# replay as tests in both builds.
skip=" "
for src in "$root"/fuzz/*_fuzz.cpp; do
  t=$(basename "$src" .cpp)
  case "$skip" in *" $t "*) echo "fuzz target $t: open find, see fuzz/findings/"; continue ;; esac
  corpus="$root/fuzz/corpus/${t%_fuzz}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:$tls \
    "$root/build/asan/fuzz/$t" -seed=1 -runs="$runs" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1 \
    || { tail -40 "$work.log"; echo "fuzz target $t failed"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "all tests passed (plain and sanitized builds, fuzz targets)"

# The language monitor's threads under ThreadSanitizer: a small build of
# only its tests, the stand-in thread tests and the port-path host; and the
# user-interface library's keeper and job-notice threads.
tsan_targets=(kvlangmonlib_test kvwin32_thread_test kvlmhost kvlangmon kvdriverui_ui_test)
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/tsan" -G Ninja "${test_flags[@]}" \
  -DKV_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$root/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" \
  -R '^(Lm[A-Za-z]*|ManualClock|Events|Threads|CriticalSections|LibraryKeeper|UiLibraryTest)\.|^langmon_host_'
echo "language monitor and library threads passed under ThreadSanitizer"
