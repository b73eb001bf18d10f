#!/usr/bin/env bash
# Cross-builds the Windows program on Debian 12 and runs its tests under Wine.
#
#   scripts/build-windows.sh            install what is missing, build both
#                                       targets, run the tests
#   scripts/build-windows.sh --no-test  build only
#
# Two targets: i686 (the release) and x86-64, both built with warnings as
# errors and both tested. The x86-64 programs run under wine64; this
# machine's kernel runs no 32-bit program, so the i686 ones run under Wine's
# own 32-bit loader in qemu user-mode emulation, from a sysroot of downloaded
# :i386 packages in $WINDOWS_BUILD_DIR/i686-runner (scripts/lib/i686_runner.sh;
# nothing 32-bit is installed). The libraries they need (PCRE2, curl, zlib, protobuf's
# lite runtime, GoogleTest) are built once per target from Debian's sources
# into build/windows/<target>/prefix and reused by later runs. Everything lives
# under $WINDOWS_BUILD_DIR (build/windows by default), the Wine prefix included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_tests=1
for arg in "$@"; do
  case "$arg" in
    --no-test) run_tests=0 ;;
    *) echo "usage: $0 [--no-test]" >&2; exit 2 ;;
  esac
done

out=${WINDOWS_BUILD_DIR:-build/windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${WINDOWS_JOBS:-2}

source scripts/lib/step.sh
source scripts/lib/wine_session.sh
# Whatever ends the script, no Wine session it held stays behind.
trap release_wine_session EXIT

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
apt_get() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# --- 1. Packages ------------------------------------------------------------
# The host side: compilers, ICU and the rest of the Linux build (the code page
# check compares against the Linux program), node for the RegExp table, protoc
# (the host's writes the message code for both systems); the cross compilers,
# Wine and what the libraries are built with. The window's tests create real
# windows, so the tests under Wine run on a virtual X server; Wine's own fonts
# draw the frame and its buttons, and a CJK font draws the Chinese.
step "packages"
scripts/setup.sh \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
  wine64 wine \
  googletest dpkg-dev zip \
  xvfb xauth fonts-wine fonts-wqy-microhei \
  qemu-user-static qemu-user gcc-multilib
step_done "packages"

# --- 2. Libraries for each target ------------------------------------------
src="$out/src"
mkdir -p "$src"

# PCRE2, curl, zlib and protobuf come from Debian's source packages. apt-get
# source needs a deb-src entry; one for the same archive as the binary
# packages is added if there is none.
ensure_deb_src() {
  if ! grep -Rqs -e '^deb-src' -e '^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    list=/etc/apt/sources.list.d/debian.sources
    if [[ -f $list ]]; then
      sed 's/^Types: deb$/Types: deb-src/' "$list" | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    apt_get update -qq
  fi
}
# Prints the unpacked source tree of a source package, fetching it first when
# it is not there yet: the version the Linux build links (from binary package
# linked), or when a mirror lacks that one's sources, the next newest the
# archive lists.
fetch_source() {  # source-package linked-binary-package
  local package=$1 linked=$2 dir versions v
  dir=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [[ -z "$dir" ]]; then
    step "$package sources" >&2
    ensure_deb_src
    # Lists fetched before the deb-src entry was there know no sources yet.
    apt-cache showsrc "$package" 2>/dev/null | grep -q '^Version:' || apt_get update -qq
    versions=$(
      dpkg-query -W -f='${source:Version}\n' "$linked" 2>/dev/null || true
      apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV
    )
    for v in $(awk '!seen[$0]++' <<<"$versions"); do
      (cd "$src" && apt-get source -qq "$package=$v" >/dev/null 2>&1) && break
      echo "build-windows: no sources for $package $v" >&2
    done
    dir=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    [[ -n "$dir" ]] || { echo "build-windows: no $package sources" >&2; exit 1; }
    step_done "$package sources" >&2
  fi
  echo "$dir"
}
pcre2_src=$(fetch_source pcre2 libpcre2-dev)
curl_src=$(fetch_source curl libcurl4-openssl-dev)
zlib_src=$(fetch_source zlib zlib1g-dev)
protobuf_src=$(fetch_source protobuf libprotobuf-dev)
pcre2_version=$(cd "$pcre2_src" && dpkg-parsechangelog -S Version)
curl_version=$(cd "$curl_src" && dpkg-parsechangelog -S Version)
zlib_version=$(cd "$zlib_src" && dpkg-parsechangelog -S Version)
protobuf_version=$(cd "$protobuf_src" && dpkg-parsechangelog -S Version)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)

