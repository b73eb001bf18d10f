#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the window need,
# and the packages named on its command line (what the Windows build or a
# screenshot needs besides):
#
#   scripts/setup.sh [PACKAGE...]
#
# Only what is missing is installed, so a second run costs a few milliseconds.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev fonts-wqy-microhei
  libicu-dev libpcre2-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  tinyproxy openssl libssl-dev curl nodejs
  nlohmann-json3-dev
  libprotobuf-dev protobuf-compiler zlib1g-dev
  dpkg-dev lintian file
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# A machine may carry its own node outside Debian's packages; that one will do.
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs/}")
fi
missing=(${missing[@]+"${missing[@]}"})
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  # Another apt-get (an unattended upgrade) may hold the lock for a while.
  apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
