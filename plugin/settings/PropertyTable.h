// The declaration of every property: one row per group, per property the module
// creates and per identifier it only reads from presets. The catalogue builds the
// tree from these rows, the dispatch checks its table against them, and the tool,
// validate and the export read them, so that a property is declared in one place.
//
// A new property: its identifier in mpeg2codec/PropertyIds.h, a row here (in
// creation order among the created ones), and, if it moves a value, a synchronizer
// with its dispatch row in sync/Dispatch.cpp. The build fails if any of them is
// missing or doubled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/Foundation.h"
#include "host/VTypes.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/PropertyFlags.h"
#include "mpeg2codec/PropertyIds.h"
#include "settings/ChoiceTables.h"

namespace mpeg2codec {

// The host class a property is made of (and, for a preset-only identifier, the
// class its synchronizer asks for).
enum class PropertyClass : uint8_t { kGroup, kEnum, kEnumLong, kLong, kFloat, kBool };

// How the choices of an enumerated row are added.
enum class ChoiceAdder : uint8_t {
  kString,       // AddEnumString with 32-bit IDs
  kString64,     // AddEnumString64
  kAspectLabel,  // AddEnumString with "name (pixel aspect ratio)" labels
};

// How the initial selection or value is written after the choices.
enum class Setter : uint8_t { kNone, kNotify, kDirect };

// What the property's number means next to its record field.
enum class Unit : uint8_t {
  kNone,               // the record's code or count itself
  kPixels,             // the same number of pixels as the record
  kFramesPerSecond,    // the host's ticks per frame of the record's frame_rate_code
  kMegabitsPerSecond,  // the record holds bits per second
  kTwoKilobytes,       // units of 16 384 bits, as in the record
  kPercent,            // the record's number, a percentage
  kFrames,             // the record's number, a count of pictures
};

// When a property's synchronizer writes a flag word that says it applies: while the
// switching property holds one of `values` (choice IDs, or numbers), or never. A row
// without a switch always applies. Hosts read the flag word; this is the reason a
// host can give for it, and a test holds it to the synchronizers.
struct AppliesWhen {
  uint32_t property = 0;  // the switching property; 0: always applies, unless `never`
  std::span<const uint64_t> values = {};
  bool never = false;
  const char* why = nullptr;  // for `never`: what decides the value instead

  constexpr bool Conditional() const { return property != 0 || never; }
};

struct CatalogueChoice {
  const char* key;
  uint64_t id;
  bool standaloneOnly = false;  // offered only in a standalone host
};

template <std::size_t N>
constexpr std::array<CatalogueChoice, N> Choices(const ChoiceText (&texts)[N]) {
  std::array<CatalogueChoice, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = {texts[i].key, texts[i].id};
  return out;
}

// The values of an enumerated-number row: every v in [first, last] that the divisor divides.
struct LongValues {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t divisor = 1;
};

struct PropertyDecl {
  uint32_t id;
  uint32_t parent = 0;  // the group; 0 for a group
  PropertyClass cls = PropertyClass::kGroup;
  Quorvel::VDataType dataType = Quorvel::kVDataTypeNone;
  // Whole lookup strings ("$$$/...=English"); null on preset-only rows.
  const char* nameKey = nullptr;
  const char* descriptionKey = nullptr;
  // Group flags for groups; the initial value and range for numbers.
  uint32_t groupFlags = 0;
  double initial = 0;
  double minimum = 0;
  double maximum = 0;
  std::span<const CatalogueChoice> choices = {};
  ChoiceAdder adder = ChoiceAdder::kString;
  LongValues values = {};
  Setter setter = Setter::kNone;
  uint64_t select = 0;  // selection ID, list value or long value
  // The selection in a host that is not standalone, where it differs.
  std::optional<uint64_t> selectEmbedded = std::nullopt;
  int32_t floatOption = 0;       // 0: not set
  uint32_t attachedSetting = 0;  // 0: not set
  uint32_t flags = 0;            // the flag word at creation; 0: not set
  bool windowStringCallback = false;
  // The record field the property's value is, in `unit`; without a name where it has
  // none.
  mpeg2::RecordFieldInfo field = {};
  Unit unit = Unit::kNone;
  AppliesWhen appliesWhen = {};
  bool presetOnly = false;   // never created; read when a preset holds it
  bool synchronized = true;  // false: no synchronizer (the import copies it itself)

