#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window, under a virtual X server, after a
# harvest of the sample thread typed and clicked in as a person would.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh xvfb xauth xdotool imagemagick

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tieba-harvester tieba-window-layout tieba-sample-server

if [[ -z "${DISPLAY_READY:-}" ]]; then
  exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi

out=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$out"' EXIT
source scripts/lib/sample_server.sh
start_sample_server "$build"/tools/tieba-sample-server "$out/server" --max-seconds 120
address=$sample_server_first

"$build"/app/tieba-harvester &
win=$(timeout 20 xdotool search --sync --onlyvisible --class tieba-harvester | head -n 1)
sleep 1

# Clicks the middle of a control, found by its key in the window's layout.
layout=$("$build"/tools/tieba-window-layout)
click() {
  local x y
  read -r x y < <(awk -v key="$1" '$1 == key { print $3 + int($5 / 2), $4 + int($6 / 2) }' <<<"$layout")
  [[ -n "$x" ]] || { echo "no control \"$1\" in the layout" >&2; exit 1; }
  xdotool mousemove --window "$win" "$x" "$y" click 1
  sleep 0.3
}
click address
xdotool key --window "$win" ctrl+a
xdotool type --delay 5 "$address"
click page-count
xdotool key --window "$win" ctrl+a
xdotool type "3"
click at-prefix
click start
sleep 3
import -window "$win" docs/screenshot.png
echo "wrote docs/screenshot.png"
