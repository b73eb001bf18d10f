#!/usr/bin/env bash
# Whole-process timing of a 100-page harvest beside curl fetching the same 100
# page addresses in one process, both keeping their connection between pages,
# run in turns against one sample server.
#
#   bench/app/harvest_vs_curl.sh [BUILD_DIR] [ROUNDS]
#
# Prints the median wall time of each, their ratio, and the harvest's peak
# memory beside a one-small-page run (the process with its libraries loaded).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
rounds=${2:-7}
pages=100

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_BENCH=ON >/dev/null
cmake --build "$build" --target tieba-harvest tieba-sample-server >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
source scripts/lib/sample_server.sh
start_sample_server "$build"/tools/tieba-sample-server "$work/server" --max-seconds 600
big=$sample_server_base/p/9009
small=$sample_server_first

for k in $(seq "$pages"); do printf 'url = "%s?pn=%d"\noutput = /dev/null\n' "$big" "$k"; done >"$work/curl.cfg"

# Wall seconds and peak KiB of one run of the command.
measure() { /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1; cat "$work/t"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

: >"$work/harvest" ; : >"$work/curl"
for _ in $(seq "$rounds"); do
  measure "$build"/app/tieba-harvest --quiet --pages "$pages" "$big" >>"$work/harvest"
  measure curl -s --config "$work/curl.cfg" >>"$work/curl"
done
base=$(measure "$build"/app/tieba-harvest --quiet --pages 1 "$small" | cut -d' ' -f2)
page=$(curl -s "$big?pn=1" | wc -c)

h=$(cut -d' ' -f1 "$work/harvest" | median)
c=$(cut -d' ' -f1 "$work/curl" | median)
peak=$(cut -d' ' -f2 "$work/harvest" | median)
echo "pages: $pages of $page bytes, $rounds rounds"
echo "tieba-harvest median wall: $h s"
echo "curl          median wall: $c s"
awk -v h="$h" -v c="$c" 'BEGIN {printf "ratio harvest/curl: %.3f\n", h / c}'
awk -v p="$peak" -v b="$base" -v s="$page" \
  'BEGIN {printf "peak memory: %d KiB, %d KiB above a one-small-page run (%.2f x the page)\n", p, p - b, (p - b) * 1024 / s}'