  constexpr bool HasField() const { return !field.name.empty(); }
};

namespace declaration {

using enum PropertyClass;
constexpr Quorvel::VDataType kNoType = Quorvel::kVDataTypeNone;
constexpr Quorvel::VDataType kInt32 = Quorvel::kVDataTypeInt32;
constexpr Quorvel::VDataType kDouble = Quorvel::kVDataTypeDouble;
constexpr Quorvel::VDataType kInt64 = Quorvel::kVDataTypeInt64;

consteval mpeg2::RecordFieldInfo Field(std::string_view name) {
  return mpeg2::RecordFieldNamed(name);
}

// A row the module never creates: the class its synchronizer asks for.
constexpr PropertyDecl PresetOnly(uint32_t id, PropertyClass cls, mpeg2::RecordFieldInfo field,
                                  std::span<const CatalogueChoice> choices = {},
                                  AppliesWhen appliesWhen = {}) {
  return {.id = id,
          .cls = cls,
          .choices = choices,
          .field = field,
          .appliesWhen = appliesWhen,
          .presetOnly = true};
}

// A preset-only choice without a synchronizer: the import copies it into its field.
consteval PropertyDecl CopiedByImport(uint32_t id, std::string_view field) {
  PropertyDecl row = PresetOnly(id, kEnum, Field(field));
  row.synchronized = false;
  return row;
}

#define MPEG2_TEXT(suffix) "$$$/Ostra/Codec/Common/" suffix

constexpr auto kTVStandard = Choices(kTVStandardChoices);
constexpr auto kDisplayFormat = Choices(kDisplayFormatChoices);
constexpr auto kPulldown = Choices(kPulldownChoices);
constexpr auto kFieldOrder = Choices(kFieldOrderChoices);
constexpr auto kPixelAspect = Choices(kPixelAspectChoices);
constexpr auto kProfile = Choices(kProfileChoices);
constexpr auto kLevel = Choices(kLevelChoices);
constexpr auto kNoiseControl = Choices(kNoiseControlChoices);
constexpr auto kWriteSDE = Choices(kWriteSDEChoices);
constexpr auto kVideoFormat = Choices(kVideoFormatChoices);
constexpr auto kColorPrimaries = Choices(kColorPrimariesChoices);
constexpr auto kTransferCharacteristics = Choices(kTransferCharacteristicsChoices);
constexpr auto kMatrixCoefficients = Choices(kMatrixCoefficientsChoices);
constexpr auto kForceVBVDelay = Choices(kForceVBVDelayChoices);
constexpr auto kWriteSeqEndCode = Choices(kWriteSeqEndCodeChoices);
constexpr auto kEmbedSVCDUserBlocks = Choices(kEmbedSVCDUserBlocksChoices);
constexpr auto kEncodingPasses = Choices(kEncodingPassesChoices);
constexpr auto kProgressiveSequence = Choices(kProgressiveSequenceChoices);
constexpr auto kProgressiveFrame = Choices(kProgressiveFrameChoices);
constexpr auto kFramePredDCT = Choices(kFramePredDCTChoices);

// The frame rates offered at every level, identified by their tick counts.
constexpr auto kFrameRate = [] {
  std::array<CatalogueChoice, kFrameRatesAtEveryLevel> out{};
  for (int i = 0; i < kFrameRatesAtEveryLevel; ++i) {
    out[i] = {kFrameRateChoices[i].key,
              static_cast<uint64_t>(kFrameRateChoices[i].rate.GetTicksPerFrame())};
  }
  return out;
}();
constexpr uint64_t kNTSCTicks = lumomediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();

// The conditions of the synchronizers' flag words, by the value of the property a
// user switches.
constexpr uint64_t kCBR[] = {0};         // Bitrate Encoding: CBR
constexpr uint64_t kVBR[] = {1, 2};      // Bitrate Encoding: VBR, one or two passes
constexpr uint64_t kSDEWritten[] = {1};  // Write SDE: Yes
constexpr uint64_t kFilmRates[] = {
    static_cast<uint64_t>(lumomediatypes::kFrameRate_23976.GetTicksPerFrame()),
    static_cast<uint64_t>(lumomediatypes::kFrameRate_Film24.GetTicksPerFrame())};
constexpr uint64_t kInterlaced[] = {1, 2};  // Field Order: Upper or Lower
constexpr AppliesWhen kWhenCBR{.property = kPropBitrateEncoding, .values = kCBR};
constexpr AppliesWhen kWhenVBR{.property = kPropBitrateEncoding, .values = kVBR};
constexpr AppliesWhen kWhenSDE{.property = kPropWriteSDE, .values = kSDEWritten};
constexpr AppliesWhen kWhenFilmRate{.property = kPropFrameRate, .values = kFilmRates};
constexpr AppliesWhen kWhenInterlaced{.property = kPropFieldOrder, .values = kInterlaced};

constexpr auto kBitrateEncoding = [] {
  auto out = Choices(kBitrateEncodingChoices);
  out[2].standaloneOnly = true;
  return out;
}();

// 11 bits is added later by the synchronizer, in the High profile only.
constexpr auto kIntraDCPrecisionAll = Choices(kIntraDCPrecisionChoices);
constexpr auto kIntraDCPrecision =
    std::span(kIntraDCPrecisionAll).first(kIntraDCPrecisionChoicesAtCreation);

// In creation order: the groups, then basic video, bitrate, GOP and advanced; then
// the identifiers read from presets only.
inline constexpr PropertyDecl kRows[] = {
    {.id = kGroupBasicVideo,
     .parent = 0,
     .cls = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Basic_Video_Name=Basic Video Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Basic_Video_Desc=Basic Video Settings."),
     .groupFlags = kGroupFlagsStandard},
    {.id = kGroupBitrate,
     .parent = 0,
     .cls = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Video_Bitrate_Name=Bitrate Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Video_Bitrate_Desc=Bitrate Settings."),
     .groupFlags = kGroupFlagsStandard},
    {.id = kGroupGOP,
     .parent = 0,
     .cls = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Video_GOP_Name=GOP Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Video_GOP_Desc=GOP Settings."),
     .groupFlags = kGroupFlagsStandard},
    {.id = kGroupAdvanced,
     .parent = 0,
     .cls = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Advanced_Video_Name=Advanced Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Advanced_Video_Desc=Advanced Video Settings."),
     .groupFlags = kGroupFlagsAdvanced},

    // Basic video.
    {.id = kPropQuality,
     .parent = kGroupBasicVideo,
     .cls = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_Quality_Name=Quality"),
     .descriptionKey = MPEG2_TEXT(
         "Video_Quality_Desc=Specifies the Motion Estimation settings which determine the "
         "quality of the encoded video. Higher quality increases render time. This setting "
         "does not affect file size."),
     .initial = 2.2,
     .minimum = 1.0,
     .maximum = 5.0,
     .floatOption = 1},
    {.id = kPropTVStandard,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_Standard_Name=TV Standard"),
     .descriptionKey = MPEG2_TEXT(
         "Video_Standard_Desc=The video format. USA and Japan use NTSC, Europe and Asia use "
         "PAL."),
     .choices = kTVStandard,
     .setter = Setter::kNotify,
     .select = 0},
    {.id = kPropFrameWidth,
     .parent = kGroupBasicVideo,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FrameWidth_Name=Frame Width [pixels]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameWidth_Desc=The frame width in pixels."),
     .initial = 720,
     .minimum = 16,
     .maximum = 720,
     .setter = Setter::kNotify,
     .select = 720,
     .field = Field("horizontalSize"),
     .unit = Unit::kPixels},
    {.id = kPropFrameHeight,
     .parent = kGroupBasicVideo,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FrameHeight_Name=Frame Height [pixels]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameHeight_Desc=The frame height in pixels."),
     .initial = 480,
     .minimum = 16,
     .maximum = 576,
     .setter = Setter::kNotify,
     .select = 480,
     .field = Field("verticalSize"),
     .unit = Unit::kPixels},
    {.id = kPropFrameRate,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt64,
     .nameKey = MPEG2_TEXT("Video_FrameRate_Name=Frame Rate [fps]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameRate_Desc=The frames displayed per second."),
     .choices = kFrameRate,
     .adder = ChoiceAdder::kString64,
     .setter = Setter::kNotify,
     .select = kNTSCTicks,
     .windowStringCallback = true,
     .field = Field("frameRateCode"),
     .unit = Unit::kFramesPerSecond},
    {.id = kPropDisplayFormat,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_DisplayFormat_Name=Display Format"),
     .descriptionKey = MPEG2_TEXT("Video_DisplayFormat_Desc=Use drop frame timecode."),
     .choices = kDisplayFormat,
     .adder = ChoiceAdder::kString64,
     .setter = Setter::kDirect,
     .select = 1,
     .flags = kFlagsApplicable,
     .field = Field("dropFrame"),
     .appliesWhen = {.never = true, .why = "drop-frame time code follows the frame rate"}},
    {.id = kPropPulldown,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_PullDown_Name=Pulldown"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_PullDown_Desc=None (interlaced source), 2:3 (progressive source) and 3:2 "
         "(24p source going to NTSC)."),
     .choices = kPulldown,
     .setter = Setter::kNotify,
     .select = 0,
     .flags = kFlagsNotApplicable,
     .field = Field("pulldown"),
     .appliesWhen = kWhenFilmRate},
    {.id = kPropFieldOrder,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FieldOrder_Name=Field Order"),
     .descriptionKey = MPEG2_TEXT(
         "Video_FieldOrder_Desc=Specifies which field of a video frame occurs first. Use same "
         "settings as source."),
     .choices = kFieldOrder,
     .setter = Setter::kNotify,
     .select = 0,
     .flags = kFlagsApplicable},
    {.id = kPropPixelAspectRatio,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_PixelAspectRatio_Name=Pixel Aspect Ratio"),
     .descriptionKey =
         MPEG2_TEXT("Video_PixelAspectRatio_Desc=The aspect ratio of the pixels in the frame."),
     .choices = kPixelAspect,
     .adder = ChoiceAdder::kAspectLabel,
     .setter = Setter::kNotify,
     .select = 2,
     .field = Field("aspectRatio")},
    {.id = kPropProfile,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_Profile_Name=Profile"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_Profile_Desc=Constrains the features such as compression algorithm, chroma "
         "format depending on the chosen value. DVD standard uses Main Profile."),
     .choices = kProfile,
     .setter = Setter::kNotify,
     .select = 4,
     .field = Field("profile")},
    {.id = kPropLevel,
     .parent = kGroupBasicVideo,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_Level_Name=Level"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_Level_Desc=Constrains the encoding parameters such as maximum bit rate, "
         "maximum frame size."),
     .choices = kLevel,
     .setter = Setter::kNotify,
     .select = 8,
     .field = Field("level")},

    // Bitrate.
    {.id = kPropBitrateEncoding,
     .parent = kGroupBitrate,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_BitrateEncoding_Name=Bitrate Encoding"),
     .descriptionKey = MPEG2_TEXT(
         "Video_BitrateEncoding_Desc=Number of times video is analyzed by encoder. Two Pass "
         "would produce better quality video but takes more time to encode."),
     .choices = kBitrateEncoding,
     .setter = Setter::kNotify,
     .select = 2,
     .selectEmbedded = 1,
     .flags = kFlagsApplicable},
    {.id = kPropBitrate,
     .parent = kGroupBitrate,
     .cls = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_BitRate_Name=Bitrate [Mbps]"),
     .descriptionKey =
         MPEG2_TEXT("Video_BitRate_Desc=The data rate for video in megabits per second."),
     .initial = 1.7,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2,
     .field = Field("bitRate"),
     .unit = Unit::kMegabitsPerSecond,
     .appliesWhen = kWhenCBR},
    {.id = kPropMinBitrate,
     .parent = kGroupBitrate,
     .cls = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_MinBitrate_Name=Minimum Bitrate [Mbps]"),
     .descriptionKey = MPEG2_TEXT(
         "Video_MinBitrate_Desc=Higher values set a higher minimum quality, but reduce quality "
         "of more difficult scenes."),
     .initial = 1.5,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2,
     .field = Field("minBitRate"),
     .unit = Unit::kMegabitsPerSecond,
     .appliesWhen = kWhenVBR},
    {.id = kPropTargetBitrate,
     .parent = kGroupBitrate,
     .cls = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_AvgBitrate_Name=Target Bitrate [Mbps]"),
     .descriptionKey =
         MPEG2_TEXT("Video_AvgBitrate_Desc=The target data rate allowed by the encoder."),
     .initial = 1.7,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2,
     .field = Field("avgBitRate"),
     .unit = Unit::kMegabitsPerSecond,
     .appliesWhen = kWhenVBR},
    {.id = kPropMaxBitrate,
     .parent = kGroupBitrate,
     .cls = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_MaxBitrate_Name=Maximum Bitrate [Mbps]"),
     .descriptionKey = MPEG2_TEXT(
         "Video_MaxBitrate_Desc=Higher value can improve maximum quality, but increase decoder "
         "requirements."),
     .initial = 1.856,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2,
     .field = Field("maxBitRate"),
     .unit = Unit::kMegabitsPerSecond,
     .appliesWhen = kWhenVBR},

    // GOP.
    {.id = kPropMFrames,
     .parent = kGroupGOP,
     .cls = kEnumLong,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_M_Name=M Frames"),
     .descriptionKey =
         MPEG2_TEXT("MCVideo_M_Desc=The distance between consecutive I and P frames."),
     .values = {1, 8, 1},
     .setter = Setter::kNotify,
     .select = 3,
     .field = Field("mFrames"),
     .unit = Unit::kFrames},
    {.id = kPropNFrames,
     .parent = kGroupGOP,
     .cls = kEnumLong,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_N_Name=N Frames"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_N_Desc=The distance between consecutive I frames, a multiple of M field."),
     .values = {1, 128, 3},
     .setter = Setter::kNotify,
     .select = 12,
     .field = Field("nFrames"),
     .unit = Unit::kFrames},
    {.id = kPropClosedGOPEvery,
     .parent = kGroupGOP,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_ClosedGOP_Name=Closed GOP every"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_ClosedGOP_Desc=Specifies the distance of closed GOPs. A closed GOP can be "
         "decoded by itself and does not reference any previous GOP. Set to 1 to close every "
         "GOP."),
     .initial = 0,
     .minimum = 0,
     .maximum = 4095,
     .field = Field("closedGOPInterval")},
    {.id = kPropAutoGOPPlacement,
     .parent = kGroupGOP,
     .cls = kBool,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_AutoGOPPlacement_Name=Automatic GOP placement"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_AutoGOPPlacement_Desc=Specifies if the encoder would automatically start a "
         "new GOP whenever there is a scene change."),
     .initial = 0},

    // Advanced.
    {.id = kPropMQuant,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MQuantValue_Name=Macroblock Quantization"),
     .descriptionKey = MPEG2_TEXT("MCVideo_MQuantValue_Desc=Macroblock Quantization value."),
     .initial = 0,
     .minimum = 1,
     .maximum = 31,
     .field = Field("mquant")},
    {.id = kPropVBVBufferSize,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_BufferSize_Name=VBV Buffer Size [x 2Kbytes]"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_BufferSize_Desc=Minimum VBV buffer size required to decode sequence without "
         "overflows or underflows."),
     .initial = 20,
     .minimum = 10,
     .maximum = 1023,
     .field = Field("vbvBufferSize"),
     .unit = Unit::kTwoKilobytes},
    {.id = kPropNoiseControl,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_NoiseControl_Name=Noise Control"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_NoiseControl_Desc=Sensitivity reduces noise above a certain threshold. "
         "Reduction affects all sources."),
     .choices = kNoiseControl,
     .setter = Setter::kNotify,
     .select = 1},
    {.id = kPropWriteSDE,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_WriteSDE_Name=Write SDE"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_WriteSDE_Desc=Whether a sequence display extension is written in every GOP. "
         "VCD, SVCD and DVD should have this option turned on."),
     .choices = kWriteSDE,
     .setter = Setter::kNotify,
     .select = 1,
     .field = Field("writeSDE")},
    {.id = kPropVideoFormat,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_VideoFormat_Name=Video Format"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_VideoFormat_Desc=The representation of the pictures before being encoded. "
         "Does not affect encoding."),
     .choices = kVideoFormat,
     .setter = Setter::kNotify,
     .select = 2,
     .field = Field("videoFormat"),
     .appliesWhen = kWhenSDE},
    {.id = kPropDisplayHorizontal,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DisplaySize_H_Name=Horizontal"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DisplaySize_H_Desc=Specify the active region's horizontal size in pixel "
         "unit."),
     .initial = 720,
     .minimum = 2,
     .maximum = 16383,
     .field = Field("displayHorizontalSize"),
     .unit = Unit::kPixels,
     .appliesWhen = kWhenSDE},
    {.id = kPropDisplayVertical,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DisplaySize_V_Name=Vertical"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DisplaySize_V_Desc=Specify the active region's vertical size in pixel unit."),
     .initial = 480,
     .minimum = 2,
     .maximum = 16383,
     .field = Field("displayVerticalSize"),
     .unit = Unit::kPixels,
     .appliesWhen = kWhenSDE},
    {.id = kPropColorPrimaries,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_ColorPrimaries_Name=Color Primaries"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_ColorPrimaries_Desc=x, y chromaticity coordinates of the source primaries. "
         "Does not affect encoding."),
     .choices = kColorPrimaries,
     .setter = Setter::kNotify,
     .select = 4,
     .field = Field("colorPrimaries"),
     .appliesWhen = kWhenSDE},
    {.id = kPropTransferCharacteristics,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_TransferChars_Name=Transfer Characteristics"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_TransferChars_Desc=Specifies the opto-electronic transfer characteristic of "
         "the source picture. Does not affect encoding."),
     .choices = kTransferCharacteristics,
     .setter = Setter::kNotify,
     .select = 4,
     .field = Field("transferCharacteristics"),
     .appliesWhen = kWhenSDE},
    {.id = kPropMatrixCoefficients,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MatrixCoeffs_Name=Matrix Coefficients"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_MatrixCoeffs_Desc=Matrix coefficients is used in deriving luminance and "
         "chrominance signals from R,G,B."),
     .choices = kMatrixCoefficients,
     .setter = Setter::kNotify,
     .select = 5,
     .field = Field("matrixCoefficients"),
     .appliesWhen = kWhenSDE},
    {.id = kPropForceVBVDelay,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_VBVDelay_Name=Force VBV Delay"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_VBVDelay_Desc=Specifies whether the encoder computes a VBV delay or if a "
         "fixed value of 0xFFFF is encoded."),
     .choices = kForceVBVDelay,
     .setter = Setter::kNotify,
     .select = 1,
     .field = Field("forceVBVDelay")},
    {.id = kPropIntraDCPrecision,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DCPrec_Name=Intra DC Precision"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DCPrec_Desc=Specifies the precision of the DC coefficients in intra-coded "
         "macroblocks. Higher values improve quality at high data rates, but hurt quality at "
         "lower data rates."),
     .choices = kIntraDCPrecision,
     .setter = Setter::kNotify,
     .select = 2,
     .field = Field("intraDCPrecision")},
    {.id = kPropWriteSeqEndCode,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_SeqEndCode_Name=Write Sequence End Code"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_SeqEndCode_Desc=Specifies whether to write a Sequence End Code in video "
         "stream or not."),
     .choices = kWriteSeqEndCode,
     .setter = Setter::kNotify,
     .select = 1,
     .field = Field("writeSeqEndCode")},
    {.id = kPropEmbedSVCDUserBlocks,
     .parent = kGroupAdvanced,
     .cls = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_EmbedSVCDUsrBlk_Name=Embed SVCD User Blocks"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_EmbedSVCDUsrBlk_Desc=Specifies whether to embed SVCD user data blocks in the "
         "video stream or not."),
     .choices = kEmbedSVCDUserBlocks,
     .setter = Setter::kNotify,
     .select = 1,
     .field = Field("embedSVCDUserBlocks")},
    {.id = kPropIgnoreFrameInterval,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_IgnoreFrameInterv_Name=Ignore Frame Interval"),
     .descriptionKey =
         MPEG2_TEXT("MCVideo_IgnoreFrameInterv_Desc=Specifies interval for number of frames to be "
                    "ignored. Use 0 if you do not want to ignore any frames."),
     .initial = 0,
     .minimum = 0,
     .maximum = 4095,
     .field = Field("ignoreFrameInterval"),
     .unit = Unit::kFrames},
    {.id = kPropMinFramePercent,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MinFramePercent_Name=Minimum Frame Percentage"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_MinFramePercent_Desc=Zero padding occurs if actual frame size is less than "
         "target frame size percentage."),
     .initial = 25,
     .minimum = 0,
     .maximum = 100,
     .field = Field("minFramePercent"),
     .unit = Unit::kPercent,
     .appliesWhen = kWhenCBR},
    {.id = kPropPadFramePercent,
     .parent = kGroupAdvanced,
     .cls = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_PadFramePercent_Name=Pad Frame Percentage"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_PadFramePercent_Desc=Specifies what percentage of the target frame size to "
         "zero fill to."),
     .initial = 0,
     .minimum = 0,
     .maximum = 100,
     .field = Field("padFramePercent"),
     .unit = Unit::kPercent,
     .appliesWhen = kWhenCBR},

    // Read from presets only.
    PresetOnly(kPropEncodingPasses, kEnum, {}, kEncodingPasses, kWhenVBR),
    PresetOnly(kPropBitrateMode, kEnum, Field("constantBitRate")),
    PresetOnly(kPropQualityMode, kEnum, {}),
    PresetOnly(kPropQualityLevel, kFloat, {}),
    PresetOnly(kPropTopFieldFirst, kEnum, Field("topFieldFirst"), {}, kWhenInterlaced),
    PresetOnly(kPropProgressiveSequence, kEnum, Field("progressiveSequence"), kProgressiveSequence),
    PresetOnly(kPropProgressiveFrame, kEnum, Field("progressiveFrame"), kProgressiveFrame),
    PresetOnly(kPropOption413, kEnum, Field("option413"), {}, kWhenCBR),
    PresetOnly(kPropOption414, kLong, Field("option414")),
    PresetOnly(kPropFramePredDCT423, kEnum, Field("framePredDCT423"), kFramePredDCT),
    PresetOnly(kPropFramePredDCT424, kEnum, Field("framePredDCT424"), kFramePredDCT),
    PresetOnly(kPropFramePredDCT425, kEnum, Field("framePredDCT425"), kFramePredDCT),
    PresetOnly(kPropOption452, kLong, Field("option452")),
    PresetOnly(kPropOption453, kLong, Field("option453")),
    // 460 is bits 1..7 and 461 bit 0 of one byte.
    PresetOnly(kPropOption460, kLong, Field("options460and461")),
    PresetOnly(kPropOption461, kBool, Field("options460and461")),
    CopiedByImport(kPropChoice419, "choice419"),
    CopiedByImport(kPropChoice420, "choice420"),
    CopiedByImport(kPropChoice421, "choice421"),
    CopiedByImport(kPropChoice427, "choice427"),
    CopiedByImport(kPropChoice428, "choice428"),
    CopiedByImport(kPropChoice429, "choice429"),
    CopiedByImport(kPropChoice431, "choice431"),
    CopiedByImport(kPropChoice432, "choice432"),
    CopiedByImport(kPropChoice433, "choice433"),
    // A family of seven blocks (first ID + k), one word of each distance-table block.
    PresetOnly(kPropDistanceTableA, kLong, Field("distanceTable")),
    PresetOnly(kPropDistanceTableB, kLong, Field("distanceTable")),
    PresetOnly(kPropDistanceTableC, kLong, Field("distanceTable")),
    PresetOnly(kPropDistanceTableD, kLong, Field("distanceTable")),
};

