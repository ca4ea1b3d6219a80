# fish completion for mpeg2-settings; written by "mpeg2-settings completion fish".
complete -c mpeg2-settings -f
function __mpeg2_settings_edit
    set -l token (commandline -ct)
    if not string match -q -- '*=*' $token
        printf '%s\n' kPropQuality= kPropTVStandard= kPropFrameWidth= kPropFrameHeight= kPropFrameRate= kPropDisplayFormat= kPropPulldown= kPropFieldOrder= kPropPixelAspectRatio= kPropProfile= kPropLevel= kPropBitrateEncoding= kPropBitrate= kPropMinBitrate= kPropTargetBitrate= kPropMaxBitrate= kPropMFrames= kPropNFrames= kPropClosedGOPEvery= kPropAutoGOPPlacement= kPropMQuant= kPropVBVBufferSize= kPropNoiseControl= kPropWriteSDE= kPropVideoFormat= kPropDisplayHorizontal= kPropDisplayVertical= kPropColorPrimaries= kPropTransferCharacteristics= kPropMatrixCoefficients= kPropForceVBVDelay= kPropIntraDCPrecision= kPropWriteSeqEndCode= kPropEmbedSVCDUserBlocks= kPropIgnoreFrameInterval= kPropMinFramePercent= kPropPadFramePercent=
        return
    end
    set -l key (string split -m 1 = -- $token)[1]
    set -l values
    switch $key
        case kPropTVStandard
            set values 'NTSC' 'PAL'
        case kPropFrameRate
            set values '23.976' '24' '25' '29.97' '30' '50' '59.94' '60'
        case kPropDisplayFormat
            set values 'Drop-Frame' 'Non-Drop-Frame'
        case kPropPulldown
            set values 'None' '2:3' '3:2'
        case kPropFieldOrder
            set values 'None' 'Upper' 'Lower'
        case kPropPixelAspectRatio
            set values 'Square-Pixels' 'Standard-4:3' 'Widescreen-16:9' 'Widescreen-2.21:1'
        case kPropProfile
            set values 'High' 'Main' 'Simple' '4:2:2'
        case kPropLevel
            set values 'High' 'High-1440' 'Main' 'Low'
        case kPropBitrateEncoding
            set values 'CBR' 'VBR,-1-Pass' 'VBR,-2-Pass'
        case kPropMFrames
            set values '1' '2' '3' '4' '5' '6' '7' '8'
        case kPropNFrames
            set values '3' '6' '9' '12' '15' '18' '21' '24' '27' '30' '33' '36' '39' '42' '45' '48' '51' '54' '57' '60' '63' '66' '69' '72' '75' '78' '81' '84' '87' '90' '93' '96' '99' '102' '105' '108' '111' '114' '117' '120' '123' '126'
        case kPropAutoGOPPlacement
            set values 'on' 'off'
        case kPropNoiseControl
            set values 'Sensitivity' 'Reduction'
        case kPropWriteSDE
            set values 'Yes' 'No'
        case kPropVideoFormat
            set values 'Component' 'PAL' 'NTSC' 'SECAM' 'MAC' 'Unspecified-video'
        case kPropColorPrimaries
            set values 'ITU-R-Rec.-709' 'Unspecified' 'ITU-R-Rec.-624-4-System-M' 'ITU-R-Rec.-624-4-System-B,-G' 'SMPTE-170M' 'SMPTE-240M'
        case kPropTransferCharacteristics
            set values 'ITU-R-Rec.-709' 'Unspecified' 'ITU-R-Rec.-624-4-System-M' 'ITU-R-Rec.-624-4-System-B,-G' 'SMPTE-170M' 'SMPTE-240M' 'Linear-transfer-characteristics'
        case kPropMatrixCoefficients
            set values 'ITU-R-Rec.-709' 'Unspecified' 'FCC' 'ITU-R-Rec.-624-4-System-B,-G' 'SMPTE-170M' 'SMPTE-240M'
        case kPropForceVBVDelay
            set values 'Computed-by-the-Encoder' '0xffff'
        case kPropIntraDCPrecision
            set values '8-Bits' '9-Bits' '10-Bits'
        case kPropWriteSeqEndCode
            set values 'Yes' 'No'
        case kPropEmbedSVCDUserBlocks
            set values 'Yes' 'No'
    end
    set -q values[1]; and printf '%s\n' $key=$values
