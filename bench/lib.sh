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
