#!/usr/bin/env bash
# Windows x64 cross build with mingw-w64, tests run under Wine.
# Called by .ci/run after the Linux builds, from any directory.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest ccache cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake --preset windows
cmake --build --preset windows -j "$jobs"

# A throwaway Wine prefix (the test preset points WINEPREFIX at it), initialised
# once before the tests so that parallel tests do not race to create it, and a
# persistent wineserver so that each test start is cheap.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-windows/wineprefix"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap stop_wine EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p

ctest --preset windows -j "$jobs"
