#!/usr/bin/env bash
# The layout check on a made-up dependency log: it names every wrong arrow (paths as ninja
# writes them, relative to the build folder or absolute) and nothing else, and refuses a
# log without sources.
set -euo pipefail
check="$1/scripts/check_layout.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/deps.txt" <<LOG
platform/CMakeFiles/platform.dir/src/a.cpp.o: #deps 5, deps mtime 1 (VALID)
    ../../platform/src/a.cpp
    ../../platform/include/platform/types.h
    /usr/include/stdio.h
    generated.h
    ../../typhra/xml/cjxml.h

common/CMakeFiles/store.dir/b.cpp.o: #deps 2, deps mtime 1 (VALID)
    ../../common/store/b.cpp
    ../../typhra/src/EngineHost.h

typhra/CMakeFiles/typhra.dir/src/c.cpp.o: #deps 4, deps mtime 1 (STALE)
    ../../typhra/src/c.cpp
    ../../common/store/shared_mem_block.h
    ../../runtime/common/status.h
    ../../typhra/../editor/lexipad/Lexipad.h

editor/CMakeFiles/lexipad.dir/d.cpp.o: #deps 3, deps mtime 1 (VALID)
    ../../editor/lexipad/d.cpp
    ../../settings/listscene/ListSceneDialog.h
    ../../settings/typhrasettings/SettingsDialog.h

tools/CMakeFiles/tools.dir/e.cpp.o: #deps 3, deps mtime 1 (VALID)
    ../../tools/siphost/e.cpp
    ../../wordlist/binding/db_readers.h
    ../../typhra/xml/cjxml.h
tools/CMakeFiles/tools.dir/f.cpp.o: #deps 2, deps mtime 1 (VALID)
    ../../tools/layoutimg/f.cpp
    ../../wordlist/binding/db_readers.h

wordlist/CMakeFiles/g.dir/g.cpp.o: #deps 3, deps mtime 1 (VALID)
    $work/src/wordlist/wordkeep/g.cpp
    $work/src/common/store/shared_file_store.h
    $work/src/settings/typhrasettings/TyphraSettings.h

tests/CMakeFiles/h.dir/h.cpp.o: #deps 3, deps mtime 1 (VALID)
    ../../tests/editor/h.cpp
    ../../editor/lexipad/Lexipad.h
    ../../typhra/src/EngineHost.h
LOG

cat >"$work/expected.txt" <<EXPECTED
common/store/b.cpp includes typhra/src/EngineHost.h
editor/lexipad/d.cpp includes settings/typhrasettings/SettingsDialog.h
platform/src/a.cpp includes typhra/xml/cjxml.h
tools/layoutimg/f.cpp includes wordlist/binding/db_readers.h
typhra/src/c.cpp includes editor/lexipad/Lexipad.h
wordlist/wordkeep/g.cpp includes settings/typhrasettings/TyphraSettings.h
EXPECTED

status=0
bash "$check" "$work/src" "$work/src/build/release" --deps "$work/deps.txt" >"$work/found.txt" || status=$?
diff -u "$work/expected.txt" "$work/found.txt"
if ((status != 1)); then
  echo "wrong arrows were found but the check gave $status" >&2
  exit 1
fi

: >"$work/empty.txt"
status=0
bash "$check" "$work/src" "$work/src/build/release" --deps "$work/empty.txt" 2>/dev/null || status=$?
if ((status != 2)); then
  echo "an empty dependency log gave $status" >&2
  exit 1
fi
echo "layout check: every wrong arrow found"
