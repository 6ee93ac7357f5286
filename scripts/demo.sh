#!/usr/bin/env bash
# Builds the system and runs its end-to-end demo: the engine core's version, then the input
# method driven by siphost on the sample device tree (build/release/device): words typed on
# the predictive full keyboard and 12-key pad with the commands the keyboard posts and
# Lexcore's candidates after each key, the same keyboards typing into an application that
# takes no engine input, and pictures of the keyboards in build/demo/; then the Chinese
# databases attached, verified and their modes selected.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"

bin=build/release/bin
demo=build/demo
mkdir -p "$demo"
: >"$demo/debug.log"

build/release/bin/typhra-demo "$@"

# The input method's own log lines (the debugger output) go to a file beside the pictures.
siphost() {
  if ! "$bin/siphost" "$@" 2>>"$demo/debug.log"; then
    echo "siphost failed; the end of $demo/debug.log:" >&2
    tail -n 20 "$demo/debug.log" >&2
    exit 1
  fi
}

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
echo "Pictures: $demo/full_keyboard.png $demo/full_keyboard_pressed.png $demo/keypad.png $demo/keypad_pressed.png"
echo "          $demo/full_keyboard_bubble.png $demo/full_keyboard_accents.png"

echo
echo "== The Chinese databases: checksum, version, the modes each offers"
qor=build/release/device/Windows/programs/Quenda/Qor
if [[ -f "$qor/QorChn225.Ldb" && -f "$qor/QorChn224.Ldb" ]]; then
  "$bin/typhra-chinese" "$qor/QorChn225.Ldb" "$qor/QorChn224.Ldb=224"
else
  echo "the Chinese databases were not generated (the rime word data is missing)" >&2
  exit 1
fi
