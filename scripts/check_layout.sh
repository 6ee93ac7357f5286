#!/usr/bin/env bash
# Checks the include graph against the layout, from the headers the compiler read for each
# source (ninja's dependency log, so it runs after a build):
# - a file in platform/ includes nothing outside platform/;
# - a program's folder (typhra/, settings/, editor/, wordlist/, tools/) is included only by
#   itself, by tests/ and bench/, and through the shared pieces listed below.
# Usage: check_layout.sh <source dir> <build dir> [<ninja> | --deps <file>]
# (--deps reads a saved "ninja -t deps" listing instead of asking ninja.)
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 <source dir> <build dir> [<ninja> | --deps <file>]" >&2
  exit 2
fi
source_dir=$(realpath -m "$1")
build_dir=$(realpath -m "$2")
if [[ ${3:-} == --deps ]]; then
  listing=$(cat "$4")
else
  listing=$(cd "$build_dir" && "${3:-ninja}" -t deps)
fi

# A program's folder and the folders that may include it besides itself, tests/ and bench/;
# "from:piece" lets files under from include that piece of it.
programs="typhra settings editor wordlist tools"
shared="editor:settings/listscene tools:typhra/xml tools/siphost:wordlist/binding"

awk -v src="$source_dir/" -v build="$build_dir/" -v programs="$programs" -v shared="$shared" '
function normal(path,    parts, n, i, out, k, kept) {
  if (substr(path, 1, 1) != "/") path = build path
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (k > 0) k--; continue }
    kept[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out "/" kept[i]
  return out
}
# The path under the source folder, or "" for system headers and generated files.
function ours(path) {
  path = normal(path)
  if (index(path "/", build) == 1 || index(path, src) != 1) return ""
  return substr(path, length(src) + 1)
}
function top(path) { return substr(path, 1, index(path "/", "/") - 1) }
function under(path, folder) { return index(path "/", folder "/") == 1 }
function allowed(from, to,    t, i, pair) {
  t = top(to)
  if (top(from) == "platform") return t == "platform"
  if (!(t in program) || top(from) == t) return 1
  for (i = 1; i <= nshared; i++) {
    split(pieces[i], pair, ":")
    if (under(from, pair[1]) && under(to, pair[2])) return 1
  }
  return 0
}
BEGIN {
  n = split(programs, list, " ")
  for (i = 1; i <= n; i++) program[list[i]] = 1
  nshared = split(shared, pieces, " ")
  checked = 0
}
/^[^ \t]/ { source = ""; first = 1; next }
NF == 0 { next }
{
  path = ours($1)
  if (first) {
    first = 0
    source = path
    if (source != "" && top(source) != "tests" && top(source) != "bench") checked++
    next
  }
  if (source == "" || path == "" || top(source) == "tests" || top(source) == "bench") next
  if (!allowed(source, path)) bad[source " includes " path] = 1
}
END {
  if (checked == 0) {
    print "no compiled sources in the dependency log: build first" > "/dev/stderr"
    exit 2
  }
  status = 0
  for (line in bad) { print line; status = 1 }
  exit status
}' <<<"$listing" | sort
