#!/usr/bin/env bash
# The 32-bit (i686) Windows build, what the zip ships, tested on this machine
# under Wine's 32-bit loader in qemu user-mode emulation
# (scripts/lib/i686_runner.sh), in one Wine session: every test program, the
# code page table beside the Linux one, the request tests, tieba-harvest.exe
# beside the Linux tieba-harvest, and tieba-harvester.exe worked through its
# window when there is an X display. scripts/build-windows.sh runs it after the tests of the
# x86-64 build.
#
#   tests/windows/i686_tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR is the host build build-windows.sh makes, WINDOWS_BUILD_DIR
# its folder (the i686 build in i686/build, the code page table beside it);
# TIEBA_NODE_ANSWERS names the RegExp answers.
#
# Under this emulation GoogleTest's report of a failed or skipped test (through
# OutputDebugStringA) ends the program, so a program that does not pass whole
# is run again from the test after the one it ended in, until every test has
# been run: each failing test is named, and none hides the ones after it.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
host=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
build=$out/i686/build
cd "$(dirname "$0")/../.."
export WINEDEBUG=-all
source scripts/lib/step.sh
source scripts/lib/i686_runner.sh

if [[ -z ${I686_TESTS_INSIDE:-} ]]; then
  step "i686 runner"
  i686_runner_setup "$out"
  step_done "i686 runner"
  I686_TESTS_INSIDE=1 i686_runner_exec "$self" "$@"
  exit
fi

source scripts/lib/wine_session.sh
trap release_wine_session EXIT
logs=$out/i686-tests
rm -rf "$logs"
mkdir -p "$logs"
failed=0

# The whole stage's bound: no test program starts after it, and none runs
# past it, so a prefix gone bad cannot eat CI's time program by program.
: "${I686_STAGE_SECONDS:=1200}"
stage_end=$((SECONDS + I686_STAGE_SECONDS))

# Holds the Wine session, its start bounded like a prefix's proof; a
# session that does not start in time has its prefix made anew, a few times.
start_session() {
  local try
  for ((try = 1; try <= I686_RUNNER_TRIES; try++)); do
    WINE_SESSION_START_SECONDS=$I686_RUNNER_PROOF_SECONDS hold_wine_session && return 0
    echo "i686_tests: the Wine session did not start in $I686_RUNNER_PROOF_SECONDS s" \
      "(try $try of $I686_RUNNER_TRIES); the prefix is made anew"
    i686_runner_boot_prefix "$out/i686-runner/wineboot.log" || true
  done
  echo "FAILED: no Wine session of the 32-bit prefix would start"
  return 1
}

# Ends the session and makes the prefix anew, for a prefix gone bad.
remake_prefix() {
  release_wine_session
  i686_runner_boot_prefix "$out/i686-runner/wineboot.log" || true
  start_session
}

step "i686 Wine session"
start_session || exit 1
step_done "i686 Wine session"

# The tests of a program in the order it runs them, one a line.
list_tests() {  # exe
  wine "$1" --gtest_list_tests </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1 }
    /^  [^ ]/ { print suite $1 }'
}

# What this emulation does otherwise than Windows and wine64, not the
# programs: a test that meets it is left out here (and named), as it fails or
# hangs for the emulation's sake; wine64 and Linux run it.
declare -A emulation_artefacts=(
  # Wine's own service programs crash now and then as a session starts
  # under qemu. mingw's ftruncate64 (under std::filesystem::resize_file)
  # first checks the free space by walking the volumes, which needs Wine's
  # mount manager: without it this test's 16 MiB file gets EFBIG, where
  # SetEndOfFile itself works; now and then the program hangs there instead.
  [ReadWholeFileTest.ReadsFilesWholeAndSaysWhyNot]="a file grown past 16 MiB: EFBIG"
)

# How long one test program may run under the emulation before it counts as
# hung: the code page test alone takes 90 s to 2 minutes on an idle machine
# and went past 150 s on a loaded one.
limit=300

# How long the next program may run: its limit, or what is left of the
# stage when that is less (0 once the stage's time is up).
time_left() {
  local left=$((stage_end - SECONDS))
  ((left < 0)) && left=0
  echo $((left < limit ? left : limit))
}

