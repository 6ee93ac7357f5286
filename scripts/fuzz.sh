#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for a bounded time, several at once.
#   scripts/fuzz.sh [SECONDS [JOBS [TARGET...]]]
# SECONDS per target (default 20), JOBS targets at a time (default: the processor count),
# TARGETs by name (registry, kdb, ...; default all). Each target keeps its corpus in
# build/fuzz/corpus/NAME (started from the seeds the project's writers made); an input that
# breaks a reader is saved in build/fuzz/crashes/NAME/ and the run fails with its log. Copy
# such an input (or a smaller one from -minimize_crash) to tests/fuzz/regressions/NAME/ to
# have the normal test build replay it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds=${1:-20}
jobs=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))

fuzz=build/fuzz
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang-19 CXX=clang++-19 cmake -S . -B "$fuzz" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTYPHRA_FUZZ=ON >/dev/null
cmake --build "$fuzz" -j "$jobs" --target fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in "$fuzz"/fuzz-seeds/*/; do targets+=("$(basename "$seeds")"); done
fi

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local name=$1 seconds=$2 fuzz=$3
  local corpus=$fuzz/corpus/$name crashes=$fuzz/crashes/$name log=$fuzz/logs/$name.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  if "$fuzz/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" "$fuzz/fuzz-seeds/$name" >"$log" 2>&1; then
    echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz_$name FOUND A FAULT: the end of $log, inputs in $crashes:" >&2
    grep -v '^\[' "$log" | tail -n 40 >&2
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$fuzz"
