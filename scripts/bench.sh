#!/usr/bin/env bash
# Runs benchmark programs of the release build (default: the Chinese per-key one,
# chinese_bench; others: lexcore_bench, lexcore_text_bench). First installs, when
# missing, what the benchmarks compare with: presage (the English text benchmark's
# peer) and librime with its luna_pinyin, stroke and cangjie5 data (the Chinese
# one's). Only the benchmark programs use them; the build itself does not need them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh

peers=(presage librime-dev rime-data-luna-pinyin rime-data-stroke rime-data-cangjie5)
missing=()
for p in "${peers[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
      echo "warning: could not install ${missing[*]}: the benchmarks run without them" >&2
  else
    echo "warning: ${missing[*]} missing (run as root to install them): the benchmarks run without them" >&2
  fi
fi

programs=("$@")
((${#programs[@]})) || programs=(chinese_bench)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j4 --target "${programs[@]}"
for p in "${programs[@]}"; do
  echo "== $p"
  "build/release/bin/$p"
done
