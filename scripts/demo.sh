#!/usr/bin/env bash
# Builds what the demo runs and runs it: the engine core's version, then the input method
# driven by siphost on the sample device tree (build/release/device): words typed on the
# predictive full keyboard and 12-key pad with the commands the keyboard posts and Lexcore's
# candidates after each key, German prediction, a candidate picked from the list, the
# landscape keyboard after the screen turns, the same keyboards typing into an application
# that takes no engine input, the click, vibration and hardware key, and pictures of the keyboards in build/demo/; then the Chinese
# databases attached, verified and their modes selected.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
# Only what the demo runs (siphost brings the input method, the engine libraries and the
# device tree with its databases; the small Chinese databases come from their readable
# sources, the Debian ones exist once the rime data is there);
# scripts/test.sh builds the rest.
targets=(typhra-demo typhra-list siphost typhra-chinese engine_chinese_data)
[[ -d build/data/rime-data-luna-pinyin ]] && targets+=(chinese_dbs)
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"

bin=build/release/bin
demo=build/demo
mkdir -p "$demo"
: >"$demo/debug.log"
# The input method logs from the information level up for these runs (the seed keeps errors
# only); the next build puts the registry seed back.
cat >>build/release/device/registry.txt <<'EOF'

[HKEY_LOCAL_MACHINE\SOFTWARE\Vornic\DebLogger]
"OutputType"=dword:00000001
"Severity"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Vornic\DebLogger\Zone]
EOF

echo "== The engine core on its own: its version text, then a word symbol buffer after the"
echo "   letters of \"hello\" went in: how many symbols it holds and the exact word they spell"
build/release/bin/typhra-demo "$@"

echo
echo "== The newer engine release predicts: words typed on the English full keyboard (a tap at"
echo "   each key's centre) and on the 12-key pad, the candidate list after every keystroke"
echo "   (the default marked *, the word as typed first); after each word the entry that spells"
echo "   it is accepted and learned, so \"hello\" and \"helicopter\" lead the list for \"hel\" afterwards and"
echo "   \"good\" before \"home\" for the same four keys on the pad"
build/release/bin/typhra-list hello helicopter hel
build/release/bin/typhra-list --pad good home

# The input method's own log lines (the debugger output) go to a file beside the pictures.
# What the device's drivers and services are asked ("device ..." lines: a click and a
# vibration per key press) is shown only where devices=1.
siphost() {
  local out
  if ! out="$("$bin/siphost" "$@" 2>>"$demo/debug.log")"; then
    printf '%s\n' "$out"
    echo "siphost failed; the end of $demo/debug.log:" >&2
    tail -n 20 "$demo/debug.log" >&2
    exit 1
  fi
  if [ "${devices:-0}" = 1 ]; then
    printf '%s\n' "$out"
  else
    printf '%s\n' "$out" | sed '/^device /d'
  fi
}

cat <<'EOF'

Each siphost run below starts with what the host sets up:
  host device layout ...        the user's layout and prediction settings in the registry
  ime Lexcore ...               the application's own input method and the dictionary version
  host input method ...         the input method, loaded by name and selected
  host panel X,Y WxH            where the keyboard panel sits on the 240 x 320 screen
  host icon ...                 the panel icon the input method hands over
  app command 113, 120, 114     the keyboard telling the application that its input module
                                is ready, prediction is on and it was selected
  app command 123               the layout was refreshed
Then each step ("> tap h at 144,30": the key and the point tapped), what reaches the
application ("app char", or "app command 112" for a key that went to the engine), Lexcore's
candidates after it (the default marked *) and, at the end, the application's text.
EOF

echo
echo "== Full keyboard 0D09, prediction on, the application takes engine input"
siphost --layout 0D09 --prediction on --registered \
  --type hello -e "tap space" --type world -e "tap space" \
  --snap "$demo/full_keyboard.png"

echo
echo "== 12-key pad 0A09, prediction on, the application takes engine input"
siphost --layout 0A09 --prediction on --registered \
  --snap "$demo/keypad.png" --type good -e "tap space" --type hom \
  -e "down def" --snap "$demo/keypad_pressed.png" -e up

echo
echo "== 12-key pad 0A09, prediction off (multi-tap), the application takes engine input"
siphost --layout 0A09 --prediction off --registered --type "hi you"

