// The property tree as data: one row per group or property, in creation order, and
// the builder that turns each row into a host property.
#include "catalogue/Catalogue.h"

#include <array>
#include <optional>
#include <span>

#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "propagation/ChangeCallback.h"
#include "settings/ChoiceTables.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

namespace {

using namespace Quorvel;

#define MPEG2_TEXT(suffix) "$$$/Ostra/Codec/Common/" suffix

enum class PropertyKind { Group, Float, Long, Enum, EnumLong, Bool };

// How the choices of an enumerated row are added.
enum class ChoiceAdder {
  String,       // AddEnumString with 32-bit IDs
  String64,     // AddEnumString64
  AspectLabel,  // AddEnumString with "name (pixel aspect ratio)" labels
};

// How the initial selection or value is written after the choices.
enum class Setter { None, Notify, Direct };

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

struct CatalogueRow {
  uint32_t id;
  uint32_t parent;
  PropertyKind kind;
  VDataType dataType;
  const char* nameKey;
  const char* descriptionKey;
  // Group flags for groups; the initial value and range for numbers.
  uint32_t groupFlags = 0;
  double initial = 0;
  double minimum = 0;
  double maximum = 0;
  std::span<const CatalogueChoice> choices = {};
  ChoiceAdder adder = ChoiceAdder::String;
  LongValues values = {};
  Setter setter = Setter::None;
  uint64_t select = 0;  // selection ID, list value or long value
  // The selection in a host that is not standalone, where it differs.
  std::optional<uint64_t> selectEmbedded = std::nullopt;
  int32_t floatOption = 0;       // 0: not set
  uint32_t attachedSetting = 0;  // 0: not set
  uint32_t flags = 0;            // 0: not set
  bool windowStringCallback = false;
};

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

constexpr auto kBitrateEncoding = [] {
  auto out = Choices(kBitrateEncodingChoices);
  out[2].standaloneOnly = true;
  return out;
}();

// 11 bits is added later by the synchronizer, in the High profile only.
constexpr auto kIntraDCPrecisionAll = Choices(kIntraDCPrecisionChoices);
constexpr auto kIntraDCPrecision =
    std::span(kIntraDCPrecisionAll).first(kIntraDCPrecisionChoicesAtCreation);

constexpr PropertyKind kGroup = PropertyKind::Group;
constexpr PropertyKind kFloat = PropertyKind::Float;
constexpr PropertyKind kLong = PropertyKind::Long;
constexpr PropertyKind kEnum = PropertyKind::Enum;
constexpr PropertyKind kEnumLong = PropertyKind::EnumLong;
constexpr PropertyKind kBool = PropertyKind::Bool;
constexpr VDataType kNoType = kVDataTypeNone;
constexpr VDataType kInt32 = kVDataTypeInt32;
constexpr VDataType kDouble = kVDataTypeDouble;
constexpr VDataType kInt64 = kVDataTypeInt64;

// In creation order: the groups, then basic video, bitrate, GOP and advanced.
constexpr CatalogueRow kCatalogue[] = {
    {.id = kGroupBasicVideo,
     .parent = 0,
     .kind = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Basic_Video_Name=Basic Video Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Basic_Video_Desc=Basic Video Settings."),
     .groupFlags = 6},
    {.id = kGroupBitrate,
     .parent = 0,
     .kind = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Video_Bitrate_Name=Bitrate Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Video_Bitrate_Desc=Bitrate Settings."),
     .groupFlags = 6},
    {.id = kGroupGOP,
     .parent = 0,
     .kind = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Video_GOP_Name=GOP Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Video_GOP_Desc=GOP Settings."),
     .groupFlags = 6},
    {.id = kGroupAdvanced,
     .parent = 0,
     .kind = kGroup,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("Gr_Advanced_Video_Name=Advanced Settings"),
     .descriptionKey = MPEG2_TEXT("Gr_Advanced_Video_Desc=Advanced Video Settings."),
     .groupFlags = 10},

    // Basic video.
    {.id = kPropQuality,
     .parent = kGroupBasicVideo,
     .kind = kFloat,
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
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_Standard_Name=TV Standard"),
     .descriptionKey = MPEG2_TEXT(
         "Video_Standard_Desc=The video format. USA and Japan use NTSC, Europe and Asia use "
         "PAL."),
     .choices = kTVStandard,
     .setter = Setter::Notify,
     .select = 0},
    {.id = kPropFrameWidth,
     .parent = kGroupBasicVideo,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FrameWidth_Name=Frame Width [pixels]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameWidth_Desc=The frame width in pixels."),
     .initial = 720,
     .minimum = 16,
     .maximum = 720,
     .setter = Setter::Notify,
     .select = 720},
    {.id = kPropFrameHeight,
     .parent = kGroupBasicVideo,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FrameHeight_Name=Frame Height [pixels]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameHeight_Desc=The frame height in pixels."),
     .initial = 480,
     .minimum = 16,
     .maximum = 576,
     .setter = Setter::Notify,
     .select = 480},
    {.id = kPropFrameRate,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt64,
     .nameKey = MPEG2_TEXT("Video_FrameRate_Name=Frame Rate [fps]"),
     .descriptionKey = MPEG2_TEXT("Video_FrameRate_Desc=The frames displayed per second."),
     .choices = kFrameRate,
     .adder = ChoiceAdder::String64,
     .setter = Setter::Notify,
     .select = kNTSCTicks,
     .windowStringCallback = true},
    {.id = kPropDisplayFormat,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_DisplayFormat_Name=Display Format"),
     .descriptionKey = MPEG2_TEXT("Video_DisplayFormat_Desc=Use drop frame timecode."),
     .choices = kDisplayFormat,
     .adder = ChoiceAdder::String64,
     .setter = Setter::Direct,
     .select = 1,
     .flags = 9},
    {.id = kPropPulldown,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_PullDown_Name=Pulldown"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_PullDown_Desc=None (interlaced source), 2:3 (progressive source) and 3:2 "
         "(24p source going to NTSC)."),
     .choices = kPulldown,
     .setter = Setter::Notify,
     .select = 0,
     .flags = 8},
    {.id = kPropFieldOrder,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_FieldOrder_Name=Field Order"),
     .descriptionKey = MPEG2_TEXT(
         "Video_FieldOrder_Desc=Specifies which field of a video frame occurs first. Use same "
         "settings as source."),
     .choices = kFieldOrder,
     .setter = Setter::Notify,
     .select = 0,
     .flags = 9},
    {.id = kPropPixelAspectRatio,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_PixelAspectRatio_Name=Pixel Aspect Ratio"),
     .descriptionKey =
         MPEG2_TEXT("Video_PixelAspectRatio_Desc=The aspect ratio of the pixels in the frame."),
     .choices = kPixelAspect,
     .adder = ChoiceAdder::AspectLabel,
     .setter = Setter::Notify,
     .select = 2},
    {.id = kPropProfile,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_Profile_Name=Profile"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_Profile_Desc=Constrains the features such as compression algorithm, chroma "
         "format depending on the chosen value. DVD standard uses Main Profile."),
     .choices = kProfile,
     .setter = Setter::Notify,
     .select = 4},
    {.id = kPropLevel,
     .parent = kGroupBasicVideo,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_Level_Name=Level"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_Level_Desc=Constrains the encoding parameters such as maximum bit rate, "
         "maximum frame size."),
     .choices = kLevel,
     .setter = Setter::Notify,
     .select = 8},

    // Bitrate.
    {.id = kPropBitrateEncoding,
     .parent = kGroupBitrate,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("Video_BitrateEncoding_Name=Bitrate Encoding"),
     .descriptionKey = MPEG2_TEXT(
         "Video_BitrateEncoding_Desc=Number of times video is analyzed by encoder. Two Pass "
         "would produce better quality video but takes more time to encode."),
     .choices = kBitrateEncoding,
     .setter = Setter::Notify,
     .select = 2,
     .selectEmbedded = 1,
     .flags = 9},
    {.id = kPropBitrate,
     .parent = kGroupBitrate,
     .kind = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_BitRate_Name=Bitrate [Mbps]"),
     .descriptionKey =
         MPEG2_TEXT("Video_BitRate_Desc=The data rate for video in megabits per second."),
     .initial = 1.7,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2},
    {.id = kPropMinBitrate,
     .parent = kGroupBitrate,
     .kind = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_MinBitrate_Name=Minimum Bitrate [Mbps]"),
     .descriptionKey = MPEG2_TEXT(
         "Video_MinBitrate_Desc=Higher values set a higher minimum quality, but reduce quality "
         "of more difficult scenes."),
     .initial = 1.5,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2},
    {.id = kPropTargetBitrate,
     .parent = kGroupBitrate,
     .kind = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_AvgBitrate_Name=Target Bitrate [Mbps]"),
     .descriptionKey =
         MPEG2_TEXT("Video_AvgBitrate_Desc=The target data rate allowed by the encoder."),
     .initial = 1.7,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2},
    {.id = kPropMaxBitrate,
     .parent = kGroupBitrate,
     .kind = kFloat,
     .dataType = kDouble,
     .nameKey = MPEG2_TEXT("Video_MaxBitrate_Name=Maximum Bitrate [Mbps]"),
     .descriptionKey = MPEG2_TEXT(
         "Video_MaxBitrate_Desc=Higher value can improve maximum quality, but increase decoder "
         "requirements."),
     .initial = 1.856,
     .minimum = 0.192,
     .maximum = 50.0,
     .floatOption = 4,
     .attachedSetting = 2},

    // GOP.
    {.id = kPropMFrames,
     .parent = kGroupGOP,
     .kind = kEnumLong,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_M_Name=M Frames"),
     .descriptionKey =
         MPEG2_TEXT("MCVideo_M_Desc=The distance between consecutive I and P frames."),
     .values = {1, 8, 1},
     .setter = Setter::Notify,
     .select = 3},
    {.id = kPropNFrames,
     .parent = kGroupGOP,
     .kind = kEnumLong,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_N_Name=N Frames"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_N_Desc=The distance between consecutive I frames, a multiple of M field."),
     .values = {1, 128, 3},
     .setter = Setter::Notify,
     .select = 12},
    {.id = kPropClosedGOPEvery,
     .parent = kGroupGOP,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_ClosedGOP_Name=Closed GOP every"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_ClosedGOP_Desc=Specifies the distance of closed GOPs. A closed GOP can be "
         "decoded by itself and does not reference any previous GOP. Set to 1 to close every "
         "GOP."),
     .initial = 0,
     .minimum = 0,
     .maximum = 4095},
    {.id = kPropAutoGOPPlacement,
     .parent = kGroupGOP,
     .kind = kBool,
     .dataType = kNoType,
     .nameKey = MPEG2_TEXT("MCVideo_AutoGOPPlacement_Name=Automatic GOP placement"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_AutoGOPPlacement_Desc=Specifies if the encoder would automatically start a "
         "new GOP whenever there is a scene change."),
     .initial = 0},

    // Advanced.
    {.id = kPropMQuant,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MQuantValue_Name=Macroblock Quantization"),
     .descriptionKey = MPEG2_TEXT("MCVideo_MQuantValue_Desc=Macroblock Quantization value."),
     .initial = 0,
     .minimum = 1,
     .maximum = 31},
    {.id = kPropVBVBufferSize,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_BufferSize_Name=VBV Buffer Size [x 2Kbytes]"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_BufferSize_Desc=Minimum VBV buffer size required to decode sequence without "
         "overflows or underflows."),
     .initial = 20,
     .minimum = 10,
     .maximum = 1023},
    {.id = kPropNoiseControl,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_NoiseControl_Name=Noise Control"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_NoiseControl_Desc=Sensitivity reduces noise above a certain threshold. "
         "Reduction affects all sources."),
     .choices = kNoiseControl,
     .setter = Setter::Notify,
     .select = 1},
    {.id = kPropWriteSDE,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_WriteSDE_Name=Write SDE"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_WriteSDE_Desc=Whether a sequence display extension is written in every GOP. "
         "VCD, SVCD and DVD should have this option turned on."),
     .choices = kWriteSDE,
     .setter = Setter::Notify,
     .select = 1},
    {.id = kPropVideoFormat,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_VideoFormat_Name=Video Format"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_VideoFormat_Desc=The representation of the pictures before being encoded. "
         "Does not affect encoding."),
     .choices = kVideoFormat,
     .setter = Setter::Notify,
     .select = 2},
    {.id = kPropDisplayHorizontal,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DisplaySize_H_Name=Horizontal"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DisplaySize_H_Desc=Specify the active region's horizontal size in pixel "
         "unit."),
     .initial = 720,
     .minimum = 2,
     .maximum = 16383},
    {.id = kPropDisplayVertical,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DisplaySize_V_Name=Vertical"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DisplaySize_V_Desc=Specify the active region's vertical size in pixel unit."),
     .initial = 480,
     .minimum = 2,
     .maximum = 16383},
    {.id = kPropColorPrimaries,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_ColorPrimaries_Name=Color Primaries"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_ColorPrimaries_Desc=x, y chromaticity coordinates of the source primaries. "
         "Does not affect encoding."),
     .choices = kColorPrimaries,
     .setter = Setter::Notify,
     .select = 4},
    {.id = kPropTransferCharacteristics,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_TransferChars_Name=Transfer Characteristics"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_TransferChars_Desc=Specifies the opto-electronic transfer characteristic of "
         "the source picture. Does not affect encoding."),
     .choices = kTransferCharacteristics,
     .setter = Setter::Notify,
     .select = 4},
    {.id = kPropMatrixCoefficients,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MatrixCoeffs_Name=Matrix Coefficients"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_MatrixCoeffs_Desc=Matrix coefficients is used in deriving luminance and "
         "chrominance signals from R,G,B."),
     .choices = kMatrixCoefficients,
     .setter = Setter::Notify,
     .select = 5},
    {.id = kPropForceVBVDelay,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_VBVDelay_Name=Force VBV Delay"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_VBVDelay_Desc=Specifies whether the encoder computes a VBV delay or if a "
         "fixed value of 0xFFFF is encoded."),
     .choices = kForceVBVDelay,
     .setter = Setter::Notify,
     .select = 1},
    {.id = kPropIntraDCPrecision,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_DCPrec_Name=Intra DC Precision"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_DCPrec_Desc=Specifies the precision of the DC coefficients in intra-coded "
         "macroblocks. Higher values improve quality at high data rates, but hurt quality at "
         "lower data rates."),
     .choices = kIntraDCPrecision,
     .setter = Setter::Notify,
     .select = 2},
    {.id = kPropWriteSeqEndCode,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_SeqEndCode_Name=Write Sequence End Code"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_SeqEndCode_Desc=Specifies whether to write a Sequence End Code in video "
         "stream or not."),
     .choices = kWriteSeqEndCode,
     .setter = Setter::Notify,
     .select = 1},
    {.id = kPropEmbedSVCDUserBlocks,
     .parent = kGroupAdvanced,
     .kind = kEnum,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_EmbedSVCDUsrBlk_Name=Embed SVCD User Blocks"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_EmbedSVCDUsrBlk_Desc=Specifies whether to embed SVCD user data blocks in the "
         "video stream or not."),
     .choices = kEmbedSVCDUserBlocks,
     .setter = Setter::Notify,
     .select = 1},
    {.id = kPropIgnoreFrameInterval,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_IgnoreFrameInterv_Name=Ignore Frame Interval"),
     .descriptionKey =
         MPEG2_TEXT("MCVideo_IgnoreFrameInterv_Desc=Specifies interval for number of frames to be "
                    "ignored. Use 0 if you do not want to ignore any frames."),
     .initial = 0,
     .minimum = 0,
     .maximum = 4095},
    {.id = kPropMinFramePercent,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_MinFramePercent_Name=Minimum Frame Percentage"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_MinFramePercent_Desc=Zero padding occurs if actual frame size is less than "
         "target frame size percentage."),
     .initial = 25,
     .minimum = 0,
     .maximum = 100},
    {.id = kPropPadFramePercent,
     .parent = kGroupAdvanced,
     .kind = kLong,
     .dataType = kInt32,
     .nameKey = MPEG2_TEXT("MCVideo_PadFramePercent_Name=Pad Frame Percentage"),
     .descriptionKey = MPEG2_TEXT(
         "MCVideo_PadFramePercent_Desc=Specifies what percentage of the target frame size to "
         "zero fill to."),
     .initial = 0,
     .minimum = 0,
     .maximum = 100},
};

