#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks included)
# with warnings as errors, runs the whole test suite, builds and checks the
# Debian package, runs the Windows build's tests under Wine, then gives every
# fuzz target a short smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# The configuration scripts/run.sh and the package use.
build=${BUILD_DIR:-build/ci}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_WERROR=ON \
  -DTIEBA_TESTS=ON -DTIEBA_BENCH=ON
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --timeout 300

# The scalar halves of the hot loops, which the i686 release runs and no
# x86-64 build does: the text and harvest tests (their differential cases
# included) once more, built without the SSE2 halves.
scalar=${SCALAR_BUILD_DIR:-build/scalar}
scalar_tests=(text/text_test text/markers_test text/replace_many_test text/scan_test
  harvest/harvest_test)
cmake -S . -B "$scalar" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_WERROR=ON \
  -DTIEBA_TESTS=ON -DTIEBA_SCALAR_LOOPS=ON >/dev/null
cmake --build "$scalar" --target "${scalar_tests[@]##*/}"
for t in "${scalar_tests[@]}"; do
  echo "scalar loops: $t"
  "$scalar/tests/$t" --gtest_brief=1
done

scripts/package-deb.sh --build "$build"

# The Windows build: cross-built, its tests run under Wine (about 8 minutes the
# first time, under one after). WINDOWS=0 leaves it out.
if [[ ${WINDOWS:-1} != 0 ]]; then
  scripts/build-windows.sh
fi

if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-30}"
fi
