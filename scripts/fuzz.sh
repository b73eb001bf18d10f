#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++-14 (ASan + UBSan, libraries
# instrumented for coverage) in their own build folder and runs each target
# for N seconds from its seeds in fuzz/seeds/<target>/. Exits non-zero when a
# target finds a crash, a leak, a time-out or undefined behaviour.
#
#   scripts/fuzz.sh --seconds 30          # every target, 30 s each
#   scripts/fuzz.sh --seconds 600 regex_search_fuzz
#
# Then every input the runs kept, and the seeds, go once more through the
# targets built with the hot loops' scalar halves (TIEBA_SCALAR_LOOPS, what
# the i686 release runs), in $FUZZ_BUILD_DIR-scalar.
#
# FUZZ_BUILD_DIR overrides build/fuzz; a crashing input is left there under
# artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
targets=()
while (($#)); do
  case "$1" in
    --seconds)
      seconds=$2
      shift 2
      ;;
    -h | --help)
      sed -n '2,16p' "$0"
      exit 0
      ;;
    *)
      targets+=("$1")
      shift
      ;;
  esac
done
((${#targets[@]})) || targets=(harvest_loop_fuzz merge_cookies_fuzz regex_search_fuzz client_answer_fuzz)

cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found" >&2
  exit 1
fi

build=${FUZZ_BUILD_DIR:-build/fuzz}
# The libraries get coverage instrumentation and the sanitizers; the fuzz
# targets add libFuzzer's main themselves.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer"
configure() {  # build folder, then further cmake options
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DTIEBA_FUZZ=ON -DTIEBA_TESTS=OFF -DTIEBA_BENCH=OFF "${@:2}" >/dev/null
}
configure "$build"
# Only the fuzz targets and the libraries they need are built.
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts"
failed=()
corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT
for target in "${targets[@]}"; do
  corpus=$corpora/$target
  mkdir "$corpus"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$target-")
  [[ -f fuzz/$target.dict ]] && args+=(-dict="fuzz/$target.dict")
  echo "fuzz: $target for ${seconds}s"
  # New inputs go to the scratch corpus; the committed seeds stay as they are.
  # The run's chatter goes to a log; its final figures are shown, and the end
  # of the log when the target found something.
  log="$build/artifacts/$target.log"
  if timeout --kill-after=30 $((seconds + 120)) "$build/fuzz/$target" "${args[@]}" \
    "$corpus" "fuzz/seeds/$target" >"$log" 2>&1; then
    grep -E '^(Done|stat::(number_of_executed_units|peak_rss_mb))' "$log" | sed 's/^/  /'
  else
    tail -n 40 "$log" >&2
    failed+=("$target")
  fi
done

scalar=$build-scalar
configure "$scalar" -DTIEBA_SCALAR_LOOPS=ON
cmake --build "$scalar" --target "${targets[@]}" >/dev/null
for target in "${targets[@]}"; do
  inputs=$(find "$corpora/$target" "fuzz/seeds/$target" -type f | wc -l)
  echo "fuzz: $target, scalar loops: $inputs inputs"
  log="$build/artifacts/$target-scalar.log"
  # -runs=0: each input of the folders once, no fuzzing.
  if ! timeout --kill-after=30 600 "$scalar/fuzz/$target" -runs=0 -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$target-scalar-" \
    "$corpora/$target" "fuzz/seeds/$target" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    failed+=("$target (scalar loops)")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets ran ${seconds}s, and their inputs through the scalar loops, without a finding"
