/*
 * Runs one panel edit twice, first as a scratch notification on a cloned property and then for
 * real, and checks that the two agree and that the resulting state is a legal one. CheckedEdit
 * gathers records and property snapshots from before, between and after the two runs into an
 * EditState, then hands it to the rows of kGuarantees. CheckInvariant follows with the checks that
 * need no edit: each property against its own choices and range, and the record against kLimits.
 * In both tables a row's function returns an empty string for a pass and otherwise the text of the
 * failure. Successive edits are chained through the caller's property vector, which enters as the
 * state before the edit and leaves as the state after it.
 */
#include "EditCheck.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "Limits.h"
#include "Text.h"
#include "Values.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings::validate {

namespace ids = mpeg2codec;

namespace {

// Everything one edit produced, for the checks below.
struct EditState {
  // Borrowed from the caller, so an EditState must not outlive the edit it was built from.
  const PanelEdit& edit;
  MPEG2VideoSettings before;
  MPEG2VideoSettings afterPreview;
  MPEG2VideoSettings after;
  std::vector<PropertySnapshot> beforeProps;
  std::vector<PropertySnapshot> afterProps;
  std::map<uint32_t, PropertySnapshot> preview;  // what the scratch kind reported, last wins
  uint32_t previewResult = 0;
  uint32_t result = 0;

