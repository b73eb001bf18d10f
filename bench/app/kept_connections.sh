#!/usr/bin/env bash
# Whole-process timing of a 100-page harvest over TLS with a simulated round
# trip of 40 ms, with kept connections (the default) and with a new
# connection for every page (TIEBA_BENCH_FRESH_CONNECTIONS=1, a benchmark
# aid), run in turns against one sample server.
#
#   bench/app/kept_connections.sh [BUILD_DIR] [ROUNDS] [DELAY_MS]
#
# The sample server waits DELAY_MS before every answer and once per handshake
# of a new connection (TCP, then TLS), so a new connection costs three round
# trips per page and a kept one one. Prints min/median/max wall seconds of
# each and the ratio of the medians.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
rounds=${2:-5}
delay=${3:-40}
pages=100

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_BENCH=ON >/dev/null
cmake --build "$build" --target tieba-harvest tieba-sample-server >/dev/null

source scripts/lib/sample_server.sh
work=$(mktemp -d)
trap 'stop_sample_servers; rm -rf "$work"' EXIT
start_sample_server "$build"/tools/tieba-sample-server "$work/server" \
  --tls --delay-ms "$delay" --max-seconds 1800
for _ in $(seq 100); do grep -q '^  certificate ' "$work/server" 2>/dev/null && break; sleep 0.1; done
export SSL_CERT_FILE=$(sed -n 's/^  certificate //p' "$work/server")
# The run takes an address only when it holds "http://" somewhere; an https
# thread is given with it in a query parameter the server ignores. Page k is
# then ".../p/9009?from=http://?pn=k".
thread="$sample_server_base/p/9009?from=http://"

# Wall seconds of one run; fails when a page failed or names are missing.
measure() {
  /usr/bin/time -f '%e' -o "$work/t" "$@" --pages "$pages" "$thread" >"$work/names" 2>"$work/err"
  [[ $(wc -l <"$work/names") -eq $((pages * 30)) ]] || { cat "$work/err" >&2; exit 1; }
  cat "$work/t"
}
stats() { sort -n | awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2;
                                        printf "%.3f %.3f %.3f\n", a[1], m, a[NR]}'; }

: >"$work/kept"; : >"$work/fresh"
for _ in $(seq "$rounds"); do
  measure "$build"/app/tieba-harvest >>"$work/kept"
  TIEBA_BENCH_FRESH_CONNECTIONS=1 measure "$build"/app/tieba-harvest >>"$work/fresh"
done
read -r kmin kmed kmax < <(stats <"$work/kept")
read -r fmin fmed fmax < <(stats <"$work/fresh")
echo "$pages pages over TLS, ${delay} ms round trip, $rounds rounds (min / median / max wall s)"
echo "kept connections: $kmin / $kmed / $kmax"
echo "new connections:  $fmin / $fmed / $fmax"
awk -v k="$kmed" -v f="$fmed" 'BEGIN {printf "kept connections are %.2fx faster (median)\n", f / k}'
