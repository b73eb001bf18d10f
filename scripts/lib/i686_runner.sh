# Sourced by the scripts that run the 32-bit (i686) Windows programs.
#
#   i686_runner_setup WINDOWS_BUILD_DIR   set the runner up (once; a stamp)
#   i686_runner_exec COMMAND [ARGS...]    run COMMAND where `wine` runs them
#   i686_runner_boot_prefix LOG           (in there) make the prefix anew
#
# This machine's kernel runs no 32-bit program, so the runner is Wine's own
# 32-bit loader under qemu user-mode emulation. Everything lives in
# WINDOWS_BUILD_DIR/i686-runner and nothing is installed: the :i386 packages
# 32-bit Wine needs are downloaded (apt-get download) and unpacked into a
# sysroot there; the sysroot preloads a small library into every emulated
# program (i686_mmap_noreplace.c: without it each Wine process takes a
# minute to start); the Wine prefix is a 32-bit one of its own.
#
# i686_runner_exec runs COMMAND in a user namespace of its own with a mount
# namespace, where binfmt_misc hands every i386 program to qemu-i386-static
# (Wine starts its helper programs itself); the registration ends with the
# namespace. In there `wine` is the 32-bit loader, `wineserver` the host's
# server, WINEPREFIX the 32-bit prefix, so a script written for wine64 runs
# the 32-bit programs unchanged:
#
#   i686_runner_setup build/windows
#   i686_runner_exec wine build/windows/i686/build/app/tieba-harvest.exe --help

i686_runner_script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# How long a new prefix's boot (wineboot --init) and then its proof (a tiny
# program run in it) may take, and how many times a prefix is made before
# the runner gives up. A boot takes one to two minutes on an idle machine.
: "${I686_RUNNER_BOOT_SECONDS:=240}" "${I686_RUNNER_PROOF_SECONDS:=60}" "${I686_RUNNER_TRIES:=3}"

# The :i386 packages: what 32-bit Wine depends on, and the X libraries its
# display driver loads when it opens windows.
i686_runner_packages() {
  echo wine32:i386 libxrender1:i386 libxi6:i386 libxrandr2:i386 libxfixes3:i386 \
    libxcursor1:i386 libxinerama1:i386 libxcomposite1:i386
}

i686_runner_dir() {  # windows-build-dir
  echo "$(cd "$1" && pwd)/i686-runner"
}

# Downloads the .debs (what installing them would pull in, no recommends),
# all of one version set, into DIR/debs and unpacks them into DIR/sysroot.
i686_runner_sysroot() {  # dir
  local dir=$1 names deb
  rm -rf "$dir/debs" "$dir/sysroot"
  mkdir -p "$dir/debs" "$dir/sysroot"
  # The i386 architecture only lets apt list and download the packages.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo dpkg --add-architecture i386
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
  # shellcheck disable=SC2046
  names=$(apt-get install -s --no-install-recommends $(i686_runner_packages) 2>/dev/null |
    awk '/^Inst/ && $2 ~ /:i386$/ { print $2 }')
  [[ -n $names ]] || { echo "i686_runner: apt lists no :i386 packages" >&2; return 1; }
  # shellcheck disable=SC2086
  (cd "$dir/debs" && apt-get download -q $names 2>&1 >/dev/null) |
    { grep -v '^W: Download is performed unsandboxed' >&2 || true; }
  [[ $(find "$dir/debs" -name '*.deb' | wc -l) == $(wc -w <<<"$names") ]] ||
    { echo "i686_runner: not every :i386 package was downloaded" >&2; return 1; }
  for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$dir/sysroot"; done
  rm -rf "$dir/debs"
  # What libwine's install script does: zlib1.dll from the mingw zlib, marked
  # as a Wine builtin.
  local in=/usr/i686-w64-mingw32/lib/zlib1.dll
  local out=$dir/sysroot/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } >"$out"
  echo 'include /etc/ld.so.conf.d/*.conf' >"$dir/sysroot/etc/ld.so.conf"
  ldconfig -r "$dir/sysroot"
  gcc -m32 -shared -fPIC -O2 -Wall -Wextra -Werror -o "$dir/sysroot/usr/lib/i686_mmap_noreplace.so" \
    "$i686_runner_script_dir/i686_mmap_noreplace.c"
  echo /usr/lib/i686_mmap_noreplace.so >"$dir/sysroot/etc/ld.so.preload"
}

# The `wine` (and `winepath`) the namespace puts first on PATH.
i686_runner_wine() {  # dir
  local dir=$1
  mkdir -p "$dir/bin"
  cat >"$dir/bin/wine" <<EOF
#!/bin/sh
# Wine's 32-bit loader under qemu (scripts/lib/i686_runner.sh).
export QEMU_LD_PREFIX='$dir/sysroot' WINEARCH=win32 WINELOADERNOEXEC=1
export WINESERVER=/usr/lib/wine/wineserver64
exec '$dir/sysroot/usr/lib/wine/wine' "\$@"
EOF
  # Wine's own tools the tests call, through that loader.
  printf '#!/bin/sh\nexec wine winepath.exe "$@"\n' >"$dir/bin/winepath"
  chmod +x "$dir/bin/wine" "$dir/bin/winepath"
}

