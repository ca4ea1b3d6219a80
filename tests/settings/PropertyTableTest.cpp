// The property declaration's own checks, fed small tables with one fault each, and
// the record's field table that the declaration points into.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"
#include "settings/PropertyTable.h"

namespace {

using namespace mpeg2codec;

constexpr uint32_t kGroup = 900;
constexpr uint32_t kNumber = 901;
constexpr uint32_t kOther = 902;

// A field that ends two bytes past the record's last one.
constexpr mpeg2::RecordFieldInfo kPastTheEnd{
    "pastTheEnd", kMPEG2VideoSettingsSize - 2, mpeg2::RecordFieldType::kInt32, {}};
// The record's last field, ending exactly at its end.
constexpr mpeg2::RecordFieldInfo kLastField = mpeg2::RecordFieldNamed("verticalSize");

// Leaves class, parent and field at their defaults, and those defaults are what make a row a group
// at the top level.
constexpr PropertyDecl Group(uint32_t id) { return {.id = id}; }
// Without a field argument the row points at no record field, which the checks accept: the table
// of SwitchedByANumber has such rows and is sound.
constexpr PropertyDecl Number(uint32_t id, uint32_t parent, mpeg2::RecordFieldInfo field = {}) {
  return {.id = id, .parent = parent, .cls = PropertyClass::kLong, .field = field};
}
// Has no parent, yet the sound table holds such a row, so the rule that a property needs a group
// does not reach preset-only rows.
constexpr PropertyDecl PresetOnly(uint32_t id) {
  return {.id = id, .cls = PropertyClass::kLong, .presetOnly = true};
}
constexpr uint64_t kOne[] = {1};
// A row that applies while the switching property has the value 1. Any identifier can be passed
// for it, which lets the cases below name a group or a preset-only row.
constexpr PropertyDecl SwitchedBy(uint32_t id, uint32_t parent, uint32_t switching) {
  return {.id = id,
          .parent = parent,
          .cls = PropertyClass::kLong,
          .appliesWhen = {.property = switching, .values = kOne}};
}

struct FaultCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ from the other cases.
  const char* name;
  std::vector<PropertyDecl> rows;
  std::string_view fault;  // empty: the table is sound
};

class DeclarationFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeclarationFaultTest, NamesTheFaultOfTheTable) {
  // Compares the message itself, so rewording a fault in the declaration's checks means changing
  // it here as well.
  EXPECT_EQ(DeclarationFault(GetParam().rows), GetParam().fault);
}

// Order matters in these tables. A parent must come before its row, and preset-only rows must come
// last, so SwitchedByAPresetOnlyRow puts its switching row at the end to keep the condition as the
// one fault. The sound table uses the record's last field to show that ending exactly at the
// record's end is allowed.
INSTANTIATE_TEST_SUITE_P(
    SmallTables, DeclarationFaultTest,
    ::testing::Values(
        FaultCase{
            "Sound", {Group(kGroup), Number(kNumber, kGroup, kLastField), PresetOnly(kOther)}, {}},
        FaultCase{"TwoRowsShareAnIdentifier",
                  {Group(kGroup), Number(kNumber, kGroup), Number(kNumber, kGroup)},
                  "two rows share an identifier"},
        FaultCase{"PresetOnlyRowReusesACreatedIdentifier",
                  {Group(kGroup), Number(kNumber, kGroup), PresetOnly(kNumber)},
                  "two rows share an identifier"},
        FaultCase{"RecordFieldPastTheEnd",
                  {Group(kGroup), Number(kNumber, kGroup, kPastTheEnd)},
                  "a record field lies outside the record"},
        FaultCase{"ParentDeclaredAfterTheRow",
                  {Number(kNumber, kGroup), Group(kGroup)},
                  "a parent that is not a group declared before the row"},
        FaultCase{"ParentIsNotAGroup",
                  {Group(kGroup), Number(kNumber, kGroup), Number(kOther, kNumber)},
                  "a parent that is not a group declared before the row"},
        FaultCase{"PropertyWithoutAGroup",
                  {Group(kGroup), Number(kNumber, 0)},
                  "a group with a parent, or a property without one"},
        FaultCase{"CreatedRowAfterAPresetOnlyOne",
                  {Group(kGroup), PresetOnly(kOther), Number(kNumber, kGroup)},
                  "a created row after a preset-only one"},
        FaultCase{"SwitchedByANumber",
                  {Group(kGroup), Number(kNumber, kGroup), SwitchedBy(kOther, kGroup, kNumber)},
                  {}},
        FaultCase{"SwitchedByAGroup",
                  {Group(kGroup), SwitchedBy(kOther, kGroup, kGroup)},
                  "a condition without a created property and values to switch it"},
        FaultCase{"SwitchedByAPresetOnlyRow",
                  {Group(kGroup), SwitchedBy(kNumber, kGroup, kOther), PresetOnly(kOther)},
                  "a condition without a created property and values to switch it"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(PropertyDeclaration, TheModulesTableIsSound) {
  // The same checks on the real table: a new row that breaks one shows up here with the fault's
  // text.
  EXPECT_EQ(DeclarationFault(kProperties), std::string_view());
}

TEST(PropertyDeclaration, DistanceTableBlocksFindTheirFamilyRow) {
  // A distance table takes a run of identifiers but has one row, found from any of them. Offset 6
  // still belongs to the block and offset 7 finds nothing, so the block is seven identifiers long.
  EXPECT_EQ(FindDeclaration(kPropDistanceTableB + 6)->id, kPropDistanceTableB);
  EXPECT_EQ(FindDeclaration(kPropDistanceTableB + 7), nullptr);
  EXPECT_EQ(FindDeclaration(kPropTVStandard)->id, kPropTVStandard);
}

TEST(RecordFieldTable, FieldsAreInRecordOrderWithoutOverlapAndInsideTheRecord) {
  std::size_t end = 0;
  for (const mpeg2::RecordFieldInfo& field : mpeg2::kRecordFields) {
    // Compares with the end of the previous field, so a gap would pass but an overlap or a field
    // out of order would not. After a four-byte field at offset 0, the next may start at 4 or
    // later.
    EXPECT_GE(field.offset, end) << field.name << " overlaps the field before it";
    end = field.offset + mpeg2::SizeOf(field.type);
  }
  // After the loop this is the end of the last field, which has to meet the record's size exactly.
  EXPECT_EQ(end, kMPEG2VideoSettingsSize);
}

TEST(RecordFieldTable, ReadsTheFieldItNames) {
  MPEG2VideoSettings record{};
  record.level = mpeg2::kLevelHigh1440;
  record.avgBitRate = 4.5e6;
  // The accessor is built from the offset alone, and the width it reads comes from the template
  // argument, so that type has to match the field's. The double is compared exactly because 4.5e6
  // has an exact binary form and is copied, not computed.
  EXPECT_EQ(RecordField<int32_t>{mpeg2::RecordFieldNamed("level").offset}.Read(record),
            mpeg2::kLevelHigh1440);
  EXPECT_EQ(RecordField<double>{mpeg2::RecordFieldNamed("avgBitRate").offset}.Read(record), 4.5e6);
}

}  // namespace
