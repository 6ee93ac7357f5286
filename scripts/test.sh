#!/usr/bin/env bash
# Builds the release and the sanitizer configurations and runs every test in both.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/deps.sh

jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake -S . -B build/asan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTYPHRA_SANITIZE=ON
cmake --build build/release -j "$jobs"
cmake --build build/asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
(cd build/release && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1
(cd build/asan && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1
# The fuzz targets (clang), each for 20 seconds, several at once.
bash scripts/fuzz.sh 20 "$jobs" || status=1
exit $status
