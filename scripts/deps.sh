#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libpng-dev libexpat1-dev fonts-dejavu-core
  libsdl2-dev xvfb
)
# ccache speeds builds up; presage is the text benchmark's peer.
optional=(ccache presage)

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The optional ones only help: go on without them if they cannot be had.
  apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi

# Data packages are unpacked into the build tree, not installed.
source "$(dirname "${BASH_SOURCE[0]}")/data.sh"
fetch_data_package onboard-data
fetch_data_package wamerican-huge
fetch_data_package wamerican-insane
fetch_data_package fortunes
for p in rime-data-luna-pinyin rime-essay rime-data-stroke rime-data-cangjie5 rime-data-quick5; do
  fetch_data_package "$p"
done