# Whether test $2 of program $1 passes when it runs alone.
passes_alone() {  # exe test
  local t=${2% (*} out
  (($(time_left) > 0)) || return 1
  {
    out=$(GTEST_FILTER=$t timeout "$(time_left)" wine "$1" --gtest_color=no </dev/null 2>&1 |
      tr -d '\r')
  } 2>/dev/null || return 1
  grep -qF "[       OK ] $t (" <<<"$out"
}

# Runs test program $1 until each of its tests has run; prints one line for
# it and one for each test that did not pass, and fails when one of those
# is no artefact of the emulation. program_hung is 1 afterwards when a run
# of it was ended at its limit.
program_hung=0
run_test_program() {  # exe
  local exe=$1 name log start status t i
  program_hung=0
  name=$(basename "$exe" .exe)
  log=$logs/$name.log
  start=$SECONDS
  local -a listed=() tests=() bad=() left_out=()
  mapfile -t listed < <(list_tests "$exe")
  if ((${#listed[@]} == 0)); then
    echo "FAILED: $name lists no tests"
    return 1
  fi
  for t in "${listed[@]}"; do
    if [[ -n ${emulation_artefacts[$t]:-} ]]; then
      left_out+=("$t")
    else
      tests+=("$t")
    fi
  done
  local passed=0 from=0 filter result=0
  while ((from < ${#tests[@]})); do
    filter=$(IFS=:; echo "${tests[*]:from}")
    ((from == 0 && ${#left_out[@]} == 0)) && filter='*'
    # A crash is the program's status; the shell's own word on it would
    # come between the lines of the report.
    if (($(time_left) == 0)); then
      bad+=("(not run: the stage's $I686_STAGE_SECONDS s were up)")
      break
    fi
    set +e
    {
      GTEST_FILTER=$filter timeout "$(time_left)" wine "$exe" --gtest_color=no </dev/null \
        >"$log.run" 2>&1
      status=$?
    } 2>/dev/null
    set -e
    ((status == 124)) && program_hung=1
    tr -d '\r' <"$log.run" >>"$log"
    # The tests after the last start are run again; the one the program
    # ended in did not pass.
    for ((i = from; i < ${#tests[@]}; i++)); do
      t=${tests[i]}
      grep -qxF "[       OK ] $t" <(tr -d '\r' <"$log.run" | sed 's/ ([0-9]* ms)$//') || break
      passed=$((passed + 1))
    done
    ((status != 0 || i < ${#tests[@]})) || break
    if ((i == ${#tests[@]})); then
      bad+=("(the program, status $status after its last test)")
      break
    fi
    if tr -d '\r' <"$log.run" | grep -q "^\[  SKIPPED \] ${tests[i]}"; then
      bad+=("${tests[i]} (skipped)")
    elif tr -d '\r' <"$log.run" | grep -qxF "[ RUN      ] ${tests[i]}"; then
      bad+=("${tests[i]}")
    else
      bad+=("${tests[i]} (never started: status $status)")
    fi
    from=$((i + 1))
  done
  rm -f "$log.run"
  echo "$name: ${#tests[@]} tests, $passed passed, $((SECONDS - start)) s"
  for t in ${left_out[@]+"${left_out[@]}"}; do
    echo "  left out under the emulation (${emulation_artefacts[$t]}): $t"
  done
  for t in ${bad[@]+"${bad[@]}"}; do
    if passes_alone "$exe" "$t"; then
      # Now and then an emulated program crashes where the same test passes
      # on its own, and under wine64 always.
      echo "  passed when run again alone (the first run ended in it): $t"
    else
      echo "  FAILED: $t"
      result=1
    fi
  done
  return "$result"
}

# The code page test takes two thirds of the time under the emulation
# (about two minutes): it runs beside the others.
step "i686 test programs"
slow=$build/tests/text/codepage_test.exe
(
  status=0
  run_test_program "$slow" >"$logs/slow.report" || status=1
  echo "$status" >"$logs/slow.status"
) &
slow_pid=$!
# Two programs in a row ended at their limit: the prefix went bad. It is
# made anew and the two are run again, rather than every program after
# them waiting out its limit.
declare -A program_failed=()
hung_in_a_row=()
while read -r exe; do
  [[ $exe == "$slow" ]] && continue
  program_failed[$exe]=0
  run_test_program "$exe" || program_failed[$exe]=1
  if ((program_hung)); then hung_in_a_row+=("$exe"); else hung_in_a_row=(); fi
  if ((${#hung_in_a_row[@]} == 2)); then
    echo "i686_tests: $(basename "${hung_in_a_row[0]}") and $(basename "${hung_in_a_row[1]}")" \
      "ran into their limit; the prefix is made anew and they run again"
    wait "$slow_pid" || true
    remake_prefix || break
    for exe in "${hung_in_a_row[@]}"; do
      program_failed[$exe]=0
      run_test_program "$exe" || program_failed[$exe]=1
    done
    hung_in_a_row=()
  fi
done < <(find "$build/tests" -name '*_test.exe' | sort)
for exe in "${!program_failed[@]}"; do
  ((program_failed[$exe] == 0)) || failed=1
done
wait "$slow_pid" || true
cat "$logs/slow.report"
[[ $(cat "$logs/slow.status" 2>/dev/null) == 0 ]] || failed=1
step_done "i686 test programs"

# The code page 936 table of the system's converters, beside ICU's.
step "i686 code page table"
if ! wine "$build/tests/text/codepage_dump.exe" --compare "$out/codepage-936-linux.txt" \
  </dev/null >"$logs/codepage.log" 2>&1; then
  echo "FAILED: the i686 code page table differs from the Linux one"
  tail -n 20 "$logs/codepage.log"
  failed=1
fi
step_done "i686 code page table"

# The request tests with their servers here and every request run by the
# i686 request agent.
step "i686 request tests"
tests/windows/request_tests.sh "$host" "$build" || failed=1
step_done "i686 request tests"

# Every case but Ctrl-C: under qemu, Wine turns SIGINT into a crash of any
# 32-bit program (its own ping.exe too).
step "i686 tieba-harvest.exe beside the Linux tieba-harvest"
TIEBA_TWINS_CTRL_C=0 tests/windows/harvest_cli_twins.sh "$host" "$build" || failed=1
step_done "i686 tieba-harvest.exe beside the Linux tieba-harvest"

if [[ -n ${DISPLAY:-} ]]; then
  step "i686 tieba-harvester.exe end to end"
  # Now and then the emulated window program ends before its window shows
  # (it could not create it); the whole is then run once more.
  if ! tests/windows/harvester_window_e2e.sh "$host" "$build"; then
    echo "i686_tests: the window's end to end run again"
    tests/windows/harvester_window_e2e.sh "$host" "$build" || failed=1
  fi
  step_done "i686 tieba-harvester.exe end to end"
fi
exit "$failed"
