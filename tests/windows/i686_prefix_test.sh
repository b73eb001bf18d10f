#!/usr/bin/env bash
# The i686 runner's prefix, made with a stand-in for Wine whose boot
# (wineboot --init) hangs: the boot is ended at its bound, the half-made
# prefix thrown away and a new one made; a boot that always hangs fails
# after its tries, within their bounds, naming what hung. Runs on Linux
# without Wine or the emulation (only the runner's namespace).
#
#   tests/windows/i686_prefix_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/i686_runner.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runner/bin" "$tmp/tools"
# The stand-in: each boot is counted; the first FAKE_HANGS boots hang, the
# others make the registry; reg succeeds and cmd echoes its words.
cat >"$tmp/runner/bin/wine" <<'WINE'
#!/bin/sh
case "$1" in
  wineboot)
    n=$(($(cat "$FAKE_COUNT" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$FAKE_COUNT"
    mkdir -p "$WINEPREFIX"
    if [ "$n" -le "$FAKE_HANGS" ]; then
      touch "$WINEPREFIX/half-made"
      exec sleep 1000
    fi
    touch "$WINEPREFIX/system.reg" ;;
  reg) ;;
  cmd) shift 2; echo "$@" ;;
esac
WINE
printf '#!/bin/sh\nexit 0\n' >"$tmp/tools/wineserver"
chmod +x "$tmp/runner/bin/wine" "$tmp/tools/wineserver"
export PATH="$tmp/tools:$PATH" FAKE_COUNT=$tmp/count
export I686_RUNNER_BOOT_SECONDS=2 I686_RUNNER_PROOF_SECONDS=2 I686_RUNNER_TRIES=3
i686_runner_root=$tmp/runner

if ! i686_runner_exec true 2>/dev/null; then
  echo "i686_prefix_test: no user namespace with binfmt_misc here; skipped"
  exit 77
fi

failures=0
check() {  # what condition...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A boot that hangs once: ended, thrown away, made anew.
rm -f "$FAKE_COUNT"
start=$SECONDS
status=0
FAKE_HANGS=1 i686_runner_make_prefix "$tmp/runner" 2>"$tmp/err" || status=$?
check "a boot that hangs once gives a prefix" test "$status" = 0
check "made anew on the second boot" test "$(cat "$FAKE_COUNT")" = 2
check "the half-made prefix is thrown away" test ! -e "$tmp/runner/wine/half-made"
check "the new prefix stands" test -f "$tmp/runner/wine/system.reg"
check "what hung is named" grep -q "wineboot --init did not finish in 2 s" "$tmp/err"
check "within the bounds ($((SECONDS - start)) s)" test $((SECONDS - start)) -lt 30

# A boot that always hangs: the tries end, the stage is told why.
rm -f "$FAKE_COUNT"
start=$SECONDS
status=0
FAKE_HANGS=99 i686_runner_make_prefix "$tmp/runner" 2>"$tmp/err" || status=$?
check "a boot that always hangs fails" test "$status" != 0
check "after three tries" test "$(cat "$FAKE_COUNT")" = 3
check "no prefix is left" test ! -e "$tmp/runner/wine"
check "the failure names what hung" grep -q "no 32-bit Wine prefix could be made" "$tmp/err"
check "within the bounds ($((SECONDS - start)) s)" test $((SECONDS - start)) -lt 60

((failures == 0))
