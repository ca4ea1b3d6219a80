#!/usr/bin/env bash
# Wall time of `mpeg2-settings export --input CLIP` against the ffmpeg program
# encoding the same clip with the same settings (the options `ffmpeg-args` prints),
# side by side in one run. Both decode, convert and encode the same clip.
#
#   bench/export-vs-ffmpeg.sh [--quick] [--threads N] [path/to/mpeg2-settings]
#
# --quick encodes a few frames once per case, so that CI runs the script end to end.
set -euo pipefail

quick=0
threads=""
tool=""
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --threads) threads="$2"; shift ;;
    *) tool="$1" ;;
  esac
  shift
done
tool="${tool:-build-release/bin/mpeg2-settings}"
[[ -x "$tool" ]] || { echo "no mpeg2-settings at $tool (build it, or pass its path)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seconds=10
runs=3
if ((quick)); then seconds=1; runs=1; fi

# name | clip size and rate | settings
cases=(
  "NTSC 720x480 29.97i|720x480|30000/1001|--set TV Standard=NTSC"
  "PAL 720x576 25i|720x576|25|--set TV Standard=PAL"
  "HD 1920x1080 25i High|1920x1080|25|--set TV Standard=PAL --set Level=4 --set Frame Width=1920 --set Frame Height=1080"
)

now() { date +%s.%N; }

printf '%-26s %8s %10s %10s %7s\n' "case" "frames" "ours [s]" "ffmpeg [s]" "ratio"
for row in "${cases[@]}"; do
  IFS='|' read -r name size rate settings <<<"$row"
  clip="$work/clip-${size}.mkv"
  if [[ ! -f "$clip" ]]; then
    ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi \
      -i "testsrc2=size=${size}:rate=${rate}" -t "$seconds" -c:v mpeg4 -q:v 2 "$clip"
  fi
  # The settings as words: "--set" "TV Standard=PAL" ...
  words=()
  rest="$settings"
  while [[ "$rest" == --set\ * ]]; do
    rest="${rest#--set }"
    value="${rest%% --set *}"
    words+=(--set "$value")
    [[ "$rest" == *" --set "* ]] && rest="--set ${rest#* --set }" || rest=""
  done
  # Plain ffmpeg writes no sequence end code; neither side does here.
  words+=(--set "Write Sequence End Code=0")
  # ffmpeg-args quotes each option for a shell.
  eval "args=($("$tool" "${words[@]}" ffmpeg-args))"
  ours_opts=()
  ff_opts=()
  if [[ -n "$threads" ]]; then ours_opts=(--threads "$threads"); ff_opts=(-threads "$threads"); fi

  best_ours="" best_ff=""
  for ((i = 0; i < runs; ++i)); do
    t0=$(now)
    "$tool" "${words[@]}" export "$work/ours.m2v" --input "$clip" "${ours_opts[@]}" >/dev/null
    t1=$(now)
    ffmpeg -hide_banner -nostdin -loglevel error -y -i "$clip" "${args[@]}" "${ff_opts[@]}" \
      "$work/ffmpeg.m2v"
    t2=$(now)
    best_ours=$(awk -v a="$t0" -v b="$t1" -v best="$best_ours" \
      'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
    best_ff=$(awk -v a="$t1" -v b="$t2" -v best="$best_ff" \
      'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$work/ours.m2v")
  printf '%-26s %8s %10.2f %10.2f %6.2fx\n' "$name" "$frames" "$best_ours" "$best_ff" \
    "$(awk -v a="$best_ours" -v b="$best_ff" 'BEGIN { print a / b }')"
done
