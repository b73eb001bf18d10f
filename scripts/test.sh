#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs the
# whole test suite (the Windows build's under Wine too), then gives every fuzz
# target a short smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${BUILD_DIR:-build/ci}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIEBA_WERROR=ON
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --timeout 300

# The Windows build: cross-built, its tests run under Wine (about 5 minutes the
# first time, under one after). WINDOWS=0 leaves it out.
if [[ ${WINDOWS:-1} != 0 ]]; then
  scripts/build-windows.sh
fi

if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-30}"
fi
