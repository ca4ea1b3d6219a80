#!/usr/bin/env bash
# Instruction counts per operation for every benchmark scenario, under callgrind.
# Unlike times, these are stable on a shared machine: compare them between commits.
# Usage: scripts/callgrind.sh [BUILD_DIR]   (default build-release; needs valgrind)
set -euo pipefail
build=${1:-build-release}
driver="$build/bin/scenario_driver"
[ -x "$driver" ] || { echo "callgrind.sh: $driver not found; build the release preset first" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # instructions of one run of scenario $1 repeated $2 times
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$driver" "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p; s/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d , | tail -n 1
}

scenarios=(create_setup_release import_full_preset import_1000 import_10000 import_100000
  edit_closed_gop edit_bitrate edit_profile edit_tv_standard
  preview_closed_gop preview_bitrate preview_profile preview_tv_standard
  tv_standard_full_resync get_encoder_settings)
printf '%-26s %16s\n' scenario instructions/op
for s in "${scenarios[@]}"; do
  n=20
  case $s in import_100000) n=4 ;; import_10000) n=10 ;; esac
  one=$(count "$s" 1)
  many=$(count "$s" $((n + 1)))
  printf '%-26s %16d\n' "$s" $(((many - one) / n))
done