#undef MPEG2_TEXT

// Holds a property's creation reference and gives it back when the scope ends,
// including on an exception between construction and the vault's Add.
class CreationReference {
 public:
  explicit CreationReference(IVProperty* property) : mProperty(property) {}
  ~CreationReference() {
    if (mProperty != nullptr) mProperty->Release();
  }
  CreationReference(const CreationReference&) = delete;
  CreationReference& operator=(const CreationReference&) = delete;

  IVProperty* get() const { return mProperty; }

 private:
  IVProperty* mProperty;
};

uint32_t ToLong(double value) { return static_cast<uint32_t>(value); }

class Builder {
 public:
  explicit Builder(const CatalogueTarget& target) : mTarget(target) {}

  void Create(const CatalogueRow& row) {
    const VUString description = Text(row.descriptionKey);
    const VUString name = Text(row.nameKey);
    {
      CreationReference property(Construct(row, name, description));
      if (property.get() == nullptr) return;
      Configure(row, *property.get());
      mTarget.vault->Add(property.get());
    }  // from here the vault alone keeps the property alive
    if (row.kind != PropertyKind::Group) Register(row.id);
  }

 private:
  VUString Text(const char* key) const { return mTarget.stringService->GetString(key); }

  uint64_t Selection(const CatalogueRow& row) const {
    return mTarget.standaloneHost ? row.select : row.selectEmbedded.value_or(row.select);
  }

