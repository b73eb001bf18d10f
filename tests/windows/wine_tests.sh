#!/usr/bin/env bash
# Every test of the Windows build under Wine, in one Wine session held from
# the first to the last (no program meets a wine server that is going away):
# the test programs (ctest), the request tests, tieba-harvest.exe beside the
# Linux tieba-harvest, and the real tieba-harvester.exe worked through its
# window. At the end the session is ended, so no Wine program or server is
# left running. scripts/build-windows.sh runs it after its builds.
#
#   tests/windows/wine_tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR and WINDOWS_BUILD_DIR are the builds build-windows.sh makes
# (its host and x86_64/build); WINEPREFIX names the Wine prefix,
# TIEBA_NODE_ANSWERS the RegExp answers, WINDOWS_JOBS how many tests run at
# once (2). Needs an X display (xvfb-run): the window's tests create real
# windows, and a Wine session shows them on the display it started on.
set -euo pipefail
host=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
cd "$(dirname "$0")/../.."
jobs=${WINDOWS_JOBS:-2}
export WINEDEBUG=-all
[[ -n ${DISPLAY:-} ]] || { echo "wine_tests: needs an X display" >&2; exit 1; }

source scripts/lib/step.sh
source scripts/lib/wine_session.sh
trap release_wine_session EXIT
hold_wine_session

# The names of the tests of the last ctest run that failed without printing a
# byte: their program never reached its main (the Wine loader gave up on it,
# seen once in about 150 runs of 148 tests, with the same program passing
# every time after). Any other failure is the program's own.
tests_that_never_started() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); name = $0 }
    /^Output:$/ { reading = 1; printed = 0; getline; next }
    /^<end of output>$/ { reading = 0; next }
    reading { printed = 1; next }
    /^Test Failed\.$/ && !printed { print name }
  ' "$build/Testing/Temporary/LastTest.log"
}

step "tests under Wine"
if ! ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs"; then
  mapfile -t silent < <(tests_that_never_started)
  failed=$(grep -c . "$build/Testing/Temporary/LastTestsFailed.log" || true)
  if ((${#silent[@]} == 0 || ${#silent[@]} != failed)); then
    exit 1
  fi
  echo "wine_tests: ${#silent[@]} test(s) never started under Wine; once more: ${silent[*]}"
  ctest --test-dir "$build" --output-on-failure --timeout 300 --rerun-failed
fi
step_done "tests under Wine"

# The request tests with their servers here and every request run by the
# Windows code under Wine.
step "request tests under Wine"
tests/windows/request_tests.sh "$host" "$build"
step_done "request tests under Wine"

# tieba-harvest.exe beside the Linux tieba-harvest: the same bytes out and the
# same exit status for the same threads and options.
step "tieba-harvest.exe beside the Linux tieba-harvest"
tests/windows/harvest_cli_twins.sh "$host" "$build"
step_done "tieba-harvest.exe beside the Linux tieba-harvest"

# The real tieba-harvester.exe worked from outside through its window: the
# export file of each run must hold the bytes the Linux tieba-harvest --raw
# writes, a bad address must bring up its message box, the keys must walk the
# window.
step "tieba-harvester.exe end to end"
tests/windows/harvester_window_e2e.sh "$host" "$build"
step_done "tieba-harvester.exe end to end"
