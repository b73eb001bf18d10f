#!/usr/bin/env bash
# tieba-harvest.exe under Wine beside the Linux tieba-harvest, both reading the
# same threads from one Linux tieba-sample-server: for every case below the
# two must write the same bytes to standard output and to standard error and
# end with the same exit status. Both run in one folder that holds the files
# the cases read (an address list, a cookie file, a folder where a file
# belongs); a case with --output @OUT@ writes linux.names and wine.names over
# an older file each, which must end up the same bytes with no temporary file
# left beside them. @NULL@ is the null device, /dev/null on Linux and NUL on
# Windows: it is written in place, and no file may appear in the folder.
#
#   tests/windows/harvest_cli_twins.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR holds app/tieba-harvest and tools/tieba-sample-server,
# WINDOWS_BUILD_DIR app/tieba-harvest.exe; WINEPREFIX names the Wine prefix.
# TIEBA_TWINS_CTRL_C=0 leaves out the Ctrl-C cases, for a Wine that cannot
# hand a Ctrl-C to a program (the 32-bit one under qemu crashes on SIGINT,
# its own programs too).
set -euo pipefail
linux_build=$1
windows_build=$2
linux=$linux_build/app/tieba-harvest
exe=$windows_build/app/tieba-harvest.exe
export WINEDEBUG=-all
# Wine hands the program its arguments decoded from this locale.
export LC_ALL=C.UTF-8

source "$(dirname "$0")/../../scripts/lib/sample_server.sh"
source "$(dirname "$0")/../../scripts/lib/wine_session.sh"
work=$(mktemp -d)
trap 'stop_sample_servers; release_wine_session; rm -rf "$work"' EXIT
# One Wine session for every case: no case starts while the session of the
# one before is shutting down.
hold_wine_session
start_sample_server "$linux_build/tools/tieba-sample-server" "$work/server" --max-seconds 600
base=$sample_server_base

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
  "--output folder $base/p/1001"                  # a folder: status 3, no request
  "--output - --pages 2 $base/p/1001"             # standard output
  "--output @NULL@ --pages 2 $base/p/1001"        # written in place: status 0
  "--output=@NULL@ --pages 3 $base/p/3003"        # a failed page: status 1
)