end
complete -c mpeg2-settings -n __fish_use_subcommand -a show -d 'the property tree with values, choices and ranges (the default command)'
complete -c mpeg2-settings -n __fish_use_subcommand -a record -d 'every named field of the settings record'
complete -c mpeg2-settings -n __fish_use_subcommand -a set -d 'apply edits and print what each changed'
complete -c mpeg2-settings -n __fish_use_subcommand -a preview -d 'what one edit would change, without applying it'
complete -c mpeg2-settings -n __fish_use_subcommand -a save -d 'write every property as a preset file (- for standard output)'
complete -c mpeg2-settings -n __fish_use_subcommand -a describe -d 'everything about one property: value, default, range, unit, when it applies and why'
complete -c mpeg2-settings -n __fish_use_subcommand -a diff -d 'compare two presets, or a preset with the current settings'
complete -c mpeg2-settings -n __fish_use_subcommand -a targets -d 'the named delivery targets, one a line with its name first'
complete -c mpeg2-settings -n __fish_use_subcommand -a validate -d 'load and hammer the plug-in, check its guarantees, print one line per category'
complete -c mpeg2-settings -n __fish_use_subcommand -a export -d 'encode the test picture, or --input FILE, from the record (.m2v or .mpg)'
complete -c mpeg2-settings -n __fish_use_subcommand -a join -d 'assemble the segment files of export --segment into one stream (.m2v or .mpg)'
complete -c mpeg2-settings -n __fish_use_subcommand -a ffmpeg-args -d 'the ffmpeg program\'s options that encode with these settings'
complete -c mpeg2-settings -n __fish_use_subcommand -a verify -d 'check an MPEG-2 video stream carries the settings and conforms to its level'
complete -c mpeg2-settings -n __fish_use_subcommand -a panel -d 'serve the settings panel to a browser on this machine until interrupted'
complete -c mpeg2-settings -n __fish_use_subcommand -a help -d 'the commands and options, or all about one command'
complete -c mpeg2-settings -n __fish_use_subcommand -a completion -d 'a completion script for bash, zsh or fish'
complete -c mpeg2-settings -n __fish_use_subcommand -a man -d 'this manual page, in roff'
complete -c mpeg2-settings -n __fish_use_subcommand -a strings -d 'every translatable key with its English text, as a --strings file'
complete -c mpeg2-settings -l module -r -F -d 'the plug-in to load (default: ../lib/libmpeg2videocodec.so beside the program)'
complete -c mpeg2-settings -l client-name -x -d 'the host client name the plug-in sees (default: mpeg2-settings); the pass count of a variable-bitrate preset depends on it'
complete -c mpeg2-settings -l strings -r -F -d 'a translation table of KEY=TEXT lines in UTF-8 for the plug-in\'s texts and the tool\'s own (see strings template); blank lines, lines starting with # and a byte-order mark at the start are skipped; a key that exists nowhere is warned about, naming the nearest one; a text that is not translated stays English; a file larger than 4 MiB is refused'
complete -c mpeg2-settings -l preset -r -F -d 'import a preset file before edits and the command'
complete -c mpeg2-settings -l target -x -a 'atsc-sd broadcast-1080i contribution-422-1080i dvb-sd dvd-ntsc-16x9 dvd-ntsc-4x3 dvd-pal-16x9 dvd-pal-4x3 hdv-1080i50 hdv-1080i60 hdv-720p svcd-ntsc svcd-pal' -d 'import a named delivery target (see targets) like a preset, before edits and the command'
complete -c mpeg2-settings -l set -x -a '(__mpeg2_settings_edit)' -d 'a user edit (repeatable); the edits are applied in the order in which the properties depend on each other, and in the order given among the others'
complete -c mpeg2-settings -l in-order -d 'apply the edits exactly in the order given, not by dependency'
complete -c mpeg2-settings -l json -d 'output for scripts'
complete -c mpeg2-settings -l strict -d 'an edit that has no effect is an error (exit 2), not a warning'
complete -c mpeg2-settings -l verbose -d 'show descriptions'
complete -c mpeg2-settings -l quiet -d 'no progress line from long runs (validate, export, verify)'
complete -c mpeg2-settings -l check-leaks -d 'fail if any host object is still alive at exit'
complete -c mpeg2-settings -l help -d 'the commands and options (also -h); after a command, that command\'s own help'
complete -c mpeg2-settings -l version -d 'the program\'s version'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from record' -l out -r -F -d 'also write the raw 877 bytes to FILE (- for standard output alone)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from record' -l force -d 'replace FILE if it exists and is not a record (also -y), even a read-only one, or write into a read-only folder'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from set' -a '(__mpeg2_settings_edit)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from preview' -a '(__mpeg2_settings_edit)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from save' -l force -d 'replace FILE if it exists and is not a preset (also -y), even a read-only one, or write into a read-only folder'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from save' -l name -x -d 'the preset\'s name, for people'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from save' -l description -x -d 'what the preset is for, for people'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from save' -F
complete -c mpeg2-settings -n '__fish_seen_subcommand_from describe' -a 'kPropQuality kPropTVStandard kPropFrameWidth kPropFrameHeight kPropFrameRate kPropDisplayFormat kPropPulldown kPropFieldOrder kPropPixelAspectRatio kPropProfile kPropLevel kPropBitrateEncoding kPropBitrate kPropMinBitrate kPropTargetBitrate kPropMaxBitrate kPropMFrames kPropNFrames kPropClosedGOPEvery kPropAutoGOPPlacement kPropMQuant kPropVBVBufferSize kPropNoiseControl kPropWriteSDE kPropVideoFormat kPropDisplayHorizontal kPropDisplayVertical kPropColorPrimaries kPropTransferCharacteristics kPropMatrixCoefficients kPropForceVBVDelay kPropIntraDCPrecision kPropWriteSeqEndCode kPropEmbedSVCDUserBlocks kPropIgnoreFrameInterval kPropMinFramePercent kPropPadFramePercent'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from diff' -F
complete -c mpeg2-settings -n '__fish_seen_subcommand_from validate' -l seed -x -d 'seed of every random choice (default 1)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from validate' -l edits -x -d 'random panel edits, and preset byte mutants (default 10000)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from validate' -l cycles -x -d 'create/release cycles; a tenth are load/unload cycles (default 1000)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from validate' -l threads -x -d 'threads of the concurrency category (default 8)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from validate' -l only -x -d 'run one category: exports, lifecycle, schema, edits, hostile, persistence or concurrency'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l frames -x -d 'number of frames to encode (default: two seconds, or all the input)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l input -r -F -d 'encode FILE (any FFmpeg can read) instead of the test picture'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l fit -x -d 'letterbox, pillarbox, crop or stretch an input of another shape (default: keep its shape)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l threads -x -d 'encoder threads (default: one per core; one per segment in segments)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l jobs -x -d 'segments of whole GOPs encoded at once and joined (default: one per core)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l segment -x -d 'write only segment I of K (an .m2v), for join'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l verify -d 'check the stream carries the record and conforms to its level'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -l force -d 'replace OUT if it exists (also -y), even a read-only one, or write into a read-only folder'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from export' -F
complete -c mpeg2-settings -n '__fish_seen_subcommand_from join' -l force -d 'replace a read-only OUT, or write into a read-only folder'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from join' -F
complete -c mpeg2-settings -n '__fish_seen_subcommand_from verify' -F
complete -c mpeg2-settings -n '__fish_seen_subcommand_from panel' -l port -x -d 'the port to listen on at 127.0.0.1 (default 0: a free one)'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from panel' -l open -d 'open the panel in the desktop\'s browser'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from panel' -l presets -x -d 'keep the page\'s named presets in DIR instead of the browser'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from panel' -l input -r -F -d 'the panel\'s export encodes FILE instead of the test picture'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from help' -a 'show record set preview save describe diff targets validate export join ffmpeg-args verify panel help completion man strings'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from completion' -a 'bash zsh fish'
complete -c mpeg2-settings -n '__fish_seen_subcommand_from strings' -a 'template'
