#!/usr/bin/env bash
# Whole-process timing of a 100-page harvest by the x86-64 tieba-harvest.exe
# under Wine beside the Linux tieba-harvest, run in turns against one Linux
# sample server. Wine's own start is timed apart (a one-page harvest of a
# small page), so what the 100 pages cost shows on its own.
#
#   bench/app/harvest_windows_vs_linux.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [ROUNDS]
#
# LINUX_BUILD_DIR holds app/tieba-harvest and tools/tieba-sample-server,
# WINDOWS_BUILD_DIR app/tieba-harvest.exe; WINEPREFIX names the Wine prefix
# (scripts/build-windows.sh makes both builds and the prefix).
set -euo pipefail
linux_build=$1
windows_build=$2
rounds=${3:-5}
pages=100
export WINEDEBUG=-all

source "$(dirname "$0")/../../scripts/lib/sample_server.sh"
work=$(mktemp -d)
trap 'stop_sample_servers; rm -rf "$work"' EXIT
start_sample_server "$linux_build/tools/tieba-sample-server" "$work/server" --max-seconds 900
big=$sample_server_base/p/9009
small=$sample_server_first

# Wall seconds of one run of the command.
measure() { /usr/bin/time -f '%e' -o "$work/t" "$@" >/dev/null 2>&1 || true; cat "$work/t"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# A first run starts Wine and its services; every timed run finds them up.
wine "$windows_build/app/tieba-harvest.exe" --quiet --pages 1 "$small" >/dev/null 2>&1 || true
: >"$work/linux"; : >"$work/wine"; : >"$work/wine1"
for _ in $(seq "$rounds"); do
  measure "$linux_build/app/tieba-harvest" --quiet --pages "$pages" "$big" >>"$work/linux"
  measure wine "$windows_build/app/tieba-harvest.exe" --quiet --pages "$pages" "$big" >>"$work/wine"
  measure wine "$windows_build/app/tieba-harvest.exe" --quiet --pages 1 "$small" >>"$work/wine1"
done
l=$(median <"$work/linux")
w=$(median <"$work/wine")
w1=$(median <"$work/wine1")
echo "pages: $pages of $(curl -s "$big?pn=1" | wc -c) bytes, $rounds rounds"
echo "Linux tieba-harvest          median wall: $l s"
echo "tieba-harvest.exe under Wine median wall: $w s"
echo "  of which a one-small-page run under Wine: $w1 s"
awk -v l="$l" -v w="$w" -v w1="$w1" \
  'BEGIN {printf "ratio Wine/Linux: %.3f (without the one-page run: %.3f)\n", w / l, (w - w1) / l}'