  // Judged by the preview, not by the real edit: the checks take the properties reported there as
  // the full set a reaction may change.
  bool Refreshed(uint32_t id) const { return preview.count(id) != 0; }
};

// Compares raw bytes, so opaque bytes and any padding count as well, and rates match only when
// their bit patterns do.
bool SameRecord(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The values are variants, so the same number held as an integer and as a double counts as
// different, and doubles must match exactly.
bool SameValue(const PropertyValue& a, const PropertyValue& b) { return a == b; }

// Covers everything a reaction can alter on the panel: value, choices, range and flags. A change
// in flags alone is enough to make two snapshots differ.
bool SameShown(const PropertySnapshot& a, const PropertySnapshot& b) {
  return SameValue(a.value, b.value) && SameChoices(a, b) && SameRange(a, b) && a.flags == b.flags;
}

std::string Shown(const PropertySnapshot& p) {
  std::string text = FormatValue(p) + ", flags " + std::to_string(p.flags);
  const std::string range = FormatRange(p);
  if (!range.empty()) text += ", range " + range;
  const std::string choices = FormatChoices(p);
  if (!choices.empty()) text += ", choices " + choices;
  return text;
}

// Gives 0 when the property is missing or holds no integer, and callers then apply the ordinary
// height limit; any other value selects the PAL one.
uint32_t TVStandardOf(const std::vector<PropertySnapshot>& props) {
  const PropertySnapshot* tv = FindSnapshot(props, ids::kPropTVStandard);
  if (tv == nullptr || !std::holds_alternative<uint64_t>(tv->value)) return 0;
  return static_cast<uint32_t>(std::get<uint64_t>(tv->value));
}

// ---- The guarantees, one row each ----------------------------------------------

using Check = std::string (*)(const EditState& s);  // empty when the guarantee holds

std::string PreviewLeavesRecord(const EditState& s) {
  return SameRecord(s.before, s.afterPreview) ? "" : "the scratch-kind preview changed the record";
}

std::string EditAccepted(const EditState& s) {
  return s.result == 0 ? "" : "the notifying setter returned " + ResultText(s.result);
}

// Compares the codes themselves, so two different failures also count as a disagreement.
std::string PreviewAgreesOnResult(const EditState& s) {
  return s.previewResult == s.result ? ""
                                     : "the preview returned " + ResultText(s.previewResult) +
                                           " but the edit " + ResultText(s.result);
}

// Applies only after an edit of one of the three rates, and whether or not constantBitRate is set.
// Equal rates pass: 4, 4, 6 is in order, while a minimum of 4 with target 6 and maximum 5 is not.
std::string VBRRatesOrdered(const EditState& s) {
  const uint32_t id = s.edit.id;
  if (id != ids::kPropMinBitrate && id != ids::kPropTargetBitrate && id != ids::kPropMaxBitrate) {
    return "";
  }
  const double lo = s.after.minBitRate, mid = s.after.avgBitRate, hi = s.after.maxBitRate;
  if (lo <= mid && mid <= hi) return "";
  return "VBR rates out of order after a rate edit: minimum " + NumberText(lo) + ", target " +
         NumberText(mid) + ", maximum " + NumberText(hi);
}

std::string NMultipleOfM(const EditState& s) {
  if (s.edit.id != ids::kPropMFrames) return "";
  const int32_t m = s.after.mFrames, n = s.after.nFrames;
  // Testing M first keeps a zero out of the remainder, so M of 0 or less is reported as a break.
  // With M = 3, N = 15 passes and N = 16 leaves 1 and fails.
  if (m > 0 && n % m == 0) return "";
  return "N " + std::to_string(n) + " is not a multiple of M " + std::to_string(m);
}

std::string FrameSizeWithinLimits(const EditState& s) {
  // A profile, level or TV standard edit can shrink the frame through a reaction, so a refreshed
  // width or height counts as touched just like an edited one.
  const bool touched = s.edit.id == ids::kPropFrameWidth || s.edit.id == ids::kPropFrameHeight ||
                       s.Refreshed(ids::kPropFrameWidth) || s.Refreshed(ids::kPropFrameHeight);
  const auto limits = LimitsOf(s.after.profile, s.after.level);
  // An undefined profile-and-level pair has no maximum to compare with; DefinedPair reports that
  // case.
  if (!touched || !limits) return "";
  const int32_t maxHeight =
      TVStandardOf(s.afterProps) != 0 ? limits->maxHeightPAL : limits->maxHeight;
  const int32_t w = s.after.horizontalSize, h = s.after.verticalSize;
  if (w <= limits->maxWidth && h <= maxHeight) return "";
  return "frame " + std::to_string(w) + " x " + std::to_string(h) + " exceeds " +
         std::to_string(limits->maxWidth) + " x " + std::to_string(maxHeight) + " of profile " +
         std::to_string(s.after.profile) + " at level " + std::to_string(s.after.level);
}

// The preview snapshots came from the objects reported to the sink, the others from the live panel
// after the edit. Any difference means that the scratch and the real notification computed
// different results from the same starting record.
std::string RefreshesMatchPreview(const EditState& s) {
  for (const auto& [id, shown] : s.preview) {
    const PropertySnapshot* now = FindSnapshot(s.afterProps, id);
    if (now == nullptr) return "property " + std::to_string(id) + " was previewed but is not there";
    if (!SameShown(*now, shown)) {
      return "property " + std::to_string(id) + " (" + now->name + ") is " + Shown(*now) +
             " after the edit but the preview of the same record gave " + Shown(shown);
    }
  }
  return "";
}

// The complement of RefreshesMatchPreview: together they cover the whole panel after the edit
// except the edited property, which EditedValueKept handles. A property with no snapshot from
// before counts as changed.
std::string OthersUntouched(const EditState& s) {
  for (const auto& now : s.afterProps) {
    if (now.id == s.edit.id || s.Refreshed(now.id)) continue;
    const PropertySnapshot* was = FindSnapshot(s.beforeProps, now.id);
    if (was == nullptr || !SameShown(*was, now)) {
      return "property " + std::to_string(now.id) + " (" + now.name + ") changed to " + Shown(now) +
             " although no reaction refreshed it" +
             (was != nullptr ? " (was " + Shown(*was) + ")" : "");
    }
  }
  return "";
}

std::string EditedValueKept(const EditState& s) {
  // A reaction may replace the chosen value, for instance to bring it back within a limit;
  // RefreshesMatchPreview then checks what it became.
  if (s.Refreshed(s.edit.id)) return "";
  const PropertySnapshot* now = FindSnapshot(s.afterProps, s.edit.id);
  if (now != nullptr && SameValue(now->value, s.edit.value)) return "";
  return "the edited property shows " + (now != nullptr ? FormatValue(*now) : "nothing") +
         " instead of the value chosen";
}

// A property shows its record field as it stands (in its unit) unless its number is
// of another kind (ticks for a frame rate) or the field is not one plain number.
bool ShowsItsField(const mpeg2codec::PropertyDecl& row) {
  return !row.presetOnly && row.HasField() && row.unit != mpeg2codec::Unit::kFramesPerSecond &&
         (row.field.type == mpeg2::RecordFieldType::kInt32 ||
          row.field.type == mpeg2::RecordFieldType::kBitRate);
}

PropertyValue FieldValue(const mpeg2codec::PropertyDecl& row, const MPEG2VideoSettings& record) {
  const size_t offset = row.field.offset;
  if (row.unit == mpeg2codec::Unit::kMegabitsPerSecond) {
    // The record holds bits per second and the panel shows megabits, so 15000000 becomes 15.0
    // before the exact comparison.
    return RecordField<double>{offset}.Read(record) / 1000000.0;
  }
  // Going through uint32_t stops sign extension: a field of -1 becomes 4294967295, not the largest
  // 64-bit number.
  return static_cast<uint64_t>(static_cast<uint32_t>(RecordField<int32_t>{offset}.Read(record)));
}

// Only the two enumerated classes restrict a value, one through choices and the other through
// numbers; an empty list there offers nothing. Values that are not integers, and other classes,
// pass.
bool Offers(const PropertySnapshot& p, const PropertyValue& v) {
  const auto* id = std::get_if<uint64_t>(&v);
  if (id == nullptr) return true;
  if (p.cls == PropertyClass::kEnum) {
    for (const auto& c : p.choices) {
      if (c.id == *id) return true;
    }
    return false;
  }
  if (p.cls == PropertyClass::kEnumLong) {
    for (uint64_t n : p.numbers) {
      if (n == *id) return true;
    }
    return false;
  }
  return true;
}

std::string RefreshesShowRecord(const EditState& s) {
  for (const auto& row : mpeg2codec::kProperties) {
    if (!ShowsItsField(row) || !s.Refreshed(row.id)) continue;
    const PropertySnapshot* now = FindSnapshot(s.afterProps, row.id);
    // RefreshesMatchPreview already reports a refreshed property that is gone, so it is not
    // reported twice.
    if (now == nullptr) continue;
    const PropertyValue want = FieldValue(row, s.after);
    if (!SameValue(now->value, want)) {
      return "property " + std::to_string(row.id) + " (" + now->name + ") was refreshed to " +
             FormatValue(*now) + " but the record holds " + FormatValue(*now, want);
    }
  }
  return "";
}

// The stand-in encoder's performance entry writes its level and mode here.
constexpr size_t kPerformanceBytesBegin = mpeg2encoder::kPerformanceLevelOffset;
// One past the last byte, since the mode takes four bytes from its offset; the range is half open.
constexpr size_t kPerformanceBytesEnd = mpeg2encoder::kPerformanceModeOffset + 4;

// Which edits run the encoder library's entries: defaults on a TV standard change,
// performance on quality, TV standard, profile, level and M changes.
struct EncoderCalls {
  uint32_t id;
  bool defaults;
  bool performance;
};
// An edit whose identifier has no row here is held to leave every opaque byte alone, so an edit
// that starts calling the encoder library needs a row.
constexpr EncoderCalls kEncoderCalls[] = {
    {ids::kPropTVStandard, true, true}, {ids::kPropQuality, false, true},
    {ids::kPropProfile, false, true},   {ids::kPropLevel, false, true},
    {ids::kPropMFrames, false, true},
};

std::string OpaqueBytesKept(const EditState& s) {
  bool defaults = false, performance = false;
  for (const auto& c : kEncoderCalls) {
    if (c.id == s.edit.id) {
      defaults = c.defaults;
      performance = c.performance;
    }
  }
  // The defaults entry may rewrite the opaque bytes at will, which leaves nothing to compare after
  // a TV standard change.
  if (defaults) return "";
  for (size_t offset : ChangedOpaqueBytes(s.before, s.after)) {
    // The performance entry excuses only its own level and mode bytes; a change elsewhere still
    // fails after, say, a quality edit.
    const bool byPerformance =
        performance && offset >= kPerformanceBytesBegin && offset < kPerformanceBytesEnd;
    if (!byPerformance) {
      return "opaque record byte " + std::to_string(offset) +
             " changed although neither the defaults nor the performance entry ran";
    }
  }
  return "";
}

struct Guarantee {
  std::string_view name;
  Check check;
};

// Every row runs even after an earlier one has failed, so one bad edit can produce several
// failures. A new check takes effect only once it is listed here.
constexpr Guarantee kGuarantees[] = {
    {"preview leaves the record alone", PreviewLeavesRecord},
    {"a panel value is accepted", EditAccepted},
    {"preview and edit agree on the result", PreviewAgreesOnResult},
    {"VBR rates stay ordered", VBRRatesOrdered},
    {"N is a multiple of M", NMultipleOfM},
    {"frame size within the profile-and-level maximum", FrameSizeWithinLimits},
    {"refreshed properties match a refresh of the same record", RefreshesMatchPreview},
    {"properties no reaction refreshed are untouched", OthersUntouched},
    {"the edited property keeps the chosen value", EditedValueKept},
    {"refreshed properties show the record", RefreshesShowRecord},
    {"opaque bytes change only through the encoder library", OpaqueBytesKept},
};

// ---- The MPEG-2 limits of every state, one row each ------------------------------

struct Limit {
  // Begins the failure text, followed by what the function returned and where it happened.
  std::string_view name;
  // Empty when the state keeps the limit, else what breaks it.
  std::string (*broken)(const MPEG2VideoSettings& r, uint32_t tv);
};

// The size, rate and buffer limits pass an undefined pair, leaving this row to report it.
std::string DefinedPair(const MPEG2VideoSettings& r, uint32_t) {
  if (LimitsOf(r.profile, r.level)) return "";
  return "profile " + std::to_string(r.profile) + " at level " + std::to_string(r.level) +
         " is no defined pair";
}

// Unlike FrameSizeWithinLimits, this looks at every state, whatever the edit touched. Sizes equal
// to the maximum pass.
std::string FrameSize(const MPEG2VideoSettings& r, uint32_t tv) {
  const auto limits = LimitsOf(r.profile, r.level);
  if (!limits) return "";
  const int32_t maxHeight = tv != 0 ? limits->maxHeightPAL : limits->maxHeight;
  if (r.horizontalSize <= limits->maxWidth && r.verticalSize <= maxHeight) return "";
  return "frame " + std::to_string(r.horizontalSize) + " x " + std::to_string(r.verticalSize) +
         " exceeds " + std::to_string(limits->maxWidth) + " x " + std::to_string(maxHeight);
}

std::string Bitrate(const MPEG2VideoSettings& r, uint32_t) {
  constexpr double kMaxBitrate[][4] = {// High, High 1440, Main, Low level
                                       {100e6, 80e6, 20e6, 0},
                                       {80e6, 60e6, 15e6, 4e6},
                                       {0, 0, 15e6, 0},
                                       {300e6, 0, 50e6, 0}};
  // Profile 4 at level 8 gives row 1, column 2: 15 Mbit/s. Any profile or level not named falls
  // into the last row or column, so the pair must be known to be defined before the table is read.
  const int row = r.profile == 1 ? 0 : r.profile == 4 ? 1 : r.profile == 5 ? 2 : 3;
  const int column = r.level == 4 ? 0 : r.level == 6 ? 1 : r.level == 8 ? 2 : 3;
  if (!LimitsOf(r.profile, r.level)) return "";
  const double maximum = kMaxBitrate[row][column];
  // With a variable rate the peak is what the level bounds, not the average.
  const double rate = r.constantBitRate == 1 ? double{r.bitRate} : double{r.maxBitRate};
  if (rate <= maximum) return "";
  return "bitrate " + NumberText(rate) + " > " + NumberText(maximum);
}

std::string LumaRate(const MPEG2VideoSettings& r, uint32_t) {
  const auto limits = LimitsOf(r.profile, r.level);
  // The first factor is converted to double, so the whole product is computed without integer
  // overflow: 1920 x 1080 at 30 frames a second is 62208000.
  const double rate = double(r.horizontalSize) * r.verticalSize * FramesPerSecond(r.frameRateCode);
  if (!limits || rate <= limits->lumaSamplesPerSecond) return "";
  return NumberText(rate) + " luminance samples/s at " + std::to_string(r.horizontalSize) + " x " +
         std::to_string(r.verticalSize) + ", frame rate code " + std::to_string(r.frameRateCode) +
         " > " + NumberText(limits->lumaSamplesPerSecond) + " of profile " +
         std::to_string(r.profile) + " at level " + std::to_string(r.level);
}

// Needed beside LumaRate because a small picture can stay under the sample rate and still run too
// fast for its level.
std::string FrameRate(const MPEG2VideoSettings& r, uint32_t) {
  const auto limits = LimitsOf(r.profile, r.level);
  const double fps = FramesPerSecond(r.frameRateCode);
  if (!limits || fps <= limits->maxFramesPerSecond) return "";
  return "frame rate " + NumberText(fps) + " at level " + std::to_string(r.level);
}

// M is the distance between reference pictures, so M = 1 has no B-pictures and M = 3 has two
// between each pair.
std::string SimpleWithB(const MPEG2VideoSettings& r, uint32_t) {
  if (r.profile != mpeg2::kProfileSimple || r.mFrames <= 1) return "";
  return "Simple profile with M = " + std::to_string(r.mFrames) + " (B-pictures)";
}

std::string Chroma422Profile(const MPEG2VideoSettings& r, uint32_t) {
  if (r.profile != mpeg2::kProfile422 || r.chromaFormat == mpeg2::kChroma422) return "";
  return "the 4:2:2 profile with chroma format " + std::to_string(r.chromaFormat);
}

// The reverse of Chroma422Profile: that one demands 4:2:2 chroma of the 4:2:2 profile, this one
// refuses it elsewhere except in the High profile, which may use either format.
std::string ChromaProfile(const MPEG2VideoSettings& r, uint32_t) {
  if (r.chromaFormat != mpeg2::kChroma422 || r.profile == mpeg2::kProfile422 ||
      r.profile == mpeg2::kProfileHigh) {
    return "";
  }
  return "4:2:2 chroma with profile " + std::to_string(r.profile);
}

// The field is coded as the precision minus 8 bits, so 3 means 11 bits.
std::string IntraDC(const MPEG2VideoSettings& r, uint32_t) {
  if (r.intraDCPrecision != 3 || r.profile == mpeg2::kProfile422 ||
      r.profile == mpeg2::kProfileHigh) {
    return "";
  }
  return "11-bit intra DC precision with profile " + std::to_string(r.profile);
}

std::string VBVBuffer(const MPEG2VideoSettings& r, uint32_t) {
  const auto limits = LimitsOf(r.profile, r.level);
  // The size counts units of 16384 bits: 112 is 1835008 bits. Widening comes first because a size
  // of 131072 would already overflow 32 bits.
  const int64_t bits = int64_t{r.vbvBufferSize} * 16384;
  if (!limits || bits <= limits->vbvBufferBits) return "";
  return "VBV buffer " + std::to_string(bits) + " bits > " + std::to_string(limits->vbvBufferBits) +
         " of profile " + std::to_string(r.profile) + " at level " + std::to_string(r.level);
}

constexpr Limit kLimits[] = {
    {"a defined profile-and-level pair", DefinedPair},
    {"frame size above the level's maximum", FrameSize},
    {"bitrate above the level's maximum", Bitrate},
    {"4:2:2 profile without 4:2:2 chroma", Chroma422Profile},
    {"luminance sample rate above the level's maximum", LumaRate},
    {"frame rate above the level's maximum", FrameRate},
    {"B-pictures in the Simple profile", SimpleWithB},
    {"4:2:2 chroma outside the 4:2:2 and High profiles", ChromaProfile},
    {"11-bit intra DC precision outside the High and 4:2:2 profiles", IntraDC},
    {"VBV buffer above the level's maximum", VBVBuffer},
};

// Empty when `p` shows a value among its choices and inside its range.
std::string OutsideChoices(const PropertySnapshot& p) {
  if (!Offers(p, p.value)) return "shows " + FormatValue(p) + ", not among its choices";
  const auto* value = std::get_if<uint64_t>(&p.value);
  const auto* low = std::get_if<uint64_t>(&p.minimum);
  const auto* high = std::get_if<uint64_t>(&p.maximum);
  // The range applies only when the value and both bounds are integers, and both ends belong to
  // it: with 1 to 15, 15 passes and 16 fails. A property lacking either bound passes.
  if (p.cls == PropertyClass::kLong && value && low && high && (*value < *low || *value > *high)) {
    return "shows " + FormatValue(p) + ", outside its range " + FormatRange(p);
  }
  return "";
}

}  // namespace

// Adds one pass or failure per property and per limit. The location text is a function so that it
// is built only when something fails.
void CheckInvariant(const MPEG2VideoSettings& record,
                    const std::vector<PropertySnapshot>& properties, CategoryReport& report,
                    const std::function<std::string()>& where) {
  for (const PropertySnapshot& p : properties) {
    const std::string broken = OutsideChoices(p);
    if (broken.empty()) {
      report.Pass();
    } else {
      report.Fail("property " + std::to_string(p.id) + " (" + p.name + ") " + broken + "; " +
                  where());
    }
  }
  // The TV standard is taken from the property snapshots, so these must describe the same moment
  // as the record.
  const uint32_t tv = TVStandardOf(properties);
  for (const Limit& limit : kLimits) {
    const std::string broken = limit.broken(record, tv);
    if (broken.empty()) {
      report.Pass();
    } else {
      report.Fail(std::string(limit.name) + ": " + broken + "; " + where());
    }
  }
}

// On entry the vector must match the rig's current panel, since it serves as the state before the
// edit. It is refilled on every return path, so the next edit can use it directly.
void CheckedEdit(const Rig& rig, const PanelEdit& edit, std::vector<PropertySnapshot>& properties,
                 CategoryReport& report, const std::function<std::string()>& where) {
  // The initialisers follow the member order of EditState. The vector is moved from here, which is
  // why the early returns below read the panel again.
  EditState s{edit, rig.Record(), {}, {}, std::move(properties), {}, {}, 0, 0};

  Quorvel::IVProperty* own = rig.Find(edit.id);
  if (own == nullptr) {
    report.Fail("property " + std::to_string(edit.id) + " vanished; " + where());
    properties = rig.Panel();
    return;
  }
  // Starting from the original lets the test below catch a Clone that reports success without
  // delivering a new object.
  Quorvel::IVProperty* copy = own;
  if (own->Clone(&copy) != 0 || copy == own || copy == nullptr) {
    own->Release();
    report.Fail("Clone of property " + std::to_string(edit.id) + " failed; " + where());
    properties = rig.Panel();
    return;
  }
  ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
  // The new value goes into the copy alone, so the notification gets the property with its old
  // value beside one with the new. If the copy refuses it, the preview stays empty with result 0
  // and the real edit still runs.
  const bool stored = StoreValue(copy, edit.value, false) == 0;
  if (stored) {
    s.previewResult =
        rig.Registry()->NotifyPropertyChanged(own, copy, sink, Quorvel::kVChangeScratch);
  }
  // Snapshots are taken while the sink is still held, so the checks later depend on no object it
  // reported.
  for (size_t i = 0; i < sink->ReportCount(); ++i) {
    PropertySnapshot shown = rig.PanelOf(sink->ReportAt(i).modified);
    s.preview[shown.id] = std::move(shown);
  }
  sink->Release();
  copy->Release();
  own->Release();
  if (stored) {
    report.Pass();
  } else {
    report.Fail("the copy refused a value its panel offers; " + where());
  }

  // Must be read between the preview and the real edit; any later and the edit's own changes would
  // be blamed on the preview.
  s.afterPreview = rig.Record();
  s.result = ApplyPanelEdit(rig, edit);
  s.after = rig.Record();
  s.afterProps = rig.Panel();

  for (const auto& g : kGuarantees) {
    const std::string broken = g.check(s);
    if (broken.empty()) {
      report.Pass();
    } else {
      report.Fail(std::string(g.name) + ": " + broken + "; " + where());
    }
  }
  // Has to come before the snapshots are moved out to the caller.
  CheckInvariant(s.after, s.afterProps, report, where);
  properties = std::move(s.afterProps);
}

}  // namespace mpeg2settings::validate
