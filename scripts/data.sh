#!/usr/bin/env bash
# Fetches the Debian packages that the realistic demo and benchmark data come from
# and unpacks them under build/data (nothing converted from them is committed).
data_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/data"
mkdir -p "$data_root"
fetch_data_package() {
  local pkg=$1
  [[ -d "$data_root/$pkg" ]] && return 0
  local tmp
  tmp=$(mktemp -d)
  if (cd "$tmp" && apt-get download -qq "$pkg" >/dev/null 2>&1) ||
     { apt-get update -qq >/dev/null 2>&1 && (cd "$tmp" && apt-get download -qq "$pkg" >/dev/null 2>&1); }; then
    dpkg -x "$tmp"/*.deb "$data_root/$pkg"
  else
    echo "warning: could not fetch data package $pkg" >&2
  fi
  rm -rf "$tmp"
}