# The steps every library takes, once per target: unless its stamp is in the
# prefix, configure it with the target's toolchain and the arguments given,
# build it (only BUILD-TARGET when one is named), install it with the
# library's own install step (install_NAME, given the build folder) and leave
# the stamp. Called from build_deps, whose target, prefix, toolchain and flags
# it uses. The build folder is $out/<target>/NAME, the stamp
# <prefix>/.NAME-VERSION-<flags>, e.g. .zlib-1:1.2.13.dfsg-1-0123abcd.
#   build_library NAME LABEL VERSION SOURCE BUILD-TARGET CMAKE-ARGS...
build_library() {
  local name=$1 label=$2 version=$3 source=$4 build_target=$5
  shift 5
  local dir="$out/$target/$name" stamp="$prefix/.$name-$version-$flags"
  [[ -f $stamp ]] && return 0
  step "$label for $target"
  rm -rf "$dir"
  cmake -S "$source" -B "$dir" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$@" >/dev/null
  local only=()
  [[ -z $build_target ]] || only=(--target "$build_target")
  cmake --build "$dir" "${only[@]}" -j "$jobs" >/dev/null
  "install_$name" "$dir"
  touch "$stamp"
  step_done "$label for $target"
}

# How each library is installed into the prefix.
install_pcre2() {
  cmake --install "$1" >/dev/null
  # Only the static libraries are installed: whoever includes pcre2.h must
  # say so.
  sed -i 's/^Cflags: .*/& -DPCRE2_STATIC/' "$prefix"/lib/pkgconfig/libpcre2-*.pc
}
install_curl() {
  cmake --install "$1" >/dev/null
}
install_zlib() {
  cmake --install "$1" >/dev/null
  install -m 644 "$1/libzlibstatic.a" "$prefix/lib/libz.a"
}
install_protobuf() {
  cmake --install "$1" --component libprotobuf-lite >/dev/null
  cmake --install "$1" --component protobuf-headers >/dev/null
}
install_googletest() {
  cmake --install "$1" >/dev/null
}

build_deps() {  # target
  local target=$1
  local prefix="$out/$target/prefix"
  local toolchain="$root/cmake/mingw-w64-$target.cmake"
  # A library built with other toolchain settings (compile or link flags) is
  # built again: the stamps carry the toolchain files' hash.
  local flags
  flags=$(cat "$root/cmake/mingw-w64.cmake" "$toolchain" | sha1sum | cut -c1-8)
  # Same build as Debian's Linux library: Unicode, the 16-bit library with
  # JIT, default newline and \R; static for Windows.
  build_library pcre2 PCRE2 "$pcre2_version" "$pcre2_src" "" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  # HTTP and HTTPS only, TLS by the system's own Schannel with the Windows
  # certificate store (no CA bundle or path of its own), names resolved on a
  # thread, no other library (no zlib, IDN, PSL, SSH); static.
  build_library curl curl "$curl_version" "$curl_src" "" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
    -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DENABLE_THREADED_RESOLVER=ON -DENABLE_UNIX_SOCKETS=OFF -DENABLE_UNICODE=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
  # The static library only, under the name FindZLIB looks for (libz.a;
  # zlib's own build calls it libzlibstatic.a on Windows), with zlib.h, the
  # zconf.h configure writes, and zlib.pc. Configure moves the tree's own
  # zconf.h aside (zconf.h.included), so a second one finds none to move.
  build_library zlib zlib "$zlib_version" "$zlib_src" zlibstatic \
    -DTIEBA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSKIP_INSTALL_LIBRARIES=ON -DINSTALL_PKGCONFIG_DIR="$prefix/lib/pkgconfig"
  # The lite runtime only, static, and its headers: the message code is
  # written by the host's protoc (the same release), so neither protoc nor
  # libprotoc nor the full runtime is built; no zlib. Without the full
  # runtime there is no CMake package to install, only the two components
  # (harvest/CMakeLists.txt finds the header and the library).
  build_library protobuf protobuf "$protobuf_version" "$protobuf_src" libprotobuf-lite \
    -DTIEBA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_BUILD_TESTS=OFF \
    -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_LIBPROTOC=OFF \
    -Dprotobuf_WITH_ZLIB=OFF
  build_library googletest GoogleTest "$gtest_version" /usr/src/googletest "" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
}
build_deps x86_64
build_deps i686

