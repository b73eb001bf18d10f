#!/usr/bin/env bash
# tieba-harvest.exe under Wine beside the Linux tieba-harvest, both reading the
# same threads from one Linux tieba-sample-server: for every case below the
# two must write the same bytes to standard output and to standard error and
# end with the same exit status.
#
#   tests/windows/harvest_cli_twins.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR holds app/tieba-harvest and tools/tieba-sample-server,
# WINDOWS_BUILD_DIR app/tieba-harvest.exe; WINEPREFIX names the Wine prefix.
set -euo pipefail
linux_build=$1
windows_build=$2
linux=$linux_build/app/tieba-harvest
exe=$windows_build/app/tieba-harvest.exe
export WINEDEBUG=-all
# Wine hands the program its arguments decoded from this locale.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
server_pid=
trap '[[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
"$linux_build/tools/tieba-sample-server" --max-seconds 600 >"$work/server" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/server" ]] && break; sleep 0.1; done
first=$(head -n 1 "$work/server")
base=${first%/p/*}
[[ -n $base ]] || { echo "harvest_cli_twins: no sample server" >&2; exit 1; }

# One case a line: the arguments, split at blanks.
cases=(
  "--pages 3 $base/p/1001"                 # UTF-8 page, default output
  "--pages 3 --at $base/p/1001"            # with @
  "--pages 3 --raw $base/p/1001"           # the export file's bytes
  "--pages 2 $base/p/2002"                 # GBK page
  "--pages 2 --raw --at $base/p/2002"
  "--pages 3 $base/p/3003"                 # page 2 never answers: status 1
  "--pages 3 --raw $base/p/4004"           # page 2 cut short: status 1
  "--pages=2 --quiet $base/p/1001?pn=7"    # ?pn= cut off
  "--pages 1 $base/p/1001?from=中文"       # a non-ASCII argument
  "--pages 0 $base/p/1001"                 # no page
  "--pages 2 http://127.0.0.1:1/p/1"       # nothing listens: status 1
  "--pages x $base/p/1001"                 # bad usage: status 2
  "--pages 1 ftp://127.0.0.1/p/1"          # not http://: status 2
  "--bogus"
  "--help"
)

failed=0
for c in "${cases[@]}"; do
  read -r -a args <<<"$c"
  set +e
  "$linux" "${args[@]}" >"$work/linux.out" 2>"$work/linux.err"
  linux_status=$?
  wine "$exe" "${args[@]}" >"$work/wine.out" 2>"$work/wine.err"
  wine_status=$?
  set -e
  what=""
  [[ $linux_status == "$wine_status" ]] || what+=" exit status $linux_status vs $wine_status;"
  cmp -s "$work/linux.out" "$work/wine.out" || what+=" standard output differs;"
  cmp -s "$work/linux.err" "$work/wine.err" || what+=" standard error differs;"
  if [[ -z $what ]]; then
    echo "same: tieba-harvest $c (status $linux_status, $(wc -c <"$work/linux.out") bytes)"
  else
    echo "DIFFERENT: tieba-harvest $c:$what"
    diff <(od -c "$work/linux.out") <(od -c "$work/wine.out") | head -n 20 || true
    diff "$work/linux.err" "$work/wine.err" | head -n 20 || true
    failed=1
  fi
done
exit "$failed"
