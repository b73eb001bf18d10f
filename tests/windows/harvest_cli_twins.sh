#!/usr/bin/env bash
# tieba-harvest.exe under Wine beside the Linux tieba-harvest, both reading the
# same threads from one Linux tieba-sample-server: for every case below the
# two must write the same bytes to standard output and to standard error and
# end with the same exit status. Both run in one folder that holds the files
# the cases read (an address list, a cookie file, a folder where a file
# belongs); a case with --output @OUT@ writes linux.names and wine.names over
# an older file each, which must end up the same bytes with no temporary file
# left beside them.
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

cd "$work"
printf '# two threads\r\n%s/p/1001\r\n\r\n  %s/p/2002  \r\n' "$base" "$base" >list.txt
printf '# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\ttheme\tdark\n%s\n%s\n' \
  '127.0.0.1 FALSE / FALSE 0 not a cookie line' \
  "#HttpOnly_127.0.0.1$(printf '\t')FALSE$(printf '\t')/p$(printf '\t')FALSE$(printf '\t')0$(printf '\t')login$(printf '\t')sample-user" \
  >cookies.txt
mkdir folder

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
  "--pages 2 $base/p/1001 $base/p/2002 ftp://x/p/1 $base/p/3003"  # several threads
  "--pages 2 --format tsv $base/p/1001 $base/p/2002"
  "--pages 2 --format=jsonl --at $base/p/1001 $base/p/2002"
  "--format jsonl --raw $base/p/1001"      # not together: status 2
  "--pages 2 --from list.txt --format tsv" # CRLF lines, a comment, blanks
  "--pages 1 --from - --quiet"             # the list on standard input
  "--from folder $base/p/1001"             # a folder is no list: status 2
  "--from missing.txt $base/p/1001"
  "--pages 2 --cookies cookies.txt $base/p/8008"  # logged in, one line skipped
  "--pages 2 $base/p/8008"                        # the guest's view
  "--cookies folder $base/p/8008"
  "--pages 2 --retry 2 --delay 0.05 $base/p/5050" # asked again after the check
  "--pages 2 --retry 1 $base/p/5005"              # never past the check: status 1
  "--delay 3601 $base/p/1001"
  "--pages 3 --format tsv --output @OUT@ $base/p/1001 $base/p/2002"
  "--pages 2 --raw --output=@OUT@ $base/p/2002"
  "--pages 3 --output @OUT@ $base/p/3003"         # a failed page still writes
  "--output folder/none/names.txt $base/p/1001"   # no such folder: status 3
)

failed=0
for c in "${cases[@]}"; do
  read -r -a args <<<"$c"
  set +e
  for side in linux wine; do
    echo "the names of an earlier run" >"$side.names"
  done
  "$linux" "${args[@]//@OUT@/linux.names}" <list.txt >linux.out 2>linux.err
  linux_status=$?
  wine "$exe" "${args[@]//@OUT@/wine.names}" <list.txt >wine.out 2>wine.err
  wine_status=$?
  set -e
  what=""
  if [[ $c == *@OUT@* ]]; then
    cmp -s linux.names wine.names || what+=" the --output files differ;"
    ! compgen -G '*.partial-*' >/dev/null || what+=" a temporary file stayed: $(echo *.partial-*);"
    rm -f ./*.partial-*
  fi
  [[ $linux_status == "$wine_status" ]] || what+=" exit status $linux_status vs $wine_status;"
  cmp -s linux.out wine.out || what+=" standard output differs;"
  cmp -s linux.err wine.err || what+=" standard error differs;"
  if [[ -z $what ]]; then
    bytes=$(wc -c <linux.out)
    [[ $c != *@OUT@* ]] || bytes=$(wc -c <linux.names)
    echo "same: tieba-harvest $c (status $linux_status, $bytes bytes)"
  else
    echo "DIFFERENT: tieba-harvest $c:$what"
    diff <(od -c linux.out) <(od -c wine.out) | head -n 20 || true
    diff linux.err wine.err | head -n 20 || true
    failed=1
  fi
done
exit "$failed"