i686_runner_setup() {  # windows-build-dir
  local dir stamp
  dir=$(i686_runner_dir "$1")
  i686_runner_root=$dir
  # A new package version, another loader library or another wrapper sets
  # the runner up again.
  stamp="$dir/.ready-$(
    apt-cache policy libwine 2>/dev/null | sed -n 's/^ *Candidate: //p'
    cat "$i686_runner_script_dir/i686_mmap_noreplace.c" "${BASH_SOURCE[0]}"
  )"
  stamp="$dir/.ready-$(sha1sum <<<"$stamp" | cut -c1-8)"
  [[ -f $stamp ]] && return 0
  mkdir -p "$dir"
  rm -f "$dir"/.ready-*
  i686_runner_sysroot "$dir"
  i686_runner_wine "$dir"
  i686_runner_make_prefix "$dir" || return 1
  touch "$stamp"
}

# In the runner's namespace: makes the prefix ($WINEPREFIX) anew and proves
# it: booted within I686_RUNNER_BOOT_SECONDS, then a tiny program runs in it
# within I686_RUNNER_PROOF_SECONDS. False, with what hung on standard
# error, when either did not finish in time; whatever still runs in the
# session is ended either way, so nothing hangs on past the bounds.
# A program that crashes just ends: no debugger is started for it (under
# the emulation one never comes back). Emulated programs crash now and
# then, reg among them, so it gets three tries.
i686_runner_boot_prefix() {  # log
  local log=$1 hung="" try out=""
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  local status=0
  timeout -k 10 "$I686_RUNNER_BOOT_SECONDS" wine wineboot --init </dev/null >"$log" 2>&1 || status=$?
  if ((status == 124 || status == 137)); then
    hung="wineboot --init did not finish in $I686_RUNNER_BOOT_SECONDS s"
  else
    for try in 1 2 3; do
      timeout -k 10 60 wine reg delete "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" \
        /v Debugger /f </dev/null >>"$log" 2>&1 && break
    done
    out=$(timeout -k 10 "$I686_RUNNER_PROOF_SECONDS" wine cmd /c echo proven </dev/null 2>>"$log") || true
    [[ $out == *proven* ]] ||
      hung="a first program (cmd /c echo) did not run in $I686_RUNNER_PROOF_SECONDS s"
  fi
  if [[ -n $hung ]]; then
    wineserver -k 2>/dev/null || true
    echo "i686_runner: $hung" >&2
    return 1
  fi
  # The server saves the registry as it goes; what still runs after two
  # minutes is ended.
  timeout 120 wineserver -w || { wineserver -k; wineserver -w; } || true
  [[ -f $WINEPREFIX/system.reg ]] || {
    echo "i686_runner: wineboot --init made no registry" >&2
    return 1
  }
}

# Makes the prefix of the runner in DIR (i686_runner_boot_prefix) until one
# is proven, a new one each try, at most I686_RUNNER_TRIES times.
i686_runner_make_prefix() {  # dir
  local dir=$1 try
  for ((try = 1; try <= I686_RUNNER_TRIES; try++)); do
    # shellcheck disable=SC2016
    if i686_runner_exec bash -c 'source "$1" && i686_runner_boot_prefix "$2"' _ \
      "$i686_runner_script_dir/i686_runner.sh" "$dir/wineboot.log"; then
      return 0
    fi
    echo "i686_runner: the 32-bit Wine prefix failed (try $try of $I686_RUNNER_TRIES)" >&2
  done
  echo "i686_runner: no 32-bit Wine prefix could be made; the last boot's log:" >&2
  tail -n 20 "$dir/wineboot.log" >&2 || true
  rm -rf "$dir/wine"
  return 1
}

# The binfmt_misc entry for i386 programs (qemu's own magic and mask), F:
# the interpreter is opened now, so it is found from any root.
i686_runner_binfmt=':i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

i686_runner_exec() {  # command args...
  local dir=${i686_runner_root:?i686_runner_setup first}
  # shellcheck disable=SC2016
  I686_RUNNER_BINFMT=$i686_runner_binfmt PATH="$dir/bin:$PATH" WINEPREFIX="$dir/wine" \
    WINEDEBUG=${WINEDEBUG:--all} \
    unshare --user --map-root-user --mount sh -c '
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
        printf "%s" "$I686_RUNNER_BINFMT" >/proc/sys/fs/binfmt_misc/register || {
        echo "i686_runner: no binfmt_misc in a user namespace here" >&2
        exit 125
      }
      unset I686_RUNNER_BINFMT
      exec "$@"' _ "$@"
}
