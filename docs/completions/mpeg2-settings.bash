# bash completion for mpeg2-settings; written by "mpeg2-settings completion bash".
_mpeg2_settings() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
  local commands='show record set preview save describe diff targets validate export join ffmpeg-args verify panel help completion man strings'
  local globals='--module --client-name --strings --preset --target --set --in-order --json --strict --verbose --quiet --check-leaks --help --version'
  local key="" value="$cur" prefix=""
  if [[ $cur == *=* ]]; then key="${cur%%=*}"; value="${cur#*=}"; prefix="$key="
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then key="${COMP_WORDS[COMP_CWORD-2]}"
  fi
  local values=""
  case "$key" in
    kPropTVStandard) values='NTSC PAL' ;;
    kPropFrameRate) values='23.976 24 25 29.97 30 50 59.94 60' ;;
    kPropDisplayFormat) values='Drop-Frame Non-Drop-Frame' ;;
    kPropPulldown) values='None 2:3 3:2' ;;
    kPropFieldOrder) values='None Upper Lower' ;;
    kPropPixelAspectRatio) values='Square-Pixels Standard-4:3 Widescreen-16:9 Widescreen-2.21:1' ;;
    kPropProfile) values='High Main Simple 4:2:2' ;;
    kPropLevel) values='High High-1440 Main Low' ;;
    kPropBitrateEncoding) values='CBR VBR,-1-Pass VBR,-2-Pass' ;;
    kPropMFrames) values='1 2 3 4 5 6 7 8' ;;
    kPropNFrames) values='3 6 9 12 15 18 21 24 27 30 33 36 39 42 45 48 51 54 57 60 63 66 69 72 75 78 81 84 87 90 93 96 99 102 105 108 111 114 117 120 123 126' ;;
    kPropAutoGOPPlacement) values='on off' ;;
    kPropNoiseControl) values='Sensitivity Reduction' ;;
    kPropWriteSDE) values='Yes No' ;;
    kPropVideoFormat) values='Component PAL NTSC SECAM MAC Unspecified-video' ;;
    kPropColorPrimaries) values='ITU-R-Rec.-709 Unspecified ITU-R-Rec.-624-4-System-M ITU-R-Rec.-624-4-System-B,-G SMPTE-170M SMPTE-240M' ;;
    kPropTransferCharacteristics) values='ITU-R-Rec.-709 Unspecified ITU-R-Rec.-624-4-System-M ITU-R-Rec.-624-4-System-B,-G SMPTE-170M SMPTE-240M Linear-transfer-characteristics' ;;
    kPropMatrixCoefficients) values='ITU-R-Rec.-709 Unspecified FCC ITU-R-Rec.-624-4-System-B,-G SMPTE-170M SMPTE-240M' ;;
    kPropForceVBVDelay) values='Computed-by-the-Encoder 0xffff' ;;
    kPropIntraDCPrecision) values='8-Bits 9-Bits 10-Bits' ;;
    kPropWriteSeqEndCode) values='Yes No' ;;
    kPropEmbedSVCDUserBlocks) values='Yes No' ;;
  esac
  if [[ -n $values ]]; then
    COMPREPLY=($(compgen -P "$prefix" -W "$values" -- "$value")); return 0
  fi
  case "$prev" in
    --input|--module|--out|--preset|--strings)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --target)
      COMPREPLY=($(compgen -W 'atsc-sd broadcast-1080i contribution-422-1080i dvb-sd dvd-ntsc-16x9 dvd-ntsc-4x3 dvd-pal-16x9 dvd-pal-4x3 hdv-1080i50 hdv-1080i60 hdv-720p svcd-ntsc svcd-pal' -- "$cur")); return ;;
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
