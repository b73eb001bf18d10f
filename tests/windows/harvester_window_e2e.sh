#!/usr/bin/env bash
# The real tieba-harvester.exe under Wine, end to end: window_driver.exe starts
# it, types a thread address and a page count into its window, ticks "@",
# clicks start and, once the run is over, export; the export file lands on the
# Wine user's Desktop and the driver moves it here. The threads come from a
# Linux tieba-sample-server. For every case the export file must hold exactly
# the bytes the Linux tieba-harvest --raw writes for the same thread and
# options, the window must have asked the server for the same pages in the
# same order as the Linux program did, no export file may stay on the
# Desktop, and the program must end with status 0 when its window is closed.
# A bad address must bring up the message box that says so, and no request.
#
#   tests/windows/harvester_window_e2e.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR holds app/tieba-harvest and tools/tieba-sample-server,
# WINDOWS_BUILD_DIR app/tieba-harvester.exe and tests/windows/window_driver.exe;
# WINEPREFIX names the Wine prefix. Needs an X display (xvfb-run).
set -euo pipefail
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
linux=$linux_build/app/tieba-harvest
exe=$windows_build/app/tieba-harvester.exe
driver=$windows_build/tests/windows/window_driver.exe
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
[[ -n ${DISPLAY:-} ]] || { echo "harvester_window_e2e: needs an X display" >&2; exit 1; }

source "$(dirname "$0")/../../scripts/lib/sample_server.sh"
source "$(dirname "$0")/../../scripts/lib/wine_session.sh"
work=$(mktemp -d)
trap 'stop_sample_servers; release_wine_session; rm -rf "$work"' EXIT
# One Wine session for every run here, on this display.
hold_wine_session
start_sample_server "$linux_build/tools/tieba-sample-server" "$work/server" \
  --max-seconds 600 --log-requests
base=$sample_server_base

# The requests the server logging to $server_log logged since line $1 of its
# output.
requests_since() {
  tail -n +"$(($1 + 1))" "$server_log" | grep -E '^(GET|POST) ' || true
}

# The value of key in the driver's output.
fact() {
  sed -n "s/^$1: //p" "$work/driver.out" | head -n 1
}

# One case a line: thread, page count, "at" or "-" for the check box, and
# "client" when TIEBA_CLIENT_API points at the sample server for both sides.
cases=(
  "/p/1001 3 at" # UTF-8 pages
  "/p/2002 2 at" # GBK pages
  "/p/3003 3 -"  # page 2 never answers: the names of pages 1 and 3
  "/p/8800 1 at" # no post at all: an empty file
  "/p/2026 3 at client" # today's form: a shell page, the names from the client interface
  "/p/2323 1 at"        # today's names on a page: emoji, Hangul, 胡進 and 胡適
  "/p/2324 1 - client"  # the same from the client interface
)

failed=0
shown=()
n=0
# Runs one case: the address typed (or pasted) into the window, the page
# count, "at" or "-", and the client interface's base address or "".
window_case() {
  local address=$1 pages=$2 at=$3 api=$4 what mark status
  n=$((n + 1))
  if [[ -n $api ]]; then export TIEBA_CLIENT_API=$api; else unset TIEBA_CLIENT_API; fi
  what=""
  linux_args=(--pages "$pages" --raw)
  driver_args=(--address "$address" --pages "$pages" --export-to "Z:$work/window.$n")
  if [[ $at == at ]]; then
    linux_args+=(--at)
    driver_args+=(--at)
  fi
  mark=$(wc -l <"$server_log")
  "$linux" "${linux_args[@]}" "$address" >"$work/linux.$n" 2>/dev/null || true
  requests_since "$mark" >"$work/linux.requests"
  mark=$(wc -l <"$server_log")
  status=0
  wine "$driver" "Z:$exe" "${driver_args[@]}" >"$work/driver.out" 2>"$work/driver.err" || status=$?
  requests_since "$mark" >"$work/window.requests"

  [[ $status == 0 ]] || what+=" the driver failed ($status): $(tr '\n' ' ' <"$work/driver.err");"
  [[ $(fact exit-code) == 0 ]] || what+=" exit status '$(fact exit-code)' after WM_CLOSE;"
  [[ $(fact checked) == "$([[ $at == at ]] && echo 1 || echo 0)" ]] || what+=" check box $(fact checked);"
  [[ -z $(fact box) ]] || what+=" a message box: $(fact box);"
  cmp -s "$work/linux.$n" "$work/window.$n" || what+=" the export file differs from tieba-harvest --raw;"
  cmp -s "$work/linux.requests" "$work/window.requests" || what+=" other requests than tieba-harvest's;"
  [[ -s $work/window.requests ]] || what+=" no request at all;"
  exported=$(fact export)
  if [[ -z $exported ]]; then
    what+=" no export file;"
  elif [[ -e $(winepath -u "$exported" 2>/dev/null) ]]; then
    what+=" the export file stayed on the Desktop;"
  fi
  [[ -n $(fact shown-ms) ]] && shown+=("$(fact shown-ms)")
  if [[ -z $what ]]; then
    echo "same: window $address, $pages pages, $at${api:+, client}: $(fact results-lines) names," \
      "$(wc -c <"$work/window.$n") bytes, $(wc -l <"$work/window.requests") requests," \
      "window shown after $(fact shown-ms) ms, run $(fact run-ms) ms"
  else
    echo "DIFFERENT: window $address, $pages pages, $at:$what"
    diff <(od -c "$work/linux.$n") <(od -c "$work/window.$n" 2>/dev/null) | head -n 20 || true
    diff "$work/linux.requests" "$work/window.requests" | head -n 20 || true
    failed=1
  fi
}
server_log=$work/server
for c in "${cases[@]}"; do
  read -r thread pages at client <<<"$c"
  window_case "$base$thread" "$pages" "$at" "$([[ $client == client ]] && echo "$base")"
