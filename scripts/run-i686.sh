#!/usr/bin/env bash
# Runs one 32-bit Windows program (the i686 build, what the zip ships) on this
# machine: Wine's 32-bit loader under qemu user-mode emulation, set up on
# first use under the Windows build folder (scripts/lib/i686_runner.sh).
# Standard input, output and error are the program's, and so is the exit
# status.
#
#   scripts/run-i686.sh PROGRAM.exe [ARGS...]
#   scripts/run-i686.sh build/windows/i686/build/app/tieba-harvest.exe --help
#
# WINDOWS_BUILD_DIR names the Windows build folder (build/windows).
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM.exe [ARGS...]" >&2; exit 2; }
source "$(dirname "$0")/lib/i686_runner.sh"
i686_runner_setup "${WINDOWS_BUILD_DIR:-$(dirname "$0")/../build/windows}"
export I686_RUN_LIB
I686_RUN_LIB=$(cd "$(dirname "$0")/lib" && pwd)/wine_session.sh
# Wine's own programs start with the session, their output going nowhere, so
# what the program writes is all that comes out.
# shellcheck disable=SC2016
i686_runner_exec bash -c '
  source "$I686_RUN_LIB"
  trap release_wine_session EXIT
  hold_wine_session
  set +e
  wine "$@"
  status=$?
  exit "$status"' _ "$@"