# --- 3. Wine ----------------------------------------------------------------
# One prefix for every run in this build directory: a new one takes about 20 s
# to set up.
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
# Wine's first start in a new prefix once failed in CI with exit status 53
# (Wine could not load its own system DLLs), where the same commit had passed
# before. A new prefix takes about 10 s, so setting it up gets three tries,
# and a failed try shows what Wine said.
wine_prefix() {
  local try log="$out/wineboot.log"
  for try in 1 2 3; do
    if wine wineboot --init >"$log" 2>&1; then
      wineserver --wait || true
      [[ -f "$WINEPREFIX/system.reg" ]] && return 0
    fi
    echo "build-windows: setting up the Wine prefix failed (try $try of 3):" >&2
    tail -n 20 "$log" >&2
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  done
  return 1
}
if ((run_tests)) && [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  step "Wine prefix"
  wine_prefix
  step_done "Wine prefix"
fi

# --- 3b. Chinese in the Wine prefix (Win32 window) --------------------------
# A Windows user's system has its own Chinese fonts; the test prefix gets the
# CJK font the Linux build uses: the dialog font (what the controls draw with)
# is substituted by it, the usual Chinese face names are replaced by it, and
# the caption font links to it. Windows are drawn with Wine's own frame, so a
# screenshot shows the title bar without a window manager. Done once per
# prefix (a stamp file).
wine_window_fonts() {
  local stamp="$WINEPREFIX/.tieba-window-fonts"
  [[ -f $stamp ]] && return 0
  step "Wine fonts for the window"
  local font="WenQuanYi Micro Hei" name
  # One session for the dozen registry edits.
  hold_wine_session
  local substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  local replacements='HKCU\Software\Wine\Fonts\Replacements'
  local links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for name in "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add "$substitutes" /v "$name" /t REG_SZ /d "$font" /f >/dev/null 2>&1
  done
  for name in SimSun NSimSun "Microsoft YaHei" 宋体 新宋体 微软雅黑; do
    wine reg add "$replacements" /v "$name" /t REG_SZ /d "$font" /f >/dev/null 2>&1
  done
  for name in Tahoma "Microsoft Sans Serif"; do
    wine reg add "$links" /v "$name" /t REG_MULTI_SZ /d "wqy-microhei.ttc,$font" /f >/dev/null 2>&1
  done
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # Ended here (the registry saved), so that the tests' session starts on
  # their X display.
  release_wine_session
  touch "$stamp"
  step_done "Wine fonts for the window"
}
# Wine draws the caption buttons and the scroll bar arrows with its symbol
# font, Marlett (from fonts-wine). This Wine looks for its own fonts elsewhere
# than where fonts-wine puts them, so without a copy in the prefix's Fonts
# folder (every font there is loaded) the buttons are drawn as the letters
# "0", "1" and "r". Checked on every run, so an older prefix gets it too.
wine_symbol_font() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [[ -f $fonts/marlett.ttf ]] && return 0
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
}
if ((run_tests)); then
  wine_window_fonts
  wine_symbol_font
fi

# --- 4. What the Windows tests compare with, from a Linux build --------------
# The code page 936 table as ICU gives it, node's answers to the RegExp table
# (Windows programs under Wine cannot run node), the Linux tieba-harvest with
# the sample server that both it and tieba-harvest.exe read from, and the
# request tests whose requests the Windows request agent runs.
host="$out/host"
if ((run_tests)); then
  step "Linux references"
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_BENCH=OFF \
    -DTIEBA_WINE_REQUEST_TESTS=ON >/dev/null
  cmake --build "$host" --target codepage_dump regex_object_test \
    tieba-harvest tieba-sample-server http_request_test_wine connection_pool_test_wine \
    -j "$jobs" >/dev/null
  "$host/tests/text/codepage_dump" "$out/codepage-936-linux.txt"
  rm -f "$out/regex-node-answers.txt"
  TIEBA_NODE_ANSWERS="$out/regex-node-answers.txt" "$host/tests/regex/regex_object_test" \
    --gtest_filter=RegexObjectTest.AgreesWithNodeRegExp --gtest_brief=1 >/dev/null
  step_done "Linux references"