  bool Offered(const CatalogueChoice& choice) const {
    return mTarget.standaloneHost || !choice.standaloneOnly;
  }

  // Null for a kind the builder does not know; that row is left out.
  IVProperty* Construct(const CatalogueRow& row, const VUString& name,
                        const VUString& description) const {
    IVServicesManager* services = mTarget.servicesManager;
    switch (row.kind) {
      case PropertyKind::Group:
        return new CVGroupProperty(name, description, row.parent, row.id, row.groupFlags, 0,
                                   services, nullptr);
      case PropertyKind::Float:
        return new CVFloatProperty(name, description, row.parent, row.id, row.dataType, row.initial,
                                   row.initial, row.minimum, row.maximum, services, nullptr);
      case PropertyKind::Long:
        return new CVLongProperty(name, description, row.parent, row.id, row.dataType,
                                  ToLong(row.initial), ToLong(row.initial), ToLong(row.minimum),
                                  ToLong(row.maximum), services, nullptr);
      case PropertyKind::Enum:
        return new CVEnumProperty(name, description, row.parent, row.id, services, nullptr,
                                  row.dataType);
      case PropertyKind::EnumLong:
        return new CVEnumLongProperty(name, description, row.parent, row.id, services, nullptr);
      case PropertyKind::Bool:
        return new CVBoolProperty(name, description, row.parent, row.id,
                                  static_cast<uint8_t>(row.initial), 0, services, nullptr);
    }
    return nullptr;
  }

