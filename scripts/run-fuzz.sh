#!/usr/bin/env bash
# Runs every fuzz target of the sanitized build as a libFuzzer binary, seeded,
# for the number of inputs fuzz/runs.txt gives it (the same inputs on any
# machine), JOBS targets at a time. Each starts from a copy of its corpus;
# a failing target's log tail and its crashing input are kept and shown.
#   run-fuzz.sh [JOBS] [TARGET...]
# KV_FUZZ_RUNS, when set, replaces every target's count (for a longer local run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}
shift || true
bin=${KV_FUZZ_BIN:-$root/build/asan/fuzz}
tls=intercept_tls_get_addr=0
# A backstop only: a target that needs longer than this has grown slow, and
# the run says so rather than hang CI.
limit=${KV_FUZZ_LIMIT:-600}

declare -A runs
default_runs=
while read -r name count _; do
  case "$name" in ''|'#'*) continue ;; default) default_runs=$count ;; *) runs[$name]=$count ;; esac
done <"$root/fuzz/runs.txt"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fuzz_one() {  # fuzz_one TARGET: exit status is the target's
  local t=$1 n=${KV_FUZZ_RUNS:-${runs[$1]:-$default_runs}}
  local work=$out/$t
  mkdir -p "$work/corpus" "$work/crash"
  cp -r "$root/fuzz/corpus/${t%_fuzz}"/. "$work/corpus"/ 2>/dev/null || true
  local start=$SECONDS
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:$tls \
    "$bin/$t" -seed=1 -runs="$n" -max_total_time="$limit" -max_len=4096 \
    -artifact_prefix="$work/crash/" "$work/corpus" >"$work/log" 2>&1 || return 1
  local done_runs
  done_runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -1)
  echo "fuzz $t: ${done_runs:-?} of $n inputs in $((SECONDS - start)) s"
  [ "${done_runs:-0}" -ge "$n" ] || { echo "fuzz $t: stopped at the ${limit} s backstop"; return 1; }
}

failed=()
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  { s=0; fuzz_one "$t" || s=$?; echo "$s" >"$out/$t.status"; } &
  running=$((running + 1))
done
wait
for t in "${targets[@]}"; do
  if [ "$(cat "$out/$t.status" 2>/dev/null)" != 0 ]; then
    failed+=("$t")
    echo "---- fuzz target $t failed; its log ends:"
    tail -40 "$out/$t/log"
    for f in "$out/$t/crash"/*; do
      [ -f "$f" ] && echo "input (hex): $(od -An -v -tx1 "$f" | tr -d ' \n')"
    done
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets failed: ${failed[*]}"; exit 1; }
echo "fuzz: ${#targets[@]} targets passed"
