#!/usr/bin/env bash
# Builds every configuration the project supports and runs its tests: the normal
# build, the AddressSanitizer + UndefinedBehaviorSanitizer build (with the validate
# run), the ThreadSanitizer build (concurrency), the release build with one run of
# every benchmark scenario, the instruction-count guard, one quick run of the export
# benchmark, the Windows x64 cross build under Wine, and short fuzzing runs. Stops at
# the first failure.
#
#   scripts/test.sh [STAGE...]   stages: default bench asan tsan release callgrind windows fuzz
#                                (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/tmp}/.cache/ccache}"
# Paths relative to the checkout, so that clones in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

# build_and_test PRESET [TARGET...] [-- CTEST_ARGS...]
build_and_test() {
  local preset=$1
  shift
  local targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "==== $preset: build ===="
  cmake --preset "$preset" >/dev/null || return 1
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" || return 1
  echo "==== $preset: tests ===="
  local log status
  log=$(mktemp)
  # The status is returned by hand: a stage calls this inside an && list, where
  # the shell's -e does not stop at a failing command.
  ctest --preset "$preset" -j "$jobs" "$@" | tee "$log"
  status=${PIPESTATUS[0]}
  count_tests "$log"
  rm -f "$log"
  return "$status"
}

# Adds up CTest's "N% tests passed, F tests failed out of T" lines of every stage.
passed=0
failed=0
count_tests() {
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1) || return 0
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

format_check() {
  echo "==== clang-format ===="
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
}

# One run of every benchmark scenario, so that none of them rots between the times
# someone measures.
benchmark_smoke() {
  echo "==== release: one run of every benchmark scenario ===="
  local bin=build-release/bin s
  for s in $("$bin/scenario_driver" --list); do
    "$bin/scenario_driver" "$s" 1 || { echo "scenario $s failed" >&2; return 1; }
  done
  "$bin/codec_benchmarks" --benchmark_min_time=0 >/dev/null
  "$bin/heap_per_codec" >/dev/null
  if [ -x "$bin/peer_benchmarks" ]; then "$bin/peer_benchmarks" --benchmark_min_time=0 >/dev/null; fi
  echo "every scenario ran once"
}

# Rewrites the generated documents and golden files; a difference from what is
# committed means someone changed the program without regenerating them.
regenerate_check() {
  echo "==== default: generated files as committed ===="
  cmake --build --preset default --target mpeg2-settings-docs
  if [ -d build/tests/tool ] && grep -q mpeg2-settings-surface build/build.ninja; then
    cmake --build --preset default --target mpeg2-settings-surface
  fi
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git diff --exit-code --stat -- docs/mpeg2-settings.1 docs/completions tests/tool/surface
  fi
}

stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(default bench asan tsan release callgrind windows fuzz)
for stage in "${stages[@]}"; do
  case $stage in
    # The README's main job and the commands that rewrite generated files run too:
    # the panel's picture is retaken, and the manual page, completions and golden
    # outputs, rewritten from the program, must come out as committed.
    default)
      format_check && build_and_test default
      build/bin/mpeg2-settings show >/dev/null
      if [ -d build/tests/panel ]; then cmake --build --preset default --target panel-screenshot; fi
      regenerate_check
      ;;
    # A few frames per case through the default build: the script runs end to end;
    # its figures come from a release build (BENCHMARKS.md).
    bench)
      echo "==== bench: export against ffmpeg, quick ===="
      cmake --preset default >/dev/null
      cmake --build --preset default -j "$jobs" --target mpeg2-settings mpeg2videocodec
      bash bench/export-vs-ffmpeg.sh --quick build/bin/mpeg2-settings
      bash bench/export-segments.sh --quick build/bin/mpeg2-settings
      echo "==== bench: start-up of every settings command against gst-inspect-1.0, quick ===="
      bash bench/startup.sh --quick build/bin/mpeg2-settings
      ;;
    asan) build_and_test asan ;;
    # Data races show where threads meet: the platform's counters and registry (the
    # platform tests), the validate run's concurrency category, the panel's server
    # and the export's segments, each on threads of its own.
    tsan) build_and_test tsan mpeg2-settings platform_tests export_tests -- -L tsan ;;
    release) build_and_test release && benchmark_smoke ;;
    # Instruction counts do not depend on the machine's load, so CI can hold them.
    callgrind)
      [ -x build-release/bin/scenario_driver ] || build_and_test release
      echo "==== callgrind: instruction counts against bench/callgrind-baseline.txt ===="
      bash scripts/callgrind.sh --check build-release
      ;;
    windows)
      log=$(mktemp)
      bash .ci/windows.sh | tee "$log"
      count_tests "$log"
      rm -f "$log"
      ;;
    fuzz) bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
    *) echo "test.sh: unknown stage '$stage' (default bench asan tsan release callgrind windows fuzz)" >&2; exit 2 ;;
  esac
done
echo "tests: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "==== $failed tests failed ====" >&2
  exit 1
fi
echo "==== all stages passed: ${stages[*]} ===="
