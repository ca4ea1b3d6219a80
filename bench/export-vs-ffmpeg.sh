#!/usr/bin/env bash
# Wall and CPU time of `mpeg2-settings export --jobs 1 --input CLIP` (one encoder, as
# ffmpeg has) against the ffmpeg program encoding the same clip with the same
# settings (the options `ffmpeg-args` prints),
# side by side in one run, at the encoder's default threads and at one thread, on a
# quiet machine and again beside a parallel CPU load. Both decode, convert and encode
# the same clip: ffmpeg-args' chain scales the picture to the frame whatever its shape,
# so ours runs with --fit stretch (the clip's square pixels would otherwise be padded
# to keep their shape, work ffmpeg does not do).
#
#   bench/export-vs-ffmpeg.sh [--quick] [--threads N] [--load N] [--runs N] [path/to/mpeg2-settings]
#
# --threads N measures at N encoder threads only; --load N sets how many busy
# processes make the second run's load (default: one per core; 0: no second run);
# --runs N takes the best of N turns instead of 3, for a machine others also use.
# Goal: at most 1.05 x ffmpeg in wall and in CPU time (user + system), every case.
# A full run judges each row and exits 1 when one is over; --quick encodes a second
# of clip once per case, so that CI runs the script end to end, and reports the
# figures without judging them: a noisy machine must not fail a build.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

quick=0
threads_list=(default 1)
load=$(nproc)
runs_given=""
tool=""
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --threads) threads_list=("$2"); shift ;;
    --load) load="$2"; shift ;;
    --runs) runs_given="$2"; shift ;;
    *) tool="$1" ;;
  esac
  shift
done
tool="${tool:-build-release/bin/mpeg2-settings}"
[[ -x "$tool" ]] || { echo "no mpeg2-settings at $tool (build it, or pass its path)" >&2; exit 2; }

work="$(mktemp -d)"
load_pids=()
stop_load() {
  if ((${#load_pids[@]})); then
    kill "${load_pids[@]}" 2>/dev/null || true
    wait "${load_pids[@]}" 2>/dev/null || true
  fi
  load_pids=()
}
trap 'stop_load; rm -rf "$work"' EXIT

seconds=10
runs=3
if ((quick)); then seconds=1; runs=1; fi
[[ -n "$runs_given" ]] && runs=$runs_given
max_ratio=1.05

# name | clip size and rate | settings
cases=(
  "NTSC 720x480 29.97i|720x480|30000/1001|--set TV Standard=NTSC"
  "PAL 720x576 25i|720x576|25|--set TV Standard=PAL"
  "HD 1920x1080 25i High|1920x1080|25|--set TV Standard=PAL --set Level=4 --set Frame Width=1920 --set Frame Height=1080"
)

# Runs "$@" with its output discarded; sets `wall` and `cpu` (user + system of the
# process and its children) in seconds, from the shell's own clock.
measure() {
  local TIMEFORMAT='%R %U %S' times
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  read -r wall user sys <<<"$times"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

failed=0
run_all() {
  local condition=$1 row name size rate settings clip rest value threads
  for row in "${cases[@]}"; do
    IFS='|' read -r name size rate settings <<<"$row"
    clip="$work/clip-${size}.mkv"
    if [[ ! -f "$clip" ]]; then
      ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi \
        -i "testsrc2=size=${size}:rate=${rate}" -t "$seconds" -c:v mpeg4 -q:v 2 "$clip"
    fi
    settings_words "$settings"
    # Plain ffmpeg writes no sequence end code; neither side does here.
    words+=(--set "Write Sequence End Code=0")
    # ffmpeg-args quotes each option for a shell.
    eval "args=($("$tool" "${words[@]}" ffmpeg-args))"
    without_field_shift
    for threads in "${threads_list[@]}"; do
      ours_opts=() ff_opts=()
      if [[ "$threads" != default ]]; then ours_opts=(--threads "$threads"); ff_opts=(-threads "$threads"); fi
      best_ours="" best_ff="" cpu_ours="" cpu_ff=""
      # Turn about, so that both see the same moments of the machine.
      for ((i = 0; i < runs; ++i)); do
        measure "$tool" "${words[@]}" export "$work/ours.m2v" --force --jobs 1 --input "$clip" \
          --fit stretch "${ours_opts[@]}"
        best_ours=$(smaller "$best_ours" "$wall") cpu_ours=$(smaller "$cpu_ours" "$cpu")
        measure ffmpeg -hide_banner -nostdin -loglevel error -y -i "$clip" "${args[@]}" \
          "${ff_opts[@]}" "$work/ffmpeg.m2v"
        best_ff=$(smaller "$best_ff" "$wall") cpu_ff=$(smaller "$cpu_ff" "$cpu")
      done
      frames=$(ffprobe -v error -count_packets -select_streams v:0 \
        -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$work/ours.m2v")
      wall_ratio=$(ratio "$best_ours" "$best_ff")
      cpu_ratio=$(ratio "$cpu_ours" "$cpu_ff")
      verdict="not judged (--quick)"
      if ((!quick)); then
        verdict="ok"
        if awk -v w="$wall_ratio" -v c="$cpu_ratio" -v m="$max_ratio" 'BEGIN { exit !(w > m || c > m) }'; then
          verdict="FAIL: over ${max_ratio} x"
          failed=1
        fi
      fi
      printf '%-24s %-7s %-6s %6s %6.2f %6.2f %5sx %6.2f %6.2f %5sx  %s\n' "$name" "$threads" \
        "$condition" "$frames" "$best_ours" "$best_ff" "$wall_ratio" "$cpu_ours" "$cpu_ff" \
        "$cpu_ratio" "$verdict"
    done
  done
}

echo "Seconds of wall and CPU (user + system) time, best of $runs; ratio: ours / ffmpeg"
printf '%-24s %-7s %-6s %6s %6s %6s %6s %6s %6s %6s  %s\n' "case" "threads" "load" "frames" \
  "wall" "ffmpeg" "ratio" "cpu" "ffmpeg" "ratio" "verdict"
run_all quiet
if ((load > 0)); then
  for ((i = 0; i < load; ++i)); do
    (while :; do :; done) &
    load_pids+=($!)
  done
  run_all "+${load}"
  stop_load
fi
exit "$failed"
