# bash completion for mpeg2-settings; written by "mpeg2-settings completion bash".
_mpeg2_settings() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
  local commands='show record set preview save describe diff targets validate export join ffmpeg-args verify panel help completion man strings'
  local globals='--module --client-name --strings --preset --target --set --in-order --json --strict --verbose --quiet --check-leaks --help --version'
  case "$prev" in
    --input|--module|--out|--preset|--strings)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --target)
      COMPREPLY=($(compgen -W "$(mpeg2-settings targets 2>/dev/null | cut -d' ' -f1)" -- "$cur")); return ;;
    --set)
      COMPREPLY=($(compgen -W 'kPropQuality= kPropTVStandard= kPropFrameWidth= kPropFrameHeight= kPropFrameRate= kPropDisplayFormat= kPropPulldown= kPropFieldOrder= kPropPixelAspectRatio= kPropProfile= kPropLevel= kPropBitrateEncoding= kPropBitrate= kPropMinBitrate= kPropTargetBitrate= kPropMaxBitrate= kPropMFrames= kPropNFrames= kPropClosedGOPEvery= kPropAutoGOPPlacement= kPropMQuant= kPropVBVBufferSize= kPropNoiseControl= kPropWriteSDE= kPropVideoFormat= kPropDisplayHorizontal= kPropDisplayVertical= kPropColorPrimaries= kPropTransferCharacteristics= kPropMatrixCoefficients= kPropForceVBVDelay= kPropIntraDCPrecision= kPropWriteSeqEndCode= kPropEmbedSVCDUserBlocks= kPropIgnoreFrameInterval= kPropMinFramePercent= kPropPadFramePercent=' -- "$cur")); compopt -o nospace 2>/dev/null; return ;;
    --client-name|--cycles|--description|--edits|--fit|--frames|--jobs|--name|--only|--port|--presets|--seed|--segment|--threads)
      return ;;
  esac
  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case " $commands " in *" ${COMP_WORDS[i]} "*) command="${COMP_WORDS[i]}"; break ;; esac
  done
  local words="$globals" files=""
  case "$command" in
    "") words="$words $commands" ;;
    record) words="$words --out --force"; ;;
    set) words="$words kPropQuality= kPropTVStandard= kPropFrameWidth= kPropFrameHeight= kPropFrameRate= kPropDisplayFormat= kPropPulldown= kPropFieldOrder= kPropPixelAspectRatio= kPropProfile= kPropLevel= kPropBitrateEncoding= kPropBitrate= kPropMinBitrate= kPropTargetBitrate= kPropMaxBitrate= kPropMFrames= kPropNFrames= kPropClosedGOPEvery= kPropAutoGOPPlacement= kPropMQuant= kPropVBVBufferSize= kPropNoiseControl= kPropWriteSDE= kPropVideoFormat= kPropDisplayHorizontal= kPropDisplayVertical= kPropColorPrimaries= kPropTransferCharacteristics= kPropMatrixCoefficients= kPropForceVBVDelay= kPropIntraDCPrecision= kPropWriteSeqEndCode= kPropEmbedSVCDUserBlocks= kPropIgnoreFrameInterval= kPropMinFramePercent= kPropPadFramePercent="; ;;
    preview) words="$words kPropQuality= kPropTVStandard= kPropFrameWidth= kPropFrameHeight= kPropFrameRate= kPropDisplayFormat= kPropPulldown= kPropFieldOrder= kPropPixelAspectRatio= kPropProfile= kPropLevel= kPropBitrateEncoding= kPropBitrate= kPropMinBitrate= kPropTargetBitrate= kPropMaxBitrate= kPropMFrames= kPropNFrames= kPropClosedGOPEvery= kPropAutoGOPPlacement= kPropMQuant= kPropVBVBufferSize= kPropNoiseControl= kPropWriteSDE= kPropVideoFormat= kPropDisplayHorizontal= kPropDisplayVertical= kPropColorPrimaries= kPropTransferCharacteristics= kPropMatrixCoefficients= kPropForceVBVDelay= kPropIntraDCPrecision= kPropWriteSeqEndCode= kPropEmbedSVCDUserBlocks= kPropIgnoreFrameInterval= kPropMinFramePercent= kPropPadFramePercent="; ;;
    save) words="$words --force --name --description"; files=1; ;;
    describe) words="$words kPropQuality kPropTVStandard kPropFrameWidth kPropFrameHeight kPropFrameRate kPropDisplayFormat kPropPulldown kPropFieldOrder kPropPixelAspectRatio kPropProfile kPropLevel kPropBitrateEncoding kPropBitrate kPropMinBitrate kPropTargetBitrate kPropMaxBitrate kPropMFrames kPropNFrames kPropClosedGOPEvery kPropAutoGOPPlacement kPropMQuant kPropVBVBufferSize kPropNoiseControl kPropWriteSDE kPropVideoFormat kPropDisplayHorizontal kPropDisplayVertical kPropColorPrimaries kPropTransferCharacteristics kPropMatrixCoefficients kPropForceVBVDelay kPropIntraDCPrecision kPropWriteSeqEndCode kPropEmbedSVCDUserBlocks kPropIgnoreFrameInterval kPropMinFramePercent kPropPadFramePercent"; ;;
    diff) files=1; ;;
    validate) words="$words --seed --edits --cycles --threads --only"; ;;
    export) words="$words --frames --input --fit --threads --jobs --segment --verify --force"; files=1; ;;
    join) words="$words --force"; files=1; ;;
    verify) files=1; ;;
    panel) words="$words --port --open --presets --input"; ;;
    help) words="$words show record set preview save describe diff targets validate export join ffmpeg-args verify panel help completion man strings"; ;;
    completion) words="$words bash zsh fish"; ;;
    strings) words="$words template"; ;;
  esac
  if [[ -n $files && $cur != -* ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
  fi
  # A key's value follows its "=" without a space.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}
complete -F _mpeg2_settings mpeg2-settings