fi

# --- 5. Cross builds ---------------------------------------------------------
configure() {  # target extra-args...
  local target=$1
  shift
  cmake -S . -B "$out/$target/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$target.cmake" \
    -DTIEBA_WINDOWS_PREFIX="$out/$target/prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIEBA_WERROR=ON -DTIEBA_BENCH=OFF "$@" >/dev/null
}

# A program must run from wherever it is unpacked: it may import DLLs that
# are part of Windows only, never the compiler's or a library's.
check_imports() {  # target
  local target=$1 exe dll bad=0
  local objdump=${target}-w64-mingw32-objdump
  for exe in "$out/$target/build"/app/*.exe; do
    while read -r dll; do
      case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | advapi32.dll | \
          shell32.dll | ole32.dll | shlwapi.dll | uxtheme.dll | msvcrt.dll | ws2_32.dll | \
          crypt32.dll | bcrypt.dll | secur32.dll | normaliz.dll) ;;
        *)
          echo "build-windows: $exe needs $dll, which Windows does not have" >&2
          bad=1
          ;;
      esac
    done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  return "$bad"
}

# Configures, builds and checks one target's programs and tests: the step is
# named after the target as people write it ("cross build x86-64").
cross_build() {  # target extra-args...
  local target=$1
  step "cross build ${target/_/-}"
  configure "$@"
  cmake --build "$out/$target/build" -j "$jobs"
  check_imports "$target"
  step_done "cross build ${target/_/-}"
}

cross_build i686

# --- 6. The zip to ship ------------------------------------------------------
# The i686 programs, stripped of their debugging information, in
# tieba-harvester-windows-i686.zip: nothing else is needed beside them. The
# archive is the same bytes for the same programs and commit (the files carry
# the commit's time, no extra fields), so a rebuild ships nothing new.
make_zip() {
  local stage="$out/zip" zip="$out/tieba-harvester-windows-i686.zip" name kind subsystem
  local when
  when=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
  rm -rf "$stage" "$zip"
  mkdir -p "$stage"
  for name in tieba-harvester.exe:"Windows GUI" tieba-harvest.exe:"Windows CUI"; do
    subsystem=${name#*:}
    name=${name%%:*}
    i686-w64-mingw32-strip -o "$stage/$name" "$out/i686/build/app/$name"
    # Both must be 32-bit programs; the window one that opens no console.
    kind=$(i686-w64-mingw32-objdump -f "$stage/$name" | sed -n 's/^architecture: \([^,]*\).*/\1/p')
    [[ $kind == i386 ]] || { echo "build-windows: $name is $kind, not i386" >&2; exit 1; }
    i686-w64-mingw32-objdump -p "$stage/$name" | grep "^Subsystem.*($subsystem)" >/dev/null ||
      { echo "build-windows: $name is not a $subsystem program" >&2; exit 1; }
    touch -d "@$when" "$stage/$name"
  done
  (cd "$stage" && TZ=UTC zip -q -X -D "$zip" tieba-harvester.exe tieba-harvest.exe)
  rm -rf "$stage"
  echo "build-windows: wrote $zip ($(stat -c %s "$zip") bytes)"
  zip -sf "$zip"
}
step "zip"
make_zip
step_done "zip"

cross_build x86_64 \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;wine" \
  -DTIEBA_CODEPAGE_REFERENCE="$out/codepage-936-linux.txt"

# --- 7. Tests under Wine -----------------------------------------------------
# The test programs, the request tests, tieba-harvest.exe beside the Linux
# tieba-harvest and tieba-harvester.exe worked through its window: all on one
# virtual X server (the window's tests create real windows) and in one Wine
# session. Then the i686 build's test programs, tieba-harvest.exe and
# tieba-harvester.exe the same way under the 32-bit runner, whose set-up
# (about 40 s the first time) is kept beside the libraries.
if ((run_tests)); then
  status=0
  TIEBA_NODE_ANSWERS="$out/regex-node-answers.txt" WINDOWS_JOBS=$jobs \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    tests/windows/wine_tests.sh "$host" "$out/x86_64/build" || status=$?
  TIEBA_NODE_ANSWERS="$out/regex-node-answers.txt" \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    tests/windows/i686_tests.sh "$host" "$out" || status=$?
  exit "$status"
fi
