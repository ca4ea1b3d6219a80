#!/usr/bin/env bash
# Start-up of every command that reads or edits settings, against a peer that lists
# an encoder's settings (`gst-inspect-1.0 mpeg2enc`), run in turn in one loop so
# that both see the same machine: the median wall time of each, their ratio, and
# the instructions of one process of each (callgrind, the loader included).
#
#   bench/startup.sh [--quick] [path/to/mpeg2-settings]
#
# Goals: at most 8 ms and 0.4 x the peer's median, and at most 15 M instructions, per
# command. Instruction counts do not depend on the machine's load, so one over its
# goal fails the run (exit 1) in either mode; the wall times are held only in a full
# run, and --quick (three runs, for CI) reports them without judging.
set -euo pipefail

quick=0
tool=""
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    *) tool="$1" ;;
  esac
  shift
done
tool="${tool:-build-release/bin/mpeg2-settings}"
[[ -x "$tool" ]] || { echo "no mpeg2-settings at $tool (build it, or pass its path)" >&2; exit 2; }

runs=21
((quick)) && runs=3
max_ms=8
max_ratio=0.4
max_instructions=15000000

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" save "$work/preset.json" >/dev/null

# name | arguments
commands=(
  "show|show"
  "set|set TV Standard=PAL"
  "describe|describe Bitrate"
  "save|save -"
  "load|--preset $work/preset.json show"
  "diff|diff $work/preset.json"
  "targets|targets"
  "help|help"
  "--version|--version"
)

peer=(gst-inspect-1.0 mpeg2enc)
have_peer=1
if ! "${peer[@]}" >/dev/null 2>&1; then
  have_peer=0
  echo "peer not measured: '${peer[*]}' does not run here (gstreamer1.0-tools, -plugins-bad)"
fi
have_valgrind=1
command -v valgrind >/dev/null || { have_valgrind=0; echo "instructions not measured: no valgrind"; }

# Milliseconds one run of "$@" takes, from the shell's own clock (no process of ours
# between the two readings).
wall_ms() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Instructions of one process, the dynamic loader's included.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

peer_instructions=""
if ((have_peer && have_valgrind)); then peer_instructions=$(instructions "${peer[@]}"); fi

failed=0
printf '%-10s %9s %9s %7s %11s %11s  %s\n' "command" "ours [ms]" "peer [ms]" "ratio" \
  "ours [M in]" "peer [M in]" "verdict"
for row in "${commands[@]}"; do
  IFS='|' read -r name words <<<"$row"
  # "set TV Standard=PAL" is three words to the tool: set, "TV Standard=PAL".
  case "$name" in
    set) args=(set "TV Standard=PAL") ;;
    *) read -r -a args <<<"$words" ;;
  esac
  "$tool" "${args[@]}" >/dev/null || { echo "$name: the command failed" >&2; exit 1; }

  ours_times=() peer_times=()
  for ((i = 0; i < runs; ++i)); do
    ours_times+=("$(wall_ms "$tool" "${args[@]}")")
    ((have_peer)) && peer_times+=("$(wall_ms "${peer[@]}")")
  done
  ours_ms=$(printf '%s\n' "${ours_times[@]}" | median)
  peer_ms="-" ratio="-"
  if ((have_peer)); then
    peer_ms=$(printf '%s\n' "${peer_times[@]}" | median | awk '{ printf "%.2f", $1 }')
    ratio=$(awk -v a="$ours_ms" -v b="$peer_ms" 'BEGIN { printf "%.2f", a / b }')
  fi
  ours_in="-" peer_in="-"
  ((have_valgrind)) && ours_in=$(instructions "$tool" "${args[@]}")
  [[ -n "$peer_instructions" ]] && peer_in=$peer_instructions

  problems=() unchecked=()
  if [[ "$ours_in" == "-" ]]; then
    unchecked+=("instructions")
  elif ((ours_in > max_instructions)); then
    problems+=("over $((max_instructions / 1000000)) M instructions")
  fi
  if ((quick)); then
    unchecked+=("times (--quick)")
  else
    awk -v t="$ours_ms" -v m="$max_ms" 'BEGIN { exit !(t > m) }' && problems+=("over $max_ms ms")
    if [[ "$ratio" == "-" ]]; then
      unchecked+=("ratio")
    elif awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then
      problems+=("over $max_ratio x the peer")
    fi
  fi
  verdict="ok"
  if ((${#problems[@]})); then
    verdict="FAIL: $(IFS=';'; echo "${problems[*]}")"
    failed=1
  fi
  if ((${#unchecked[@]})); then verdict+=", not checked: $(IFS=','; echo "${unchecked[*]}")"; fi
  printf '%-10s %9.2f %9s %7s %11s %11s  %s\n' "$name" "$ours_ms" "$peer_ms" "$ratio" \
    "$(awk -v n="$ours_in" 'BEGIN { print n == "-" ? "-" : sprintf("%.2f", n / 1e6) }')" \
    "$(awk -v n="$peer_in" 'BEGIN { print n == "-" ? "-" : sprintf("%.2f", n / 1e6) }')" "$verdict"
done
exit "$failed"