#undef MPEG2_TEXT

}  // namespace declaration

inline constexpr std::span<const PropertyDecl> kProperties(declaration::kRows);

// The position of the row of `id` (a distance-table block by its family's row), or
// -1. Positions rather than pointers keep the compile-time checks constant under the
// undefined-behaviour sanitizer.
constexpr int DeclarationIndex(uint32_t id) {
  int block = 0;
  if (IsDistanceTableID(id, &block)) id -= static_cast<uint32_t>(block);
  for (std::size_t i = 0; i < kProperties.size(); ++i) {
    if (kProperties[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The row of `id`, or null.
inline const PropertyDecl* FindDeclaration(uint32_t id) {
  const int index = DeclarationIndex(id);
  return index < 0 ? nullptr : &kProperties[static_cast<std::size_t>(index)];
}

// The constant name of an identifier ("kPropTVStandard"), or empty.
constexpr std::string_view KeyOf(uint32_t id) {
  for (const PropertyName& n : kPropertyNames) {
    if (n.id == id) return n.name;
  }
  return {};
}

// What is wrong with a table of rows, or empty when nothing is: two rows with one
// identifier, a record field outside the record, a parent that is not a group
// declared before the row, a created row after a preset-only one, a condition whose
// switch is not a created choice list or number.
constexpr std::string_view DeclarationFault(std::span<const PropertyDecl> rows) {
  bool presetOnlySeen = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PropertyDecl& row = rows[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].id == row.id) return "two rows share an identifier";
    }
    if (row.HasField() &&
        row.field.offset + mpeg2::SizeOf(row.field.type) > kMPEG2VideoSettingsSize) {
      return "a record field lies outside the record";
    }
    if ((row.cls == PropertyClass::kGroup) != (row.parent == 0) && !row.presetOnly) {
      return "a group with a parent, or a property without one";
    }
    if (row.parent != 0) {
      bool declared = false;
      for (std::size_t j = 0; j < i; ++j) {
        declared = declared || (rows[j].id == row.parent && rows[j].cls == PropertyClass::kGroup);
      }
      if (!declared) return "a parent that is not a group declared before the row";
    }
    if (presetOnlySeen && !row.presetOnly) return "a created row after a preset-only one";
    if (row.appliesWhen.property != 0) {
      bool switchable = false;
      for (const PropertyDecl& other : rows) {
        switchable = switchable || (other.id == row.appliesWhen.property && !other.presetOnly &&
                                    other.cls != PropertyClass::kGroup);
      }
      if (!switchable || row.appliesWhen.values.empty()) {
        return "a condition without a created property and values to switch it";
      }
    }
    presetOnlySeen = presetOnlySeen || row.presetOnly;
  }
  return {};
}
static_assert(DeclarationFault(kProperties).empty(), "the property declaration is broken");

// Every identifier of PropertyIds.h has a row, in the same order, and no row is
// without one.
constexpr bool RowsMatchIdentifiers() {
  if (kProperties.size() != std::size(kPropertyNames)) return false;
  for (std::size_t i = 0; i < kProperties.size(); ++i) {
    if (kProperties[i].id != kPropertyNames[i].id) return false;
  }
  return true;
}
static_assert(RowsMatchIdentifiers(), "a property identifier has no row, or a row no identifier");

// The choice lists offer the record's own codes: the frame rates in code order with
// the host's tick count of each, and the profiles, levels and aspects of the record.
constexpr bool ChoicesAreRecordCodes() {
  for (std::size_t i = 0; i < std::size(kFrameRateChoices); ++i) {
    const mpeg2::CodeRatio& rate = mpeg2::kFrameRates[i];
    if (kFrameRateChoices[i].code != rate.code ||
        kFrameRateChoices[i].rate.GetTicksPerFrame() !=
            lumomediatypes::kTicksPerSecond * rate.den / rate.num) {
      return false;
    }
  }
  const auto same = [](std::span<const ChoiceText> choices, const auto& codes) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (i >= std::size(codes) || static_cast<int64_t>(choices[i].id) != codes[i].code) {
        return false;
      }
    }
    return true;
  };
  return std::size(kFrameRateChoices) == std::size(mpeg2::kFrameRates) &&
         same(kProfileChoices, mpeg2::kProfileNames) && same(kLevelChoices, mpeg2::kLevelNames) &&
         same(kPixelAspectChoices, mpeg2::kAspects);
}
static_assert(ChoicesAreRecordCodes(), "a choice list and the record's code table disagree");

constexpr std::size_t CountCreated(bool groups) {
  std::size_t n = 0;
  for (const PropertyDecl& row : kProperties) {
    if (!row.presetOnly && (row.cls == PropertyClass::kGroup) == groups) ++n;
  }
  return n;
}

// What the module creates.
inline constexpr std::size_t kCreatedGroups = CountCreated(true);
inline constexpr std::size_t kCreatedProperties = CountCreated(false);
static_assert(kCreatedGroups == 4 && kCreatedProperties == 37);

}  // namespace mpeg2codec