  // Choices or values, then the selection or value, then the flags.
  void Configure(const CatalogueRow& row, IVProperty& property) const {
    switch (row.kind) {
      case PropertyKind::Float: {
        auto& p = static_cast<CVFloatProperty&>(property);
        if (row.attachedSetting != 0) p.SetAttachedSetting(row.attachedSetting);
        if (row.floatOption != 0) p.SetFloatOption(row.floatOption);
        SetFlags(p, row);
        return;
      }
      case PropertyKind::Long: {
        auto& p = static_cast<CVLongProperty&>(property);
        const auto value = static_cast<uint32_t>(Selection(row));
        if (row.setter == Setter::Notify) p.SetCurValue(value);
        if (row.setter == Setter::Direct) p.SetDirectCurValue(value);
        SetFlags(p, row);
        return;
      }
      case PropertyKind::Enum: {
        auto& p = static_cast<CVEnumProperty&>(property);
        for (const CatalogueChoice& choice : row.choices) {
          if (Offered(choice)) AddChoice(p, row.adder, choice);
        }
        Select(p, row);
        SetFlags(p, row);
        if (row.windowStringCallback) AttachWindowStringCallback(p);
        return;
      }
      case PropertyKind::EnumLong: {
        auto& p = static_cast<CVEnumLongProperty&>(property);
        for (uint32_t v = row.values.first; v <= row.values.last; ++v) {
          if (v % row.values.divisor == 0) p.AddEnumLongValue(v);
        }
        const auto value = static_cast<uint32_t>(Selection(row));
        if (row.setter == Setter::Notify) p.SetCurSelLongValue(value);
        if (row.setter == Setter::Direct) p.SetDirectCurSelLongValue(value);
        return;
      }
      case PropertyKind::Group:
      case PropertyKind::Bool:
        return;  // fully set by their constructors
    }
  }

