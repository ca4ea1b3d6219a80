#!/usr/bin/env bash
# Instruction counts per operation of the benchmark scenarios, under callgrind.
# Unlike times, these do not depend on what else the machine is doing: compare them
# between commits.
#
#   scripts/callgrind.sh [BUILD_DIR] [SCENARIO...]  print the count of each scenario
#                                                   (default: every one the driver knows)
#   scripts/callgrind.sh --check [BUILD_DIR]        compare the scenarios of the baseline
#                                                   file with it; fail when one grew > 10 %
#   scripts/callgrind.sh --update [BUILD_DIR]       write this build's counts into it
#
# BUILD_DIR defaults to build-release (the release preset); needs valgrind. Each
# scenario runs twice through scenario_driver, 1 and 1 + N times, and only what runs
# inside the driver's loop is counted; the difference divided by N is one operation,
# with first-use costs cancelled out.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=bench/callgrind-baseline.txt
tolerance=10  # percent

mode=print
case ${1:-} in
  --check) mode=check; shift ;;
  --update) mode=update; shift ;;
esac
build=${1:-build-release}
[ $# -gt 0 ] && shift
driver="$build/bin/scenario_driver"
[ -x "$driver" ] || { echo "callgrind.sh: $driver not found; build the release preset first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind not found (scripts/setup.sh installs it)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collected() {  # instructions inside the loop of scenario $1 run $2 times
  valgrind --tool=callgrind --toggle-collect=scenario_driver_loop \
    --callgrind-out-file="$out/cg" "$driver" "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | tail -n 1
}

per_op() {  # instructions of one operation of scenario $1
  local n=20
  case $1 in import_100000) n=4 ;; import_10000) n=10 ;; esac
  local one many
  one=$(collected "$1" 1)
  many=$(collected "$1" $((n + 1)))
  [ -n "$one" ] && [ -n "$many" ] || { echo "callgrind.sh: scenario $1 did not run" >&2; exit 1; }
  echo $(((many - one) / n))
}

guarded() { sed -n 's/^\([a-z0-9_]*\) *[0-9][0-9]*$/\1/p' "$baseline"; }

case $mode in
  print)
    if [ $# -gt 0 ]; then scenarios=("$@"); else mapfile -t scenarios < <("$driver" --list); fi
    printf '%-30s %16s\n' scenario instructions/op
    for s in "${scenarios[@]}"; do printf '%-30s %16d\n' "$s" "$(per_op "$s")"; done
    ;;
  update)
    {
      echo "# Instructions per operation (scripts/callgrind.sh, release preset, g++ 12)."
      echo "# scripts/callgrind.sh --check fails when a scenario grows by more than $tolerance %."
      echo "# Rewrite with --update, in the commit that moves a figure, and say why there."
      for s in $(guarded); do printf '%-26s %d\n' "$s" "$(per_op "$s")"; done
    } >"$out/new"
    cp "$out/new" "$baseline"
    cat "$baseline"
    ;;
  check)
    status=0
    printf '%-26s %12s %12s %8s\n' scenario baseline now change
    while read -r s base; do
      now=$(per_op "$s")
      verdict=ok
      if [ $((now * 100)) -gt $((base * (100 + tolerance))) ]; then verdict="GREW more than $tolerance %"; status=1; fi
      printf '%-26s %12d %12d %+7.1f%% %s\n' "$s" "$base" "$now" \
        "$(awk -v a="$now" -v b="$base" 'BEGIN { print (a - b) * 100 / b }')" "$verdict"
    done < <(sed -n 's/^\([a-z0-9_]*\) *\([0-9][0-9]*\)$/\1 \2/p' "$baseline")
    exit $status
    ;;
esac
