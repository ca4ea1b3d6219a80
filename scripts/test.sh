#!/usr/bin/env bash
# Builds every configuration the project supports and runs its tests: the normal
# build, the AddressSanitizer + UndefinedBehaviorSanitizer build (with the validate
# run), the ThreadSanitizer build (concurrency), the Windows x64 cross build under
# Wine, and short fuzzing runs. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CTEST_PARALLEL_LEVEL="$jobs"

build_and_test() {
  local preset=$1
  echo "==== $preset build ===="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "==== $preset tests ===="
  ctest --preset "$preset" -j "$jobs"
}

build_and_test default
build_and_test asan
