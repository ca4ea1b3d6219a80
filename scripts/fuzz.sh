#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a bounded time over a
# scratch copy of its committed seed corpus. Exits non-zero when a target crashes,
# leaks or finds undefined behaviour; the input that did it is kept under
# build-fuzz/crashes/<target>/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]    (default: $FUZZ_SECONDS, else 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [SECONDS_PER_TARGET]  (a positive whole number)" >&2
  exit 2
fi
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/tmp}/.cache/ccache}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

# Longest input per target: fuzz_preset needs room for a preset nested 100 000
# levels deep (its corpus holds one); fuzz_panel, for a request with a body;
# fuzz_packs, for a few whole 2048-byte packs, and fuzz_segments for a few pictures;
# the others stay short and fast.
max_len_for() {
  case "$1" in
    fuzz_preset) echo 131072 ;;
    fuzz_panel) echo 8192 ;;
    fuzz_packs | fuzz_segments) echo 16384 ;;
    *) echo 2048 ;;
  esac
}

status=0
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work="build-fuzz/fuzz-work/$target"
  crashes="build-fuzz/crashes/$target"
  rm -rf "$work"
  mkdir -p "$work" "$crashes"
  cp "$corpus"* "$work/"
  echo "==== $target: ${seconds}s ===="
  if ! "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=30 -max_len="$(max_len_for "$target")" -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$work" 2>"build-fuzz/$target.log"; then
    tail -n 60 "build-fuzz/$target.log" >&2
    echo "==== $target FAILED; reproduce with: build-fuzz/bin/$target $crashes/<file>" >&2
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
      "build-fuzz/$target.log" || true
  fi
done
exit "$status"