done

# Today's share text pasted whole: a title, an https share link ending in
# &pn=4, words after it; the thread in today's form over TLS (the sample
# server's own certificate, trusted through SSL_CERT_FILE on both sides; the
# Windows TLS layer matches a DNS name, so localhost), ten pages asked for
# and three read: the thread has no more.
start_sample_server "$linux_build/tools/tieba-sample-server" "$work/tls-server" \
  --max-seconds 600 --log-requests --tls
tls_base=https://localhost:${sample_server_base##*:}
export SSL_CERT_FILE=$sample_server_cert
server_log=$work/tls-server
window_case "【示例】$tls_base/p/2026?share=9105&fr=sharewise&see_lz=0&sfc=copy&unique=9F3A&pn=4 点开看看" \
  10 at "$tls_base"
unset SSL_CERT_FILE
server_log=$work/server
unset TIEBA_CLIENT_API

# A bad address: the message box says what the address must look like; no
# page is asked for and the results box stays empty. Before it is filled in,
# the keyboard: the focus starts in the address box, where typing lands, and
# Tab and Shift+Tab walk the seven controls each way round.
mark=$(wc -l <"$work/server")
status=0
wine "$driver" "Z:$exe" --keys --address "${base#http://}/p/1001" --pages 2 --at \
  >"$work/driver.out" 2>"$work/driver.err" || status=$?
what=""
[[ $status == 0 ]] || what+=" the driver failed ($status): $(tr '\n' ' ' <"$work/driver.err");"
walk="address page-count results at-prefix start export clear address"
[[ $(fact focus) == address ]] || what+=" the focus started in '$(fact focus)';"
[[ $(fact typed) == "Http://x" ]] || what+=" typing made the address '$(fact typed)';"
[[ $(fact tab-walk) == "$walk" ]] || what+=" Tab walked '$(fact tab-walk)';"
[[ $(fact shift-tab-walk) == "$(tr ' ' '\n' <<<"$walk" | tac | paste -sd ' ')" ]] ||
  what+=" Shift+Tab walked '$(fact shift-tab-walk)';"
[[ $(fact box) == "地址格式不符，请输入 http:// 开头的正确帖子地址" ]] || what+=" box text '$(fact box)';"
[[ $(fact box-caption) == "信息：" ]] || what+=" box caption '$(fact box-caption)';"
[[ $(fact results-lines) == 0 ]] || what+=" $(fact results-lines) names listed;"
[[ -z $(requests_since "$mark") ]] || what+=" pages were asked for;"
[[ $(fact exit-code) == 0 ]] || what+=" exit status '$(fact exit-code)' after WM_CLOSE;"
[[ -n $(fact shown-ms) ]] && shown+=("$(fact shown-ms)")
if [[ -z $what ]]; then
  echo "same: keys walk '$(fact tab-walk)' both ways; a bad address brings up \"$(fact box)\""
else
  echo "DIFFERENT: a bad address:$what"
  failed=1
fi

if ((${#shown[@]})); then
  sorted=$(printf '%s\n' "${shown[@]}" | sort -n)
  median=$(sed -n "$(((${#shown[@]} + 1) / 2))p" <<<"$sorted")
  echo "window shown after $(tr '\n' ' ' <<<"$sorted")ms (median $median ms)"
fi
exit "$failed"
