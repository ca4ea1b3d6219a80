#!/usr/bin/env bash
# Runs one of the README's recipes for segments, as written, on a short clip, and
# compares the joined stream with `export --jobs 8` of the same clip.
#
#   SegmentRecipes.sh xargs|parallel|slurm TOOL README
#
# The Slurm recipe runs through a stand-in `sbatch` that runs the array's tasks one
# after another here. Exit 77 (skipped) when GNU parallel is not installed.
set -euo pipefail

recipe="$1"
tool="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
readme="$3"

# The code block after "<!-- recipe: NAME -->", without its fences.
block() {
  awk -v name="<!-- recipe: $1 -->" '
    $0 == name { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme"
}

if [[ "$recipe" == parallel ]] && ! command -v parallel >/dev/null; then
  echo "GNU parallel is not installed: the recipe is not checked"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir bin
ln -s "$tool" bin/mpeg2-settings
export PATH="$work/bin:$PATH"
export HOME="$work"  # GNU parallel's notice, once per home
mkdir -p .parallel && touch .parallel/will-cite

# 7 GOPs of 12 at PAL's 25 pictures a second: the eighth segment is empty.
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 3.36 \
  -c:v mpeg4 -q:v 4 programme.mov
mpeg2-settings --quiet save settings.json

sbatch() {
  [[ "$1" == --wait ]] && shift
  local script="$1" first last
  IFS=- read -r first last < <(sed -n 's/^#SBATCH --array=//p' "$script")
  for ((task = first; task <= last; ++task)); do
    SLURM_ARRAY_TASK_ID=$task sh "$script"
  done
}

case "$recipe" in
  xargs | parallel) bash -euo pipefail -c "$(block "$recipe")" ;;
  slurm)
    block slurm-array >segments.sbatch
    eval "$(block slurm-submit)"
    ;;
  *) echo "no recipe $recipe" >&2; exit 2 ;;
esac

mpeg2-settings --preset settings.json --quiet export jobs.m2v --input programme.mov --jobs 8
cmp programme.m2v jobs.m2v
mpeg2-settings --preset settings.json --quiet verify programme.m2v >/dev/null
echo "$recipe: the joined stream is the --jobs 8 stream, and verifies"
