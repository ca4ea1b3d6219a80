#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config git
  clang-14 libclang-rt-14-dev clang-format
  libgtest-dev googletest libbenchmark-dev
  nlohmann-json3-dev
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev ffmpeg
  libgstreamer1.0-dev gstreamer1.0-plugins-bad gstreamer1.0-tools
  g++-mingw-w64-x86-64-posix wine wine64
  valgrind
  libcpp-httplib-dev chromium
  zsh fish  # the tool tests load its shell completions
  parallel  # the README's recipe for segments on one machine, which a test runs
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update
  sudo_if_needed apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The panel's browser tests: Node's playwright-core (pinned by the lock file) drives
# the chromium installed above, so no browser is downloaded.
if ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update
  sudo_if_needed apt-get install -y --no-install-recommends nodejs npm
fi
(cd "$(dirname "$0")/../tests/panel" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
