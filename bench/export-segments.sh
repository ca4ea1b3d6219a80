#!/usr/bin/env bash
# Wall time of `mpeg2-settings export --jobs N` against the ffmpeg program encoding the
# same clip with the same settings (the options `ffmpeg-args` prints) at its default
# threads, side by side in one run, at 2, 4, 8 and all cores; and the quality of each
# joined stream against the single run's (--jobs 1): PSNR to the clip, by ffmpeg's
# psnr filter, and the difference. Every joined stream is verified. Reports, asserts
# nothing. Ours runs with --fit stretch: ffmpeg-args' chain scales the clip's square
# pixels to the frame, where the export's default would pad them to keep their shape.
#
#   bench/export-segments.sh [--quick] [path/to/mpeg2-settings]
#
# The clips are 60 s of ffmpeg's testsrc2 at 1080i and 576i; --quick makes them 2 s
# (five GOPs), so that CI runs the script end to end; its figures mean nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seconds=60
if ((quick)); then seconds=2; fi
cores=$(nproc)
jobs_list=(2 4 8 "$cores")

# name | clip size | settings
cases=(
  "1080i 25|1920x1080|--set TV Standard=PAL --set Level=4 --set Frame Width=1920 --set Frame Height=1080"
  "576i 25|720x576|--set TV Standard=PAL"
)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
psnr() {
  # Both from time 0: the stream's first picture is the clip's first.
  ffmpeg -hide_banner -nostdin -i "$1" -i "$2" \
    -lavfi "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

echo "machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-9s %6s %-8s %8s %8s %7s %8s %7s  %s\n' "clip" "frames" "jobs" "wall [s]" \
  "ffmpeg" "ratio" "PSNR" "delta" "verify"
for row in "${cases[@]}"; do
  IFS='|' read -r name size settings <<<"$row"
  clip="$work/clip-${size}.mkv"
  # Interlaced footage at the settings' own size and rate, so that the conversion is
  # the same light work for both sides.
  ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi \
    -i "testsrc2=size=${size}:rate=25" -t "$seconds" -vf setfield=tff -flags +ildct+ilme \
    -c:v mpeg4 -q:v 2 "$clip"
  settings_words "$settings"
  words+=(--set "Write Sequence End Code=0")
  eval "args=($("$tool" "${words[@]}" ffmpeg-args))"
  without_field_shift

  t0=$(now)
  ffmpeg -hide_banner -nostdin -loglevel error -y -i "$clip" "${args[@]}" "$work/ffmpeg.m2v"
  ff_wall=$(elapsed "$t0" "$(now)")
  t0=$(now)
  "$tool" "${words[@]}" --quiet export "$work/single.m2v" --force --jobs 1 --input "$clip" \
    --fit stretch >/dev/null
  single_wall=$(elapsed "$t0" "$(now)")
  single_psnr=$(psnr "$work/single.m2v" "$clip")
  frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$work/single.m2v")
  printf '%-9s %6s %-8s %8s %8s %6sx %8s %7s  %s\n' "$name" "$frames" "1" "$single_wall" \
    "$ff_wall" "$(awk -v a="$ff_wall" -v b="$single_wall" 'BEGIN { printf "%.2f", a / b }')" \
    "$single_psnr" "-" "-"
  for jobs in "${jobs_list[@]}"; do
    t0=$(now)
    "$tool" "${words[@]}" --quiet export "$work/jobs.m2v" --force --jobs "$jobs" \
      --input "$clip" --fit stretch >/dev/null
    wall=$(elapsed "$t0" "$(now)")
    value=$(psnr "$work/jobs.m2v" "$clip")
    delta=$(awk -v a="$value" -v b="$single_psnr" 'BEGIN { printf "%+.3f", a - b }')
    verdict=$("$tool" "${words[@]}" verify "$work/jobs.m2v" >/dev/null 2>&1 && echo pass || echo FAIL)
    printf '%-9s %6s %-8s %8s %8s %6sx %8s %7s  %s\n' "$name" "$frames" "$jobs" "$wall" \
      "$ff_wall" "$(awk -v a="$ff_wall" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')" \
      "$value" "$delta" "$verdict"
  done
done
echo "ratio: ffmpeg's wall time / ours; PSNR: to the clip, dB; delta: to the single run's"