  void AddChoice(CVEnumProperty& p, ChoiceAdder adder, const CatalogueChoice& choice) const {
    switch (adder) {
      case ChoiceAdder::String:
        p.AddEnumString(Text(choice.key), static_cast<uint32_t>(choice.id));
        return;
      case ChoiceAdder::String64:
        p.AddEnumString64(Text(choice.key), choice.id);
        return;
      case ChoiceAdder::AspectLabel: {
        // Square pixels are 1.0 whatever the frame size; the others follow the record.
        const MPEG2VideoSettings& s = *mTarget.settings;
        const double ratio = choice.id == mpeg2::kAspectSquare
                                 ? 1.0
                                 : ComputePixelAspectRatio(static_cast<uint32_t>(s.horizontalSize),
                                                           static_cast<uint32_t>(s.verticalSize),
                                                           static_cast<int32_t>(choice.id));
        p.AddEnumString(ComposePixelAspectLabel(mTarget.stringService, choice.key, ratio),
                        static_cast<uint32_t>(choice.id));
        return;
      }
    }
  }

  // 64-bit lists are selected with the 64-bit setters, the others with the 32-bit ones.
  void Select(CVEnumProperty& p, const CatalogueRow& row) const {
    const uint64_t id = Selection(row);
    const bool wide = row.dataType == kVDataTypeInt64;
    switch (row.setter) {
      case Setter::None:
        return;
      case Setter::Notify:
        wide ? p.SetCurSelById64(id) : p.SetCurSelById(static_cast<uint32_t>(id));
        return;
      case Setter::Direct:
        wide ? p.SetDirectCurSelById64(id) : p.SetDirectCurSelById(static_cast<uint32_t>(id));
        return;
    }
  }

  static void SetFlags(IVPropertyFlags& p, const CatalogueRow& row) {
    if (row.flags != 0) p.SetFlags(row.flags);
  }

  static void AttachWindowStringCallback(CVEnumProperty& p) {
    void* advanced = nullptr;
    p.QueryInterface(kIIDPropertyAdvanced, &advanced);
    if (advanced == nullptr) return;
    auto* a = static_cast<CVPropertyAdvanced*>(advanced);
    a->SetWindowStringChangeCallback(&OnWindowStringChanged, static_cast<IVProperty*>(&p));
    a->Release();
  }

  void Register(uint32_t id) const {
    if (mTarget.changeRegistry == nullptr) return;
    uint32_t cookie = 0;
    mTarget.changeRegistry->Register(id, &OnPropertyChanged, mTarget.callbackContext, &cookie);
    mTarget.callbackCookies->push_back(cookie);
  }

  const CatalogueTarget& mTarget;
};

}  // namespace

void BuildCatalogue(const CatalogueTarget& target) {
  Builder builder(target);
  for (const CatalogueRow& row : kCatalogue) builder.Create(row);
}

}  // namespace mpeg2codec
