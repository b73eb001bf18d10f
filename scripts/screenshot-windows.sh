#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the real tieba-harvester.exe under Wine on
# a virtual X server, after a harvest of the sample thread (3 pages, "@"
# ticked) typed and clicked in from outside by window_driver.exe. Wine draws
# the window's frame itself, so the picture is the window's rectangle cut out
# of the screen.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${WINDOWS_BUILD_DIR:-build/windows}
export WINEPREFIX=$PWD/$out/wine
export WINEDEBUG=-all
export LC_ALL=C.UTF-8

if [[ -z "${DISPLAY_READY:-}" ]]; then
  scripts/setup.sh xvfb xauth imagemagick

  # The Wine prefix with its fonts and the Linux sample server come from a
  # full run of build-windows.sh; after one, only the two programs are brought
  # up to date.
  if [[ ! -f $WINEPREFIX/.tieba-window-fonts || ! -f $WINEPREFIX/drive_c/windows/Fonts/marlett.ttf ||
    ! -x $out/host/tools/tieba-sample-server ]]; then
    scripts/build-windows.sh
  fi
  cmake --build "$out/x86_64/build" --target tieba-harvester window_driver
  cmake --build "$out/host" --target tieba-sample-server

  exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

source scripts/lib/sample_server.sh
source scripts/lib/wine_session.sh
work=$(mktemp -d)
trap 'stop_sample_servers; release_wine_session; rm -rf "$work"' EXIT
hold_wine_session
start_sample_server "$out"/host/tools/tieba-sample-server "$work/server" --max-seconds 120
address=$sample_server_first

wine "$out/x86_64/build/tests/windows/window_driver.exe" "Z:$PWD/$out/x86_64/build/app/tieba-harvester.exe" \
  --address "$address" --pages 3 --at --hold-ms 6000 >"$work/driver" &
driver_pid=$!
for _ in $(seq 300); do grep -q '^results-lines:' "$work/driver" && break; sleep 0.1; done
grep -q '^results-lines:' "$work/driver" || { echo "screenshot-windows: no run" >&2; exit 1; }
read -r x y w h < <(sed -n 's/^rect: //p' "$work/driver")
# The caret and the last repaint settle.
sleep 1
import -window root -crop "${w}x${h}+${x}+${y}" +repage docs/screenshot-windows.png
wait "$driver_pid"
grep -q '^exit-code: 0$' "$work/driver" || { echo "screenshot-windows: the program did not end well" >&2; exit 1; }
echo "wrote docs/screenshot-windows.png ($(sed -n 's/^results-lines: //p' "$work/driver") names)"
