// What the property tree must look like right after it is created, written out
// independently of the catalogue's own rows, and helpers to read a vault entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/Properties.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Ref.h"

namespace cataloguetest {

using namespace mpeg2codec;
using Quorvel::VGUID;

// One row of the expected tree. The parent is a group's ID, or 0 for the groups themselves, and
// classIID points to one of the constants below instead of holding a copy.
struct ExpectedEntry {
  uint32_t id;
  uint32_t parent;
  const VGUID* classIID;
  std::u16string name;
  uint32_t flags;  // group flags for a group, the flag word as created otherwise
};

// These are pointers to the host's own IID objects. IsGroup compares the pointers and not the GUID
// contents, so a row has to use these constants; a pointer to an equal copy of the group IID would
// not be recognised as a group.
inline const VGUID* const kGroup = &Quorvel::kIIDGroupProperty;
inline const VGUID* const kFloat = &Quorvel::kIIDFloatProperty;
inline const VGUID* const kLong = &Quorvel::kIIDLongProperty;
inline const VGUID* const kEnum = &Quorvel::kIIDEnumProperty;
inline const VGUID* const kEnumLong = &Quorvel::kIIDEnumLongProperty;
inline const VGUID* const kBool = &Quorvel::kIIDBoolProperty;

// In creation order.
inline const std::vector<ExpectedEntry>& ExpectedCatalogue() {
  // A row's position is the index at which the vault must hold that entry. The four groups come
  // first, since every property names one of them as its parent, and then the properties follow
  // group by group: 11, 5, 4 and 17, or 41 entries in all. A new property has to be inserted at
  // its place in creation order, and the tests that expect 37 properties have to change with it.
  static const std::vector<ExpectedEntry> entries = {
      {kGroupBasicVideo, 0, kGroup, u"Basic Video Settings", 6},
      {kGroupBitrate, 0, kGroup, u"Bitrate Settings", 6},
      {kGroupGOP, 0, kGroup, u"GOP Settings", 6},
      {kGroupAdvanced, 0, kGroup, u"Advanced Settings", 10},
      {kPropQuality, kGroupBasicVideo, kFloat, u"Quality", 0},
      {kPropTVStandard, kGroupBasicVideo, kEnum, u"TV Standard", 0},
      {kPropFrameWidth, kGroupBasicVideo, kLong, u"Frame Width [pixels]", 0},
      {kPropFrameHeight, kGroupBasicVideo, kLong, u"Frame Height [pixels]", 0},
      {kPropFrameRate, kGroupBasicVideo, kEnum, u"Frame Rate [fps]", 0},
      {kPropDisplayFormat, kGroupBasicVideo, kEnum, u"Display Format", 9},
      {kPropPulldown, kGroupBasicVideo, kEnum, u"Pulldown", 8},
      {kPropFieldOrder, kGroupBasicVideo, kEnum, u"Field Order", 9},
      {kPropPixelAspectRatio, kGroupBasicVideo, kEnum, u"Pixel Aspect Ratio", 0},
      {kPropProfile, kGroupBasicVideo, kEnum, u"Profile", 0},
      {kPropLevel, kGroupBasicVideo, kEnum, u"Level", 0},
      {kPropBitrateEncoding, kGroupBitrate, kEnum, u"Bitrate Encoding", 9},
      {kPropBitrate, kGroupBitrate, kFloat, u"Bitrate [Mbps]", 0},
      {kPropMinBitrate, kGroupBitrate, kFloat, u"Minimum Bitrate [Mbps]", 0},
      {kPropTargetBitrate, kGroupBitrate, kFloat, u"Target Bitrate [Mbps]", 0},
      {kPropMaxBitrate, kGroupBitrate, kFloat, u"Maximum Bitrate [Mbps]", 0},
      {kPropMFrames, kGroupGOP, kEnumLong, u"M Frames", 0},
      {kPropNFrames, kGroupGOP, kEnumLong, u"N Frames", 0},
      {kPropClosedGOPEvery, kGroupGOP, kLong, u"Closed GOP every", 0},
      {kPropAutoGOPPlacement, kGroupGOP, kBool, u"Automatic GOP placement", 0},
      {kPropMQuant, kGroupAdvanced, kLong, u"Macroblock Quantization", 0},
      {kPropVBVBufferSize, kGroupAdvanced, kLong, u"VBV Buffer Size [x 2Kbytes]", 0},
      {kPropNoiseControl, kGroupAdvanced, kEnum, u"Noise Control", 0},
      {kPropWriteSDE, kGroupAdvanced, kEnum, u"Write SDE", 0},
      {kPropVideoFormat, kGroupAdvanced, kEnum, u"Video Format", 0},
      {kPropDisplayHorizontal, kGroupAdvanced, kLong, u"Horizontal", 0},
      {kPropDisplayVertical, kGroupAdvanced, kLong, u"Vertical", 0},
      {kPropColorPrimaries, kGroupAdvanced, kEnum, u"Color Primaries", 0},
      {kPropTransferCharacteristics, kGroupAdvanced, kEnum, u"Transfer Characteristics", 0},
      {kPropMatrixCoefficients, kGroupAdvanced, kEnum, u"Matrix Coefficients", 0},
      {kPropForceVBVDelay, kGroupAdvanced, kEnum, u"Force VBV Delay", 0},
      {kPropIntraDCPrecision, kGroupAdvanced, kEnum, u"Intra DC Precision", 0},
      {kPropWriteSeqEndCode, kGroupAdvanced, kEnum, u"Write Sequence End Code", 0},
      {kPropEmbedSVCDUserBlocks, kGroupAdvanced, kEnum, u"Embed SVCD User Blocks", 0},
      {kPropIgnoreFrameInterval, kGroupAdvanced, kLong, u"Ignore Frame Interval", 0},
      {kPropMinFramePercent, kGroupAdvanced, kLong, u"Minimum Frame Percentage", 0},
      {kPropPadFramePercent, kGroupAdvanced, kLong, u"Pad Frame Percentage", 0},
  };
  return entries;
}

// Decides which getter ExpectCatalogueOrder reads the flags from, and which entries the tests
// expect to have no registration.
inline bool IsGroup(const ExpectedEntry& e) { return e.classIID == kGroup; }

// The vault entry at `index` seen through the common base (one reference), or null.
inline ostrahost::Ref<Quorvel::CVPropertyAdvanced> EntryAt(Quorvel::CVPropertyVault* vault,
                                                           uint32_t index) {
  // Holds the reference from GetAt only until the function returns. The result carries the
  // separate one taken by the query, so the caller has nothing to release by hand.
  ostrahost::Ref<Quorvel::IVProperty> p;
  if (vault->GetAt(index, p.Out()) != 0) return {};
  return ostrahost::Query<Quorvel::CVPropertyAdvanced>(p.get());
}

// Checks order, IDs, parents, classes and names; and the flags as created when
// `checkFlags` (a synchronization pass rewrites them).
inline void ExpectCatalogueOrder(Quorvel::CVPropertyVault* vault, bool checkFlags) {
  const auto& expected = ExpectedCatalogue();
  uint32_t count = 0;
  ASSERT_EQ(vault->GetCount(&count), 0u);
  // Both checks are fatal because the loop uses the vault's count to index the expected list. They
  // leave only this helper; the calling test continues.
  ASSERT_EQ(count, expected.size());
  for (uint32_t i = 0; i < count; ++i) {
    const ExpectedEntry& e = expected[i];
    SCOPED_TRACE("entry " + std::to_string(i) + ", property " + std::to_string(e.id));
    const ostrahost::Ref<Quorvel::CVPropertyAdvanced> p = EntryAt(vault, i);
    // Stops at a missing entry, as every check below reads through the pointer.
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p->GetPropertyID(), e.id);
    EXPECT_EQ(p->GetParentID(), e.parent);
    EXPECT_EQ(p->GetName(), e.name);
    // Only the presence of a description is checked here; its text is not part of the expected
    // rows.
    EXPECT_FALSE(p->GetDescription().empty());
    // Every property class has the common base first, at the same address.
    const auto typed = ostrahost::Query<Quorvel::CVPropertyAdvanced>(p.get(), *e.classIID);
    EXPECT_NE(typed.get(), nullptr) << "not of the expected class";
    // Group flags are compared even when checkFlags is false, because the parameter covers only
    // the flag word of the properties. The cast to the group class relies on the query above
    // having succeeded for the group IID.
    if (typed && IsGroup(e)) {
      EXPECT_EQ(static_cast<Quorvel::CVGroupProperty*>(typed.get())->GetGroupFlags(), e.flags);
    } else if (checkFlags) {
      EXPECT_EQ(p->GetFlagWord(), e.flags);
    }
  }
}

}  // namespace cataloguetest