echo
echo "== German full keyboard 0D07 and 12-key pad 0A07, prediction on"
siphost --layout 0D07 --prediction on --registered --type ich -e "tap space" --type bin -e "tap space"
siphost --layout 0A07 --prediction on --registered --type haus -e "tap space"

echo
echo "== Full keyboard 0D09: \"hel\", the whole screen with its candidates, then the sixth tapped in the list"
siphost --layout 0D09 --prediction on --registered --type hel -e "screenshot $demo/screen.png" -e "pick 6" \
  -e "tap space"

echo
echo "== The screen turns to 320 x 240: the landscape keyboard 0C09 shows and types"
siphost --layout 0D09 --prediction on --registered --type hello -e "tap space" -e rotate \
  --snap "$demo/landscape.png" --type world -e "tap space"

echo
echo "== Full keyboard 0D09, an application that takes no engine input: characters"
siphost --layout 0D09 --prediction on --type "Hello worl" \
  -e "down d" --snap "$demo/full_keyboard_pressed.png" -e up

echo
echo "== 12-key pad 0A09, an application that takes no engine input: each key's digit"
siphost --layout 0A09 --prediction on --type good

echo
echo "== Full keyboard 0D09: a key's bubble, then a long press on e and a slide to an accent"
siphost --layout 0D09 --prediction on --type caf -e "down e" --snap "$demo/full_keyboard_bubble.png" \
  -e "wait 700" -e "move 100,10" --snap "$demo/full_keyboard_accents.png" -e up

echo
echo "== Full keyboard 0D09: the click and the vibration of each press, then the keyboard key hides the panel"
devices=1 siphost --layout 0D09 --prediction on -e "tap h" -e "tap i" -e "hwkey 5C"

echo
echo "Pictures: $demo/full_keyboard.png $demo/full_keyboard_pressed.png $demo/keypad.png $demo/keypad_pressed.png"
echo "          $demo/full_keyboard_bubble.png $demo/full_keyboard_accents.png"
echo "          $demo/landscape.png $demo/screen.png"
echo "The input method's log lines: $demo/debug.log ($(wc -l <"$demo/debug.log") lines)"
echo "To type with the mouse in a window on the desktop: $bin/siphost --window --registered"

echo
echo "== Chinese input through the host: Pinyin on the 12-key pad and the full keyboard, Bopomofo and stroke on their pads, Cangjie and Quick"
small=build/release/tests/engine_chinese
kbd=build/release/device/Windows
"$bin/typhra-chinese" --commit --type "pinyin:$kbd/QorKdb0A04.Kdb:9466453" \
  --type "pinyin:$kbd/QorKdb0D04.Kdb:zhongle" "$small/pinyin.chndb" | sed -n '/  typed /,$p'
"$bin/typhra-chinese" --commit --type "bopomofo:$kbd/QorKdb0B04.Kdb:509" "$small/bopomofo.chndb=224" |
  sed -n '/  typed /,$p'
"$bin/typhra-chinese" --commit --type "stroke:$kbd/QorKdb0E04.Kdb:2512025" "$small/strokes.chndb=224" |
  sed -n '/  typed /,$p'
"$bin/typhra-chinese" --commit --type "cangjie:$kbd/QorKdb0F04.Kdb:ab" --type "quick:$kbd/QorKdb0F04.Kdb:ah" \
  "$small/cangjie.chndb=224" | sed -n '/  typed /,$p'

echo
echo "== The Chinese databases: checksum, version, the modes each offers"
qor=build/release/device/Windows/programs/Quenda/Qor
if [[ -f "$qor/QorChn225.Ldb" && -f "$qor/QorChn224.Ldb" ]]; then
  "$bin/typhra-chinese" "$qor/QorChn225.Ldb" "$qor/QorChn224.Ldb=224"
  echo "A phrase of the essay on the Pinyin database, typed on the full keyboard and committed:"
  "$bin/typhra-chinese" --commit --type "pinyin:$kbd/QorKdb0D04.Kdb:zhongguo" "$qor/QorChn225.Ldb" |
    sed -n '/  typed /,$p'
else
  echo "the Chinese databases were not generated (the rime word data is missing)" >&2
  exit 1
fi
