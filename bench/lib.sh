# Shared by the benchmark scripts, which source it.

# Fills the array `words` with the edits of a settings string, one value a word:
# "--set TV Standard=PAL --set Bitrate=6" gives --set "TV Standard=PAL" --set "Bitrate=6".
settings_words() {
  words=()
  local rest="$1" value
  while [[ "$rest" == --set\ * ]]; do
    rest="${rest#--set }"
    value="${rest%% --set *}"
    words+=(--set "$value")
    [[ "$rest" == *" --set "* ]] && rest="--set ${rest#* --set }" || rest=""
  done
}

# Drops the field-order shift from the ffmpeg options in the array `args`. ffmpeg-args
# cannot know the input, so its chain shifts fields whatever they are; the export
# leaves the step out for a clip already in the settings' order or progressive, as
# the benchmarks' clips are, and so must the side it is timed against.
without_field_shift() {
  local i
  for i in "${!args[@]}"; do
    args[i]="${args[i]/scale=interl=-1,format=yuv422p,fieldorder=tff,/}"
    args[i]="${args[i]/scale=interl=-1,format=yuv422p,fieldorder=bff,/}"
  done
}
