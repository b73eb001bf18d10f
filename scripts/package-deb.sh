#!/usr/bin/env bash
# Builds the Debian package of the window and the command line into
# build/deb/, checks it with lintian (any error fails) and asks apt whether it
# would install here (apt-get install -s). With --install it installs it too;
# with --build DIR it packages that configured Release build instead of its own.
#   scripts/package-deb.sh [--install] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

install=0
build=""
while (($#)); do
  case $1 in
    --install) install=1 ;;
    --build) build=$2; shift ;;
    *) echo "usage: $0 [--install] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [[ -z $build ]]; then
  build=build/deb
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIEBA_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target tieba-harvester tieba-harvest package_changelog \
  package_manual_pages
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tieba-harvester_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

# lintian exits non-zero on errors; warnings are shown but pass.
lintian --no-tag-display-limit "$deb" || { echo "lintian found errors" >&2; exit 1; }

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
if ((install)); then
  $SUDO apt-get install -y -qq "./$deb"
else
  $SUDO apt-get install -s -qq "./$deb" >/dev/null
  echo "apt-get would install $deb with its dependencies"
fi
