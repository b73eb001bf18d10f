#!/usr/bin/env bash
# The whole job against a fast static server: a harvest of 100 realistic
# pages (300 to 600 KB of UTF-8 markup, 30 posts each, made by
# make_thread_pages.py) served by nginx on 127.0.0.1, timed as whole
# processes beside
#   - curl fetching the same 100 pages in one process (connections kept),
#     bodies thrown away: the floor for fetching alone;
#   - a Python script with urllib and re doing the whole job;
#   - a curl | grep | cut pipeline doing the whole job;
# run in turns, ROUNDS times each.
#
#   bench/app/whole_job_static.sh [BUILD_DIR] [ROUNDS]
#
# nginx (Debian's) is installed with apt-get when missing and runs as an
# unprivileged-port server with its configuration, pages and logs in a
# temporary folder. Prints min/median/max wall seconds of each and the ratios
# of the medians to the harvest's.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD
build=${1:-build/release}
rounds=${2:-7}
pages=100

if ! command -v nginx >/dev/null 2>&1 && [[ ! -x /usr/sbin/nginx ]]; then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nginx >/dev/null
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_BENCH=ON >/dev/null
cmake --build "$build" --target tieba-harvest >/dev/null

work=$(mktemp -d)
server=
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers run as nobody when started by root: they must read the pages.
chmod 755 "$work"
mkdir -p "$work/www" "$work/tmp"
python3 "$here/bench/app/make_thread_pages.py" "$work/www/pages" "$pages"
chmod -R a+rX "$work/www"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  default_type text/html;
  charset utf-8;
  sendfile on;
  tcp_nodelay on;
  keepalive_timeout 30s;
  keepalive_requests 1000;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    # Page k of the thread is "/p/7000?pn=k".
    location = /p/7000 { try_files /pages/\$arg_pn.html =404; }
  }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" &
server=$!
thread="http://127.0.0.1:$port/p/7000"
for _ in $(seq 100); do curl -sf -o /dev/null "$thread?pn=1" && break; sleep 0.1; done

for k in $(seq "$pages"); do printf 'url = "%s?pn=%d"\noutput = /dev/null\n' "$thread" "$k"; done \
  >"$work/fetch.cfg"
for k in $(seq "$pages"); do printf 'url = "%s?pn=%d"\n' "$thread" "$k"; done >"$work/pipe.cfg"
cat >"$work/harvest.py" <<'PY'
import re
import sys
import urllib.request

TAG = re.compile(r'img username="([^"]*)" class')
base, pages = sys.argv[1], int(sys.argv[2])
out = []
for k in range(1, pages + 1):
    with urllib.request.urlopen(f"{base}?pn={k}") as response:
        page = response.read().decode("utf-8", "replace")
    seen = set()
    for name in TAG.findall(page):
        if name and name not in seen:
            seen.add(name)
            out.append(name + " \r\n")
sys.stdout.write("".join(out))
PY
cat >"$work/pipeline.sh" <<SH
curl -s -K "$work/pipe.cfg" | grep -o 'img username="[^"]*" class' | cut -d'"' -f2
SH

# Wall seconds of one run of the command (to the tenth of a millisecond, by
# the shell's clock), appended to the file named first.
measure() {
  local into=$1 start end
  shift
  start=$EPOCHREALTIME
  "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >>"$work/$into"
}
stats() { sort -n | awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2;
                                        printf "%.4f %.4f %.4f\n", a[1], m, a[NR]}'; }

for _ in $(seq "$rounds"); do
  measure harvest "$build"/app/tieba-harvest --quiet --pages "$pages" "$thread"
  names=$(wc -l <"$work/out")
  measure curl curl -s -K "$work/fetch.cfg"
  measure python python3 "$work/harvest.py" "$thread" "$pages"
  pyNames=$(wc -l <"$work/out")
  measure pipeline bash "$work/pipeline.sh"
done
[[ $names -eq $pyNames ]] || echo "warning: $names names from the harvest, $pyNames from Python" >&2

bytes=$(cat "$work"/www/pages/*.html | wc -c)
echo "$pages pages, $((bytes / pages / 1024)) KiB on average, $names names; $rounds rounds"
echo "(min / median / max wall s)"
read -r hmin hmed hmax < <(stats <"$work/harvest")
echo "tieba-harvest:        $hmin / $hmed / $hmax"
for who in curl python pipeline; do
  read -r min med max < <(stats <"$work/$who")
  case $who in
    curl) label="curl, fetch only:    " ;;
    python) label="Python urllib + re:  " ;;
    pipeline) label="curl | grep | cut:   " ;;
  esac
  awk -v l="$label" -v a="$min" -v m="$med" -v b="$max" -v h="$hmed" \
    'BEGIN {printf "%s%s / %s / %s   harvest / this = %.2f\n", l, a, m, b, h / m}'
done
