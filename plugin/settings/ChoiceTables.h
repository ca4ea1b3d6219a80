// The choice texts and IDs that both the catalogue (first state of each property)
// and the synchronizers (rebuilt lists) add, so that each lookup string is written
// once. A lookup string is the whole "$$$/...=English" text handed to GetString.
#pragma once

#include <cstdint>

#include "host/Foundation.h"

namespace mpeg2codec {

// Holds the selectable values of the enumerated properties as compile-time tables, each entry
// pairing a lookup string with the number that identifies the choice. The rows of
// settings/PropertyTable.h convert these tables with Choices(), which keeps their order, and take
// a default by ID. Frame rates go another way: their entries carry a rate, and its tick count
// becomes the ID. Where just part of a table is offered, the part is picked by position, so
// reordering entries changes what is offered. Static assertions there compare the frame rate,
// profile, level and pixel aspect tables with the record's code tables.
struct ChoiceText {
  const char* key;
  // An identifier, not a position: Main is the third level but has ID 8, and 8 is what the Level
  // row selects.
  uint32_t id;
};

// Joins adjacent literals, so the suffix must itself be a string literal. It is undefined at the
// end of the header because settings/PropertyTable.h defines its own.
#define MPEG2_TEXT(suffix) "$$$/Ostra/Codec/Common/" suffix

// The ID is also the TV standard that FrameSizeLimitFor takes: for 4:2:2 at Main level, 1 allows
// 608 lines and 0 allows 512.
inline constexpr ChoiceText kTVStandardChoices[] = {
    {MPEG2_TEXT("Video_Standard_NTSC=NTSC"), 0},
    {MPEG2_TEXT("Video_Standard_PAL=PAL"), 1},
};

// The eight MPEG-2 frame rates in frame_rate_code order (code = index + 1).
struct FrameRateChoice {
  const char* key;
  // Its ticks per frame must equal those computed from the entry at the same index of
  // mpeg2::kFrameRates, or the build fails.
  lumomediatypes::FrameRate rate;
  // What the record stores, whereas the property holds ticks; 29.97 is index 3, so code 4.
  uint8_t code;
};
inline constexpr FrameRateChoice kFrameRateChoices[] = {
    {MPEG2_TEXT("MCVideo_FrameRate_23=23.976"), lumomediatypes::kFrameRate_23976, 1},
    {MPEG2_TEXT("MCVideo_FrameRate_24=24"), lumomediatypes::kFrameRate_Film24, 2},
    {MPEG2_TEXT("MCVideo_FrameRate_25=25"), lumomediatypes::kFrameRate_VideoPAL, 3},
    {MPEG2_TEXT("Video_FrameRate_29_97=29.97"), lumomediatypes::kFrameRate_VideoNTSC, 4},
    {MPEG2_TEXT("MCVideo_FrameRate_30=30"), lumomediatypes::kFrameRate_Video30, 5},
    {MPEG2_TEXT("MCVideo_FrameRate_50=50"), lumomediatypes::kFrameRate_VideoPAL_HD, 6},
    {MPEG2_TEXT("MCVideo_FrameRate_59=59.94"), lumomediatypes::kFrameRate_VideoNTSC_HD, 7},
    {MPEG2_TEXT("MCVideo_FrameRate_60=60"), lumomediatypes::kFrameRate_Video60, 8},
};
// The first five are offered at every level; the last three only at High and High 1440.
inline constexpr int kFrameRatesAtEveryLevel = 5;

// Drop Frame comes first but has ID 1, so the row's selection of 1 means Drop Frame, not the
// second entry.
inline constexpr ChoiceText kDisplayFormatChoices[] = {
    {MPEG2_TEXT("Video_DisplayFormat_DropFrame=Drop Frame"), 1},
    {MPEG2_TEXT("Video_DisplayFormat_NonDropFrame=Non Drop Frame"), 0},
};

// The property applies only at 23.976 and 24 fps. At creation the rate is 29.97, so it starts as
// None and flagged not applicable.
inline constexpr ChoiceText kPulldownChoices[] = {
    {MPEG2_TEXT("MCVideo_PullDown_None=None"), 0},
    {MPEG2_TEXT("MCVideo_PullDown_2_3=2:3"), 1},
    {MPEG2_TEXT("MCVideo_PullDown_3_2=3:2"), 2},
};

// None (Progressive) alone is offered with a pulldown or above 30 fps.
inline constexpr ChoiceText kFieldOrderChoices[] = {
    {MPEG2_TEXT("Video_FieldOrder_None=None (Progressive)"), 0},
    {MPEG2_TEXT("Video_FieldOrder_Upper=Upper"), 1},
    {MPEG2_TEXT("Video_FieldOrder_Lower=Lower"), 2},
};

// Labels are "^1 (^2)": the choice name and the pixel aspect ratio it gives.
inline constexpr ChoiceText kPixelAspectChoices[] = {
    {MPEG2_TEXT("Video_AspectRatio_MPEG2_SquarePels=Square Pixels"), 1},
    {MPEG2_TEXT("Video_AspectRatio_MPEG2_4_3=Standard 4:3"), 2},
    {MPEG2_TEXT("Video_AspectRatio_MPEG2_16_9=Widescreen 16:9"), 3},
    {MPEG2_TEXT("Video_AspectRatio_MPEG2_2_21_1=Widescreen 2.21:1"), 4},
};
// The second part depends on the frame size: a 4:3 picture of 720 x 480 has pixels of 4/3 x
// 480/720 = 0.889. Labels therefore go stale when the size changes.
inline constexpr const char* kPixelAspectLabelTemplate = "^1 (^2)";
// The ratio in a label: three decimals, "." as separator.
inline constexpr int kPixelAspectDecimals = 3;

// Entries must follow the order of mpeg2::kProfileNames. Profile 8, which the bitrate and VBV
// limits treat as Main, is not offered here.
inline constexpr ChoiceText kProfileChoices[] = {
    {MPEG2_TEXT("MCVideo_Profile_HighProfile=High"), 1},
    {MPEG2_TEXT("MCVideo_Profile_MainProfile=Main"), 4},
    {MPEG2_TEXT("MCVideo_Profile_SimpleProfile=Simple"), 5},
    {MPEG2_TEXT("MCVideo_Profile_4_2_2=4:2:2"), 7},
};

// IDs fall as the level rises, so High is 4 and Low is 10. Not every pairing with a profile has
// limits: Simple at High has no frame size row.
inline constexpr ChoiceText kLevelChoices[] = {
    {MPEG2_TEXT("MCVideo_Level_High=High"), 4},
    {MPEG2_TEXT("MCVideo_Level_High1440=High 1440"), 6},
    {MPEG2_TEXT("MCVideo_Level_Main=Main"), 8},
    {MPEG2_TEXT("MCVideo_Level_Low=Low"), 10},
};

// "VBR, 2 Pass" is offered only in a standalone host.
inline constexpr ChoiceText kBitrateEncodingChoices[] = {
    {MPEG2_TEXT("Video_BitrateEncoding_CBR=CBR"), 0},
    {MPEG2_TEXT("Video_BitrateEncoding_VBR_1=VBR, 1 Pass"), 1},
    {MPEG2_TEXT("Video_BitrateEncoding_VBR_2=VBR, 2 Pass"), 2},
};

inline constexpr ChoiceText kNoiseControlChoices[] = {
    {MPEG2_TEXT("MCVideo_NoiseControl_Sensitivity=Sensitivity"), 0},
    {MPEG2_TEXT("MCVideo_NoiseControl_Reduction=Reduction"), 1},
};

// ID 1 is the value kSDEWritten tests; the video format, display size and colour properties apply
// only while it is selected.
inline constexpr ChoiceText kWriteSDEChoices[] = {
    {MPEG2_TEXT("MCVideo_WriteSDE_Write=Yes"), 1},
    {MPEG2_TEXT("MCVideo_WriteSDE_DoNotWrite=No"), 0},
};

// These IDs are not those of the TV standard: PAL is 1 in both, but NTSC is 2 here and 0 there.
inline constexpr ChoiceText kVideoFormatChoices[] = {
    {MPEG2_TEXT("MCVideo_VideoFormat_Component=Component"), 0},
    {MPEG2_TEXT("MCVideo_VideoFormat_PAL=PAL"), 1},
    {MPEG2_TEXT("MCVideo_VideoFormat_NTSC=NTSC"), 2},
    {MPEG2_TEXT("MCVideo_VideoFormat_SECAM=SECAM"), 3},
    {MPEG2_TEXT("MCVideo_VideoFormat_MAC=MAC"), 4},
    {MPEG2_TEXT("MCVideo_VideoFormatUnspecifiedVideo=Unspecified video"), 5},
};

// The IDs skip 3, so they cannot serve as indexes: the third entry has ID 4.
inline constexpr ChoiceText kColorPrimariesChoices[] = {
    {MPEG2_TEXT("MCVideo_ColorPrimaries_ITU_R_Rec_709=ITU-R Rec. 709"), 1},
    {MPEG2_TEXT("MCVideo_ColorPrimaries_Unspecified=Unspecified"), 2},
    {MPEG2_TEXT("MCVideo_ColorPrimaries_ITU_R_Rec624_4_M=ITU-R Rec. 624-4 System M"), 4},
    {MPEG2_TEXT("MCVideo_ColorPrimaries_ITU_R_Rec624_4_BG=ITU-R Rec. 624-4 System B, G"), 5},
    {MPEG2_TEXT("MCVideo_ColorPrimaries_SMPTE170M=SMPTE 170M"), 6},
    {MPEG2_TEXT("MCVideo_ColorPrimaries_SMPTE240M=SMPTE 240M (1987)"), 7},
};

inline constexpr ChoiceText kTransferCharacteristicsChoices[] = {
    {MPEG2_TEXT("MCVideo_TransferChars_ITU_R_Rec_709_1990=ITU-R Rec. 709"), 1},
    {MPEG2_TEXT("MCVideo_TransferChars_Unspecified=Unspecified"), 2},
    {MPEG2_TEXT("MCVideo_TransferChars_ITU_R_Rec624_4_M=ITU-R Rec. 624-4 System M"), 4},
    {MPEG2_TEXT("MCVideo_TransferChars_ITU_R_Rec624_4_BG=ITU-R Rec. 624-4 System B, G"), 5},
    {MPEG2_TEXT("MCVideo_TransferChars_SMPTE170M=SMPTE 170M"), 6},
    {MPEG2_TEXT("MCVideo_TransferChars_SMPTE240M_1987=SMPTE 240M (1987)"), 7},
    {MPEG2_TEXT("MCVideo_TransferChars_Linear=Linear transfer characteristics"), 8},
};

// ID 4 means FCC here but System M in the two tables above, so the default here is 5 where theirs
// is 4.
inline constexpr ChoiceText kMatrixCoefficientsChoices[] = {
    {MPEG2_TEXT("MCVideo_MatrixCoeffsITU_R_Rec_709_1990=ITU-R Rec. 709"), 1},
    {MPEG2_TEXT("MCVideo_MatrixCoeffs_Unspecified=Unspecified"), 2},
    {MPEG2_TEXT("MCVideo_MatrixCoeffs_FCC=FCC"), 4},
    {MPEG2_TEXT("MCVideo_MatrixCoeffs_ITU_R_Rec_624_4_BG=ITU-R Rec. 624-4 System B, G"), 5},
    {MPEG2_TEXT("MCVideo_MatrixCoeffs_SMPTE_170M=SMPTE 170M"), 6},
    {MPEG2_TEXT("MCVideo_MatrixCoeffs_SMPTE_240M_1987=SMPTE 240M (1987)"), 7},
};

// Constant bitrate offers "Computed by the Encoder" alone, variable "0xffff" alone.
inline constexpr ChoiceText kForceVBVDelayChoices[] = {
    {MPEG2_TEXT("MCVideo_VBVDelay_ComputeByEncoder=Computed by the Encoder"), 0},
    {MPEG2_TEXT("MCVideo_VBVDelay_0xffff=0xffff"), 1},
};

// 11 bits is offered only in the High profile.
inline constexpr ChoiceText kIntraDCPrecisionChoices[] = {
    {MPEG2_TEXT("MCVideo_DCPrec_8bits=8 Bits"), 0},
    {MPEG2_TEXT("MCVideo_DCPrec_9bits=9 Bits"), 1},
    {MPEG2_TEXT("MCVideo_DCPrec_10bits=10 Bits"), 2},
    {MPEG2_TEXT("MCVideo_DCPrec_11bits=11 Bits"), 3},
};
// Takes IDs 0 to 2, that is 8 to 10 bits, so the 11-bit entry must stay last.
inline constexpr int kIntraDCPrecisionChoicesAtCreation = 3;

inline constexpr ChoiceText kWriteSeqEndCodeChoices[] = {
    {MPEG2_TEXT("MCVideo_SeqEndCode_Write=Yes"), 1},
    {MPEG2_TEXT("MCVideo_SeqEndCode_DoNotWrite=No"), 0},
};

inline constexpr ChoiceText kEmbedSVCDUserBlocksChoices[] = {
    {MPEG2_TEXT("MCVideo_EmbedSVCDUsrBlk_Embed=Yes"), 1},
    {MPEG2_TEXT("MCVideo_EmbedSVCDUsrBlk_NotEmbed=No"), 0},
};

inline constexpr ChoiceText kProgressiveSequenceChoices[] = {
    {MPEG2_TEXT("MCVideo_ProgSeq_Interlaced=Interlaced"), 0},
    {MPEG2_TEXT("MCVideo_ProgSeq_Progressive=Progressive"), 1},
};

inline constexpr ChoiceText kProgressiveFrameChoices[] = {
    {MPEG2_TEXT("MCVideo_ProgFrame_Interlaced=Interlaced"), 0},
    {MPEG2_TEXT("MCVideo_ProgFrame_Progressive=Progressive"), 1},
};

// Shared by three preset-only identifiers, 423 to 425, each with its own record field; an edit
// here affects all three.
inline constexpr ChoiceText kFramePredDCTChoices[] = {
    {MPEG2_TEXT("MCVideo_FramePredDCT_UseFieldFrame=Field/Frame"), 0},
    {MPEG2_TEXT("MCVideo_FramePredDCT_UseFrame=Frame"), 1},
};

// IDs are pass counts and start at 1. The property is read from presets only and applies while the
// bitrate encoding is variable.
inline constexpr ChoiceText kEncodingPassesChoices[] = {
    {MPEG2_TEXT("Video_EncodingPass_One=One"), 1},
    {MPEG2_TEXT("Video_EncodingPass_Two=Two"), 2},
};

#undef MPEG2_TEXT

}  // namespace mpeg2codec
