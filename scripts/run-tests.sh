#!/usr/bin/env bash
# Builds and runs every test twice: a plain GCC build, then one clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first
# error) in which every library is instrumented for coverage and the fuzz
# targets are also libFuzzer binaries, each run seeded for a fixed number of
# inputs (fuzz/runs.txt), side by side. Tests build at -O1 without debug
# information (under the sanitizers, the tests' own code at -O0) and link with
# lld. Also checks the layering of the libraries and the format of the files
# changed since main, and runs the threaded units under ThreadSanitizer.
# Installs the build's Debian packages first when they are missing.
#
# KV_CI_JOBS sets the parallel jobs (default: the processors this process may
# use), so that a small CI machine can be reproduced on a larger one. Every run
# ends with one line of phase times, also when a phase fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

jobs=${KV_CI_JOBS:-$(nproc)}
export CTEST_OUTPUT_ON_FAILURE=1
export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
test_flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1)

# Phase times: `phase NAME` closes the running phase and opens NAME.
phases=""
phase_name=""
phase_start=$SECONDS
run_start=$SECONDS
phase() {
  if [ -n "$phase_name" ]; then
    phases+="${phases:+, }$phase_name $(( (SECONDS - phase_start) / 60 ))m$(printf '%02d' $(( (SECONDS - phase_start) % 60 )))s"
  fi
  phase_name=$1
  phase_start=$SECONDS
}
summary() {
  local status=$?
  phase ""
  echo "phase times ($jobs jobs, $( [ $status -eq 0 ] && echo passed || echo "failed: $status")):" \
    "$phases; total $(( (SECONDS - run_start) / 60 ))m$(printf '%02d' $(( (SECONDS - run_start) % 60 )))s"
}
trap summary EXIT

phase install
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${test_flags[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
}

phase plain-build
build "$root/build/plain"
"$root/scripts/check-layers.sh" "$root/build/plain"
phase plain-tests
ctest --test-dir "$root/build/plain" -j "$jobs"

phase asan-build
CC=clang CXX=clang++ build "$root/build/asan" -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BUILD_BENCH=OFF
# clang 14's leak checker misreads the dynamic TLS of libraries loaded with
# dlopen (the drivers) on this glibc, and its tracer faults at exit: it is
# told to leave __tls_get_addr alone.
tls=intercept_tls_get_addr=0
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:$tls
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
phase asan-tests
ctest --test-dir "$root/build/asan" -j "$jobs"

phase fuzz
# Each target runs seeded for the number of inputs fuzz/runs.txt gives it, so a
# run reaches the same inputs on any machine; `jobs` targets at a time.
KV_FUZZ_ROOT=$root KV_FUZZ_TLS=$tls "$root/scripts/run-fuzz.sh" "$jobs"
echo "all tests passed (plain and sanitized builds, fuzz targets)"

phase tsan
# The language monitor's threads under ThreadSanitizer: a small build of
# only its tests, the stand-in thread tests and the port-path host; and the
# user-interface library's keeper and job-notice threads.
tsan_targets=(kvlangmonlib_test kvwin32_thread_test kvlmhost kvlangmon kvdriverui_ui_test)
# The toolbox's usage worker, its start from the user-interface thread and
# its counter polls under the manual clock.
tsan_targets+=(kvtoolboxapp_test)
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/tsan" -G Ninja "${test_flags[@]}" \
  -DKV_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$root/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" \
  -R '^(Lm[A-Za-z]*|ManualClock|Events|Threads|CriticalSections|LibraryKeeper|UiLibraryTest|NoticeLockTest)\.|^langmon_host_'
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" -R '^(UsageWorker|PjlCounter)\.'
# The toolbox's status polling thread on the manual clock.
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" -R '^KeepAliveTest\.'
echo "language monitor and library threads passed under ThreadSanitizer"
# The toolbox bus's queue and worker, traps, and calls in flight while the
# last ticket of their context is cleared.
cmake --build "$root/build/tsan" -j "$jobs" --target kvbuscore_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" \
  -R '^(BusManagerTest|RemoteTrapTest|TrapList)\.|^BusTest\.(CallsInFlight|Traps|TwoWindows|APoll)'
# The spooler's port path: the language monitor's status thread over the
# simulated printer's port while the bus reads what it stores; channels
# freed by the last queued request.
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" \
  -R '^(PortPathTest|IOChannelReferences)\.'
# The inter-bus manager's server, worker and RPC calls over loopback, and
# the RPC stand-in's own threads.
cmake --build "$root/build/tsan" -j "$jobs" --target kvwin32_rpc_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" -R '^(InterBusTest|TwoMachineTest|RpcTest)\.'
# The bus's debug window, and two machines' windows driven against each
# other through kvrundll.
cmake --build "$root/build/tsan" -j "$jobs" --target kvrundll kvbus kvservices kvlangmon
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" \
  -R '^(DebugWindowTest\.|rundll_host_)'
echo "toolbox bus threads passed under ThreadSanitizer"