# Runs case $1 on both sides and compares what they wrote.
failed=0
compare() {
  local c=$1 what bytes linux_status wine_status files
  read -r -a args <<<"$c"
  set +e
  for side in linux wine; do
    echo "the names of an earlier run" >"$side.names"
  done
  files=$(ls)
  local linux_args=("${args[@]//@OUT@/linux.names}") wine_args=("${args[@]//@OUT@/wine.names}")
  "$linux" "${linux_args[@]//@NULL@//dev/null}" <list.txt >linux.out 2>linux.err
  linux_status=$?
  wine "$exe" "${wine_args[@]//@NULL@/NUL}" <list.txt >wine.out 2>wine.err
  wine_status=$?
  set -e
  what=""
  if [[ $c == *@OUT@* ]]; then
    cmp -s linux.names wine.names || what+=" the --output files differ;"
    ! compgen -G '*.partial-*' >/dev/null || what+=" a temporary file stayed: $(echo *.partial-*);"
    rm -f ./*.partial-*
  fi
  [[ $c != *@NULL@* || $(ls) == "$files" ]] || what+=" files appeared: $(comm -13 <(echo "$files") <(ls));"
  [[ $linux_status == "$wine_status" ]] || what+=" exit status $linux_status vs $wine_status;"
  cmp -s linux.out wine.out || what+=" standard output differs;"
  cmp -s linux.err wine.err || what+=" standard error differs;"
  if [[ -z $what ]]; then
    bytes=$(wc -c <linux.out)
    [[ $c != *@OUT@* ]] || bytes=$(wc -c <linux.names)
    echo "same: ${TIEBA_CLIENT_API:+TIEBA_CLIENT_API=$TIEBA_CLIENT_API }tieba-harvest $c" \
      "(status $linux_status, $bytes bytes)"
  else
    echo "DIFFERENT: tieba-harvest $c:$what"
    diff <(od -c linux.out) <(od -c wine.out) | head -n 20 || true
    diff linux.err wine.err | head -n 20 || true
    failed=1
  fi
}
for c in "${cases[@]}"; do compare "$c"; done

# The forum in its 2026 form: thread pages without poster tags, the names
# from the client interface, which the sample server plays at its own
# address (Wine hands the environment to the Windows program).
client_cases=(
  "--pages 3 $base/p/2026"                               # the shell page, then the interface
  "--pages 2 --raw --at $base/p/2620"                    # gzip-encoded answers
  "--source client --replies --format tsv $base/p/2026"  # replies over two floor pages
  "--source client --names shown --format jsonl $base/p/2026"
  "--pages 2 $base/p/5005 $base/p/1001"                  # the verification page; tags
  "--pages 4 --source=client $base/p/2026"               # no page past the third: status 0
  "--pages all $base/p/2026"                             # every page the interface counts
  "--pages all --format tsv $base/p/1001"                # poster tags: the count asked once
  "--pages all $base/p/2002"                             # no count to be had: status 1
  "--pages all 【分享】$base/p/10989983023?share=9105&see_lz=0&unique=9F3A&pn=4，点开"
  "--pages 2 $base/p/10989983023?see_lz=1"               # the thread starter's posts
  "--source client --pages 3 $base/p/10989983023?see_lz=1"  # lz 1
  "--retry 1 $base/p/4291"                               # 429 with Retry-After, then the posts
  "--retry 1 --delay 0.05 $base/p/4011"                  # asked to slow down: status 1
  "$base/p/220034"
  "--format jsonl $base/p/2323 $base/p/2324"            # names as the forum wrote them
  "--raw --at $base/p/2323 $base/p/2324"                 # their code page 936 forms
  "--names shown --format tsv $base/p/2324"              # uid, portrait, a shown name missing
  "--unique --pages 2 $base/p/2323 $base/p/2324 $base/p/2026"
  "$base/p/2604"                                         # errorno 4: status 1
  "--retry 1 --delay 0.05 $base/p/2640"                  # an HTML page: a refusal
  "--source client $base/f?kw=x $base/p/2620"            # no thread number: status 2
  "--source page --names shown $base/p/2026"             # bad usage
  # A forum's newest threads, from the thread list call.
  "--forum 示例 --threads 50 --pages all --unique"       # both page forms, each poster once
  "--forum 示例吧 --threads 120 --source client --format tsv"  # two list pages, 30003 once
  "--threads 100 --format jsonl --forum $base/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8"  # one page
  "--threads 3 --raw --forum $base/f?kw=%CA%BE%C0%FD"    # GBK, no ie
  "--forum 热闹 --pages all"                             # the feed form
  "--forum 没有 $base/p/1001"                            # unknown forum: status 1
  "--retry 1 --forum 慢慢 --source client"               # 429, then the list
  "--forum 吧 $base/p/1001"                              # no forum: status 2
)
export TIEBA_CLIENT_API=$base
for c in "${client_cases[@]}"; do compare "$c"; done
TIEBA_CLIENT_API=$base/c/f compare "$base/p/2026"        # no base address: status 2
# Nothing listens at the first address: the calls go to the second.
TIEBA_CLIENT_API="http://127.0.0.1:1,$base" compare "--pages 2 $base/p/2026 $base/p/2620"
unset TIEBA_CLIENT_API

# Ctrl-C (SIGINT; Wine hands it to the program as a console control event):
# each side runs in the background, is interrupted once the line named has
# appeared on its standard error, and must end within the seconds given, with
# the status given and its standard error ending in the line given. How many
# pages came before the Ctrl-C differs from run to run, so the two sides are
# held to the same rules rather than compared byte for byte.
interrupt() {  # side wait-for-line signals-to-send within-seconds args...
  local side=$1 line=$2 signals=$3 within=$4 pid start i
  shift 4
  echo "the names of an earlier run" >"$side.names"
  # Both start with the stop signals as a terminal's foreground program gets
  # them, whatever this script inherited: under nohup SIGHUP comes ignored,
  # and Wine, which takes no SIGHUP, kept ignoring it.
  local start_plain=(env --default-signal=HUP,INT,TERM)
  if [[ $side == linux ]]; then
    "${start_plain[@]}" "$linux" "${@//@OUT@/$side.names}" >"$side.out" 2>"$side.err" </dev/null &
  else
    "${start_plain[@]}" wine "$exe" "${@//@OUT@/$side.names}" >"$side.out" 2>"$side.err" \
      </dev/null &
  fi
  pid=$!
  if [[ -z $line ]]; then
    sleep 1.5
  else
    for _ in $(seq 600); do grep -q "$line" "$side.err" && break; sleep 0.05; done
  fi
  start=$SECONDS
  for ((i = 0; i < signals; i++)); do
    kill -"${interrupt_signal:-INT}" "$pid" 2>/dev/null || true
    sleep 0.3
  done
  for _ in $(seq $((within * 20))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "still running $within s after the Ctrl-C"
    return
  fi
  set +e
  wait "$pid"
  echo "status $?, $((SECONDS - start)) s"
  set -e
}
# Whole pages of /p/9009 only: page k's 30 names are user<k>_0 .. user<k>_29.
whole_pages() {  # names-file
  awk '{ want = "user" int((NR - 1) / 30) + 1 "_" (NR - 1) % 30 } $0 != want { bad = 1 }
       END { exit (bad || NR == 0 || NR % 30) ? 1 : 0 }' "$1"
}
start_sample_server "$linux_build/tools/tieba-sample-server" "$work/slow-server" \
  --delay-ms 60000 --max-seconds 600
slow_base=$sample_server_base
ctrl_c_sides="linux wine"
if [[ ${TIEBA_TWINS_CTRL_C:-1} == 0 ]]; then
  ctrl_c_sides=""
  echo "left out: Ctrl-C (this Wine cannot hand one to a program)"
fi
for side in $ctrl_c_sides; do
  what=""
  # The first Ctrl-C stops the run after the page in progress; the names of
  # the pages done are still written, and the program says so.
  ended=$(interrupt "$side" "page 3 of 200" 1 20 --output @OUT@ --pages 200 --delay 0.05 "$base/p/9009")
  [[ $ended == "status 130,"* ]] || what+=" a Ctrl-C during the run: $ended;"
  last=$(tr '\r' '\n' <"$side.err" | grep -v '^$' | tail -n 1)
  pages=$(sed -n 's/^tieba-harvest: stopped by Ctrl-C after \([0-9]*\) pages; the names harvested so far are written$/\1/p' <<<"$last")
  [[ -n $pages ]] || what+=" last line \"$last\";"
  whole_pages "$side.names" || what+=" the names written are not whole pages;"
  [[ -z $pages ]] || (($(wc -l <"$side.names") == pages * 30)) ||
    what+=" $(wc -l <"$side.names") names for $pages pages;"
  # A Ctrl-C during --delay ends the wait at once.
  ended=$(interrupt "$side" "page 1 of 3" 1 5 --pages 3 --delay 60 "$base/p/1001")
  [[ $ended == "status 130,"* ]] || what+=" a Ctrl-C during --delay: $ended;"
  # A second Ctrl-C ends the program while the first abandons a page that
  # takes a minute to come; before the first page nothing is written either
  # way, so the older --output file stays as it was.
  twice=$(interrupt "$side" "" 2 5 --output @OUT@ --pages 3 "$slow_base/p/1001")
  [[ $twice == "status 130,"* ]] || what+=" a second Ctrl-C: $twice;"
  [[ $(cat "$side.names") == "the names of an earlier run" ]] || what+=" the older --output file changed;"
  ! compgen -G '*.partial-*' >/dev/null || what+=" a temporary file stayed: $(echo *.partial-*);"
  rm -f ./*.partial-*
  if [[ -z $what ]]; then
    echo "same: Ctrl-C on $side (stopped after $pages pages; during --delay; twice: $twice)"
  else
    echo "DIFFERENT: Ctrl-C on $side:$what"
    tail -n 3 "$side.err"
    failed=1
  fi
done
# Wine hands SIGTERM and SIGHUP to no Windows program: it ends at once, its
# names are lost, but the older --output file stays as it was and the
# temporary file, doomed until the run is over, goes with the process.
what=""
for signal in TERM HUP; do
  ended=$(interrupt_signal=$signal interrupt wine "page 3 of 200" 1 10 \
    --output @OUT@ --pages 200 --delay 0.05 "$base/p/9009")
  [[ $ended == "status $((128 + $(kill -l "$signal"))),"* ]] || what+=" SIG$signal: $ended;"
  [[ $(cat wine.names) == "the names of an earlier run" ]] || what+=" SIG$signal changed the file;"
  # The Wine server closes the handles of a process it lost a moment later.
  for _ in $(seq 40); do compgen -G '*.partial-*' >/dev/null || break; sleep 0.05; done
  ! compgen -G '*.partial-*' >/dev/null || what+=" SIG$signal left $(echo *.partial-*);"
  rm -f ./*.partial-*
done
if [[ -z $what ]]; then
  echo "same: SIGTERM and SIGHUP on wine leave the older file and no temporary file"
else
  echo "DIFFERENT: SIGTERM and SIGHUP on wine:$what"
  failed=1
fi
exit "$failed"
