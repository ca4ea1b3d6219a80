// SetupProperties through the exported factory: building the tree, rebuilding it,
// importing presets, and the calls it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalogue/ExpectedCatalogue.h"
#include "codec/CodecObject.h"
#include "host/Foundation.h"
#include "mpeg2codec/ResultCodes.h"
#include "support/HostEnvironment.h"

namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace cataloguetest;
using testsupport::FindTyped;
using testsupport::HostEnvironment;
using testsupport::RecordOf;

// Reaches the members that the public interface does not offer, such as the lock depth and the
// callback context. The cast is unchecked, so the codec must really be of this class.
CMPEGVideoCodecMPEG2* Object(CMPEGVideoCodec* codec) {
  return static_cast<CMPEGVideoCodecMPEG2*>(codec);
}

// The codec's vault; the caller releases it.
CVPropertyVault* VaultOf(CMPEGVideoCodec* codec) {
  // Starts as null, so a failed call can be told from a vault. The expectation does not stop the
  // test.
  CVPropertyVault* vault = nullptr;
  EXPECT_EQ(codec->GetProperties(&vault), 0u);
  return vault;
}

uint32_t CountOf(CVPropertyVault* vault) {
  // Starts at 0, because the result of the call below is not checked.
  uint32_t count = 0;
  vault->GetCount(&count);
  return count;
}

// Hands the codec a preset vault holding `properties` (their creation references
// are taken over).
VResult Import(CMPEGVideoCodec* codec, std::initializer_list<IVProperty*> properties) {
  // The preset needs no services manager; it only carries properties to the codec.
  auto* preset = new CVPropertyVault(nullptr);
  for (IVProperty* p : properties) {
    preset->Add(p);
    // The vault keeps the property alive from here on. Dropping the creation reference makes the
    // preset the only owner, so releasing it later frees the properties as well.
    p->Release();
  }
  const VResult result = codec->SetupProperties(preset);
  preset->Release();
  return result;
}

std::vector<uint64_t> ChoiceIDs(CVPropertyVault* vault, uint32_t id) {
  std::vector<uint64_t> ids;
  auto* p = FindTyped<CVEnumProperty>(vault, id, kIIDEnumProperty);
  // A missing property gives an empty list, so the caller's comparison fails instead of the test
  // crashing.
  if (p == nullptr) return ids;
  for (const auto& c : p->GetChoices()) ids.push_back(c.id);
  p->Release();
  return ids;
}

using SetupPropertiesTest = testsupport::LeakCheckedTest;

TEST_F(SetupPropertiesTest, BuildsTheWholeCatalogueInCreationOrder) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateSetUpCodec();
  ASSERT_NE(codec, nullptr);
  CVPropertyVault* vault = VaultOf(codec);
  // Setup ends with a synchronization pass that rewrites the flags, so only order, IDs, parents,
  // classes, names and group flags can be compared.
  ExpectCatalogueOrder(vault, /*checkFlags=*/false);
  // Every lock taken during setup must have been given back by the time it returns.
  EXPECT_EQ(Object(codec)->LockDepth(), 0);
  vault->Release();
  codec->Release();
}

TEST_F(SetupPropertiesTest, SecondSetupLeavesOneTreeAndOneRegistrationPerProperty) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateSetUpCodec();
  ASSERT_NE(codec, nullptr);
  // The same codec is set up again without a preset, so the tree and the registrations from the
  // first time must be replaced and not added to.
  ASSERT_EQ(codec->SetupProperties(nullptr), 0u);
  CVPropertyVault* vault = VaultOf(codec);
  EXPECT_EQ(CountOf(vault), ExpectedCatalogue().size());
  // A second setup that kept the old registrations would show 74 here.
  EXPECT_EQ(ostrahost::RegistrationCount(host.registry), 37u);
  for (const ExpectedEntry& e : ExpectedCatalogue()) {
    EXPECT_EQ(ostrahost::RegistrationCount(host.registry, e.id), IsGroup(e) ? 0u : 1u)
        << "property " << e.id;
  }
  // The codec's own list must be renewed as well, since stale cookies would remain in it
  // otherwise.
  EXPECT_EQ(Object(codec)->CallbackCookies().size(), 37u);
  vault->Release();
  codec->Release();
  // Releasing the codec takes its registrations out of the registry, which belongs to the host and
  // outlives it.
  EXPECT_EQ(ostrahost::RegistrationCount(host.registry), 0u);
}

TEST_F(SetupPropertiesTest, BitrateEncodingOffersTwoPassOnlyOutsideCorvane) {
  struct Row {
    std::u16string clientName;
    bool standalone;
    std::vector<uint64_t> choices;
  };
  // The client name is searched for a substring, and case counts: other words around the name
  // still make the host non-standalone, while the lower-case spelling is treated as any other
  // client.
  const Row rows[] = {
      {u"mpeg2-tests", true, {0, 1, 2}},
      {u"Corvane", false, {0, 1}},
      {u"Studio Corvane Pro", false, {0, 1}},
      {u"corvane", true, {0, 1, 2}},
  };
  for (const Row& row : rows) {
    // Narrows each UTF-16 unit to a char, which is enough for the ASCII names in the table.
    SCOPED_TRACE(std::string(row.clientName.begin(), row.clientName.end()));
    HostEnvironment host(row.clientName);
    CMPEGVideoCodec* codec = host.CreateSetUpCodec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(Object(codec)->StandaloneHost(), row.standalone);
    CVPropertyVault* vault = VaultOf(codec);
    EXPECT_EQ(ChoiceIDs(vault, kPropBitrateEncoding), row.choices);
    vault->Release();
    codec->Release();
  }
}

TEST_F(SetupPropertiesTest, PixelAspectLabelsFollowTheFrameSizeOfTheStandard) {
  struct Row {
    uint32_t tvStandard;
    std::vector<std::u16string> labels;
  };
  const Row rows[] = {
      {0,
       {u"Square Pixels (1.000)", u"Standard 4:3 (0.909)", u"Widescreen 16:9 (1.212)",
        u"Widescreen 2.21:1 (1.473)"}},
      {1,
       {u"Square Pixels (1.000)", u"Standard 4:3 (1.094)", u"Widescreen 16:9 (1.459)",
        u"Widescreen 2.21:1 (1.768)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tvStandard == 0 ? "720 x 480" : "720 x 576");
    HostEnvironment host;
    CMPEGVideoCodec* codec = host.CreateSetUpCodec();
    ASSERT_NE(codec, nullptr);
    // The preset carries nothing but the TV standard, and the tree already exists with its NTSC
    // labels. The second row therefore shows that an import refreshes the labels from the new
    // frame height.
    ASSERT_EQ(Import(codec, {testsupport::MakeEnum(kPropTVStandard, {0, 1}, row.tvStandard)}), 0u);
    CVPropertyVault* vault = VaultOf(codec);
    auto* p = FindTyped<CVEnumProperty>(vault, kPropPixelAspectRatio, kIIDEnumProperty);
    ASSERT_NE(p, nullptr);
    std::vector<std::u16string> labels;
    for (const auto& c : p->GetChoices()) labels.push_back(c.label);
    EXPECT_EQ(labels, row.labels);
    p->Release();
    vault->Release();
    codec->Release();
  }
}

// Keeps the record pointer of the codec's callback context each time the frame
// height notifies.
struct RecordPointerProbe {
  // The codec whose context is read. It has to be set before the callback is registered, as the
  // callback uses it unchecked.
  CMPEGVideoCodecMPEG2* codec;
  // Pointers kept for comparison only. The record behind one may be gone by the time it is looked
  // at, so it must not be read through.
  std::vector<const MPEG2VideoSettings*> seen;
};

uint32_t ProbeRecordPointer(IVProperty*, IVProperty*, IVPropertyChangeSink*, void* context,
                            int32_t) {
  auto* probe = static_cast<RecordPointerProbe*>(context);
  probe->seen.push_back(probe->codec->CallbackContext().settings);
  return 0;
}

TEST_F(SetupPropertiesTest, PALPresetStartsFromPALDefaultsAndNotifiesOnAScratchRecord) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateSetUpCodec();
  ASSERT_NE(codec, nullptr);
  // The address of the codec's own record, taken before the import so that it can be compared with
  // what the callbacks see during it.
  const MPEG2VideoSettings* home = Object(codec)->CallbackContext().settings;
  ASSERT_NE(home, nullptr);
  RecordPointerProbe probe{Object(codec), {}};
  uint32_t cookie = 0;
  // The frame height is a good place to listen, because going from NTSC to PAL changes it from 480
  // to 576.
  host.registry->Register(kPropFrameHeight, &ProbeRecordPointer, &probe, &cookie);

  ASSERT_EQ(Import(codec, {testsupport::MakeEnum(kPropTVStandard, {0, 1}, 1)}), 0u);

  // The probe lives on this stack frame, so its registration ends before any later notification
  // could use it.
  host.registry->Unregister(cookie);
  EXPECT_EQ(Object(codec)->TVStandard(), 1u);
  EXPECT_EQ(testsupport::Copy(RecordOf(codec).verticalSize), 576);
  // The context must point to the codec's own record again once the import is over, or later edits
  // would go elsewhere.
  EXPECT_EQ(Object(codec)->CallbackContext().settings, home);
  // Without at least one notification the loop below would pass without checking anything.
  ASSERT_FALSE(probe.seen.empty()) << "the frame height was pushed without notification";
  for (const MPEG2VideoSettings* seen : probe.seen) EXPECT_NE(seen, home);
  codec->Release();
}

TEST_F(SetupPropertiesTest, PresetWithoutTVStandardImportsAsNTSC) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateSetUpCodec();
  ASSERT_NE(codec, nullptr);
  // A TV standard that is not a choice list is not read.
  ASSERT_EQ(Import(codec, {testsupport::MakeLong(kPropTVStandard, 1)}), 0u);
  // The ID and the value 1 would mean PAL in a choice list. As the property is a plain number, the
  // import falls back to NTSC and its 480 lines.
  EXPECT_EQ(Object(codec)->TVStandard(), 0u);
  EXPECT_EQ(testsupport::Copy(RecordOf(codec).verticalSize), 480);
  codec->Release();
}

TEST_F(SetupPropertiesTest, TwoPassVBRIsDemotedToOnePassInCorvaneHostsOnly) {
  // Each row gives the host, what the preset holds and what the record must show. Bitrate Encoding
  // uses the catalogue's IDs: 0 for CBR, 1 for one-pass VBR and 2 for two-pass VBR.
  struct Row {
    std::u16string clientName;
    uint32_t encodingPasses;  // 0: the preset has no Encoding Passes property
    uint32_t bitrateEncoding;
    uint32_t passCount;
    int32_t constantBitRate;
  };
  // Encoding 2 gives two passes in the first host and one in the second, and it stays VBR in both.
  // In the last row the same kind of host leaves a count of 2 alone, because the encoding is 0:
  // the demotion concerns VBR only.
  const Row rows[] = {
      {u"mpeg2-tests", 0, 2, 2, 0},
      {u"Corvane", 0, 2, 1, 0},
      {u"mpeg2-tests", 0, 1, 1, 0},
      // CBR keeps whatever pass count the preset gave.
      {u"Corvane", 2, 0, 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.clientName.begin(), row.clientName.end()) + ", encoding " +
                 std::to_string(row.bitrateEncoding));
    HostEnvironment host(row.clientName);
    CMPEGVideoCodec* codec = host.CreateSetUpCodec();
    ASSERT_NE(codec, nullptr);
    IVProperty* encoding =
        testsupport::MakeEnum(kPropBitrateEncoding, {0, 1, 2}, row.bitrateEncoding);
    // Either branch hands the encoding property to Import, which releases it, so it must not be
    // used afterwards. Encoding Passes goes in ahead of it, so the encoding is the later of the
    // two entries.
    const VResult result =
        row.encodingPasses == 0
            ? Import(codec, {encoding})
            : Import(codec, {testsupport::MakeEnum(kPropEncodingPasses, {1, 2}, row.encodingPasses),
                             encoding});
    EXPECT_EQ(result, 0u);
    uint32_t passCount = 0;
    const MPEG2VideoSettings record = RecordOf(codec, &passCount);
    EXPECT_EQ(passCount, row.passCount);
    EXPECT_EQ(testsupport::Copy(record.constantBitRate), row.constantBitRate);
    codec->Release();
  }
}

TEST_F(SetupPropertiesTest, Profile422PresetSelectsTheFourTwoTwoChromaFormat) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateSetUpCodec();
  ASSERT_NE(codec, nullptr);
  ASSERT_EQ(Import(codec, {testsupport::MakeEnum(kPropProfile, {1, 4, 5, 7}, 7)}), 0u);
  const MPEG2VideoSettings record = RecordOf(codec);
  EXPECT_EQ(testsupport::Copy(record.profile), mpeg2::kProfile422);
  // The preset says nothing about chroma, so this value has to follow from the profile alone.
  EXPECT_EQ(testsupport::Copy(record.chromaFormat), mpeg2::kChroma422);
  codec->Release();
}

TEST_F(SetupPropertiesTest, ImportIntoACodecNeverSetUpBuildsNothing) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateCodec();
  ASSERT_NE(codec, nullptr);
  // The import succeeds and reaches the record, as the 576 lines below show, but it does not
  // create the tree. Only a setup without a preset does that.
  EXPECT_EQ(Import(codec, {testsupport::MakeEnum(kPropTVStandard, {0, 1}, 1)}), 0u);
  CVPropertyVault* vault = VaultOf(codec);
  EXPECT_EQ(CountOf(vault), 0u);
  EXPECT_EQ(testsupport::Copy(RecordOf(codec).verticalSize), 576);
  vault->Release();
  codec->Release();
}

TEST_F(SetupPropertiesTest, RefusesAnObjectWithoutServicesOrEncoderEntries) {
  // breakTable changes a copy of the encoder's function table, and expected is the result that
  // setup must then return. Lambdas without captures convert to this plain function pointer.
  struct Row {
    const char* what;
    bool withServices;
    void (*breakTable)(MPEG2EncoderFuncs&);
    VResult expected;
  };
  const Row rows[] = {
      {"no services manager", false, [](MPEG2EncoderFuncs&) {}, kResultNotConstructed},
      {"no setDefaults", true, [](MPEG2EncoderFuncs& f) { f.setDefaults = nullptr; },
       kResultIncompleteEncoder},
      {"no setPerformance", true, [](MPEG2EncoderFuncs& f) { f.setPerformance = nullptr; },
       kResultIncompleteEncoder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostEnvironment host;
    // A copy, so that clearing an entry leaves the host's own table complete. It is declared
    // before the codec is created and outlives it.
    MPEG2EncoderFuncs funcs = *host.funcs;
    row.breakTable(funcs);
    uint32_t constructed = 1;
    // Created directly and not through the factory, so the test has an object to call whatever the
    // constructor reports in constructed.
    auto* codec = new CMPEGVideoCodecMPEG2(row.withServices ? host.services : nullptr,
                                           host.registry, &funcs, &constructed);
    EXPECT_EQ(codec->SetupProperties(nullptr), row.expected);
    EXPECT_EQ(codec->LockDepth(), 0);
    const MPEG2VideoSettings record = RecordOf(codec);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // Counts the zero bytes and expects as many as the record has, which shows that the refusal
    // came before any default was written.
    EXPECT_EQ(std::count(bytes, bytes + sizeof record, 0), static_cast<long>(sizeof record))
        << "the record was written";
    CVPropertyVault* vault = VaultOf(codec);
    // Both a null vault and an empty one are accepted, but GetProperties must still report
    // success, as VaultOf checks.
    if (vault != nullptr) {
      EXPECT_EQ(CountOf(vault), 0u);
      vault->Release();
    }
    codec->Release();
  }
}

// A string service that fails like an exhausted allocator after a number of texts.
class ExhaustingStrings : public IVStringService {
 public:
  ExhaustingStrings(IVStringService* real, int textsBeforeFailure)
      : mReal(real), mLeft(textsBeforeFailure) {}
  VUString GetString(const char* key) override {
    // Tests the count before lowering it: with 10 to start from, calls 1 to 10 succeed and call 11
    // throws, as does each one after it. The throw comes before the key is stored, so keys holds
    // only texts that were delivered.
    if (mLeft-- <= 0) throw std::bad_alloc();
    keys.emplace_back(key);
    return mReal->GetString(key);
  }
  // Counts references without ever deleting the object, because it lives as a member of the
  // services manager below.
  uint32_t AddRef() override { return ++mRefs; }
  uint32_t Release() override { return --mRefs; }
  uint32_t References() const { return mRefs; }

  std::vector<std::string> keys;  // in the order asked for

 private:
  // Borrowed; the services manager below acquires the real service and gives it back.
  IVStringService* mReal;
  int mLeft;
  uint32_t mRefs = 0;
};

// Hands out the exhausting string service and passes everything else to the real
// services manager.
class ServicesWithExhaustingStrings : public IVServicesManager {
 public:
  ServicesWithExhaustingStrings(IVServicesManager* real, int textsBeforeFailure)
      : mReal(real), mStrings(AcquireRealStrings(real), textsBeforeFailure) {}
  ~ServicesWithExhaustingStrings() {
    // Returns the real string service, so the real manager has to outlive this object. The tests
    // create it in an inner block, after the host, for that reason.
    void* service = mRealStrings;
    mReal->ReleaseService(kStringServiceName, 0, &service);
  }
  // Counts only, as the object lives on the test's stack. After the codec is released the count
  // must be back at 0.
  uint32_t AddRef() override { return ++mRefs; }
  uint32_t Release() override { return --mRefs; }
  VResult AcquireService(const char* name, uint32_t version, void** out) override {
    // Converted to a string so that the text is compared and not the address of the caller's
    // literal.
    if (std::string(name) != kStringServiceName) return mReal->AcquireService(name, version, out);
    // Every acquisition counts as one reference and every release below takes one away, so a
    // service that the codec fails to give back shows up in StringReferences.
    mStrings.AddRef();
    *out = static_cast<IVStringService*>(&mStrings);
    return 0;
  }
  VResult ReleaseService(const char* name, uint32_t version, void** inout) override {
    if (std::string(name) != kStringServiceName) return mReal->ReleaseService(name, version, inout);
    mStrings.Release();
    *inout = nullptr;
    return 0;
  }
  IVPropertyChangeRegistry* GetPropertyChangeRegistry() override {
    return mReal->GetPropertyChangeRegistry();
  }
  uint32_t References() const { return mRefs; }
  uint32_t StringReferences() const { return mStrings.References(); }
  const std::vector<std::string>& Keys() const { return mStrings.keys; }

 private:
  // Called while the members are still being initialized. It stores the pointer for the destructor
  // and also returns it for mStrings.
  IVStringService* AcquireRealStrings(IVServicesManager* real) {
    void* service = nullptr;
    real->AcquireService(kStringServiceName, 0, &service);
    mRealStrings = static_cast<IVStringService*>(service);
    return mRealStrings;
  }

  IVServicesManager* mReal;
  // Must stay declared before mStrings. Members are initialized in declaration order, and if this
  // one came later its null initializer would wipe out the pointer that AcquireRealStrings has
  // just stored.
  IVStringService* mRealStrings = nullptr;
  ExhaustingStrings mStrings;
  uint32_t mRefs = 0;
};

TEST_F(SetupPropertiesTest, ExceptionDuringTheTreeBuildKeepsWhatWasBuilt) {
  HostEnvironment host;
  {
    // Eight texts for the four groups and two for Quality: the sixth entry fails.
    ServicesWithExhaustingStrings services(host.services, 10);
    CMPEGVideoCodec* codec = nullptr;
    ASSERT_EQ(CreateMPEGVideoCodec(&codec, &services, host.registry, host.funcs), 0u);
    // The exception must not leave the codec; it is turned into a result code, and the lock is
    // given back on that path too.
    EXPECT_EQ(codec->SetupProperties(nullptr), kResultAllocationFailed);
    EXPECT_EQ(Object(codec)->LockDepth(), 0);
    CVPropertyVault* vault = VaultOf(codec);
    // The four groups and Quality. One cookie goes with them, because groups are not registered.
    EXPECT_EQ(CountOf(vault), 5u);
    EXPECT_EQ(Object(codec)->CallbackCookies().size(), 1u);
    EXPECT_EQ(ostrahost::RegistrationCount(host.registry, kPropQuality), 1u);
    vault->Release();
    codec->Release();
    // The partial tree is cleaned up like a complete one: no registration and no service reference
    // may outlive the codec.
    EXPECT_EQ(ostrahost::RegistrationCount(host.registry), 0u);
    EXPECT_EQ(services.References(), 0u);
    EXPECT_EQ(services.StringReferences(), 0u);
  }
}

TEST_F(SetupPropertiesTest, FetchesEachDescriptionBeforeItsNameAndChoicesAfterBoth) {
  HostEnvironment host;
  {
    // With room for 1048576 texts nothing fails here; the class serves only to record the keys in
    // the order in which they are asked for.
    ServicesWithExhaustingStrings services(host.services, 1 << 20);
    CMPEGVideoCodec* codec = nullptr;
    ASSERT_EQ(CreateMPEGVideoCodec(&codec, &services, host.registry, host.funcs), 0u);
    ASSERT_EQ(codec->SetupProperties(nullptr), 0u);
    const std::string prefix = "$$$/Ostra/Codec/Common/";
    // A key carries its default text after the equals sign, so these comparisons pin the English
    // wording along with the order. Each description comes directly before its name.
    const std::vector<std::string> firstTexts = {
        prefix + "Gr_Basic_Video_Desc=Basic Video Settings.",
        prefix + "Gr_Basic_Video_Name=Basic Video Settings",
        prefix + "Gr_Video_Bitrate_Desc=Bitrate Settings.",
        prefix + "Gr_Video_Bitrate_Name=Bitrate Settings",
    };
    const std::vector<std::string> tvStandardTexts = {
        prefix +
            "Video_Standard_Desc=The video format. USA and Japan use NTSC, Europe and Asia use "
            "PAL.",
        prefix + "Video_Standard_Name=TV Standard",
        prefix + "Video_Standard_NTSC=NTSC",
        prefix + "Video_Standard_PAL=PAL",
    };
    const std::vector<std::string>& keys = services.Keys();
    // Fatal, because the ranges below reach up to the fourteenth key.
    ASSERT_GE(keys.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4), firstTexts);
    // After the four groups (8 texts) and Quality (2).
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 10, keys.begin() + 14), tvStandardTexts);
    codec->Release();
  }
}

}  // namespace

namespace limits {

// The MPEG-2 limits the record must meet after any import, checked against the
// standard's own numbers rather than the plug-in's tables.
struct PairLimit {
  // The largest picture and the highest number of luma samples per second for one profile and
  // level, written with the IDs that the property choices use.
  int32_t profile, level, width, height, lumaRate;
};
// A pair without a row is not allowed, such as High profile (1) at Low level (10). Some rates can
// be checked by hand: 720 x 576 x 25 = 10368000 for Main at Main, and 352 x 288 x 30 = 3041280 for
// Main at Low.
constexpr PairLimit kPairs[] = {
    {1, 4, 1920, 1088, 62668800}, {1, 6, 1440, 1088, 47001600}, {1, 8, 720, 576, 11059200},
    {4, 4, 1920, 1088, 62668800}, {4, 6, 1440, 1088, 47001600}, {4, 8, 720, 576, 10368000},
    {4, 10, 352, 288, 3041280},   {5, 8, 720, 576, 10368000},   {7, 4, 1920, 1088, 62668800},
    {7, 8, 720, 608, 11059200},
};
// Indexed by the frame rate code minus one: code 3 is 25, code 4 is 29.97 and code 7 is 59.94.
constexpr double kFramesPerSecond[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50,
                                       60000.0 / 1001, 60};

void ExpectWithinLimits(const MPEG2VideoSettings& s) {
  using testsupport::Copy;
  const auto* pair = std::find_if(std::begin(kPairs), std::end(kPairs), [&](const PairLimit& p) {
    return p.profile == Copy(s.profile) && p.level == Copy(s.level);
  });
  // Fatal, since the lines below read through the iterator.
  ASSERT_NE(pair, std::end(kPairs)) << "profile " << Copy(s.profile) << " level " << Copy(s.level);
  EXPECT_LE(Copy(s.horizontalSize), pair->width);
  EXPECT_LE(Copy(s.verticalSize), pair->height);
  // This check and the next keep the index into kFramesPerSecond within its eight entries.
  ASSERT_GE(Copy(s.frameRateCode), 1);
  ASSERT_LE(Copy(s.frameRateCode), 8);
  // The height in rows of 16 lines, rounded up. Without a progressive sequence it is rounded up to
  // pairs of rows, because each field is divided on its own: 490 lines make 31 rows when
  // progressive and 32 when not.
  const double rows = Copy(s.progressiveSequence) != 0 ? (Copy(s.verticalSize) + 15) / 16
                                                       : (Copy(s.verticalSize) + 31) / 32 * 2;
  // A macroblock has 16 x 16 = 256 luma samples. For 720 x 576 this gives 45 x 36 x 256 = 414720
  // samples a picture.
  const double samples = (Copy(s.horizontalSize) + 15) / 16 * rows * 256.0;
  // 414720 x 25 lies exactly on the Main at Main limit of 10368000. The slack of 0.01 percent
  // absorbs the rounding of the fractional rates without letting the next higher rate through.
  EXPECT_LE(samples * kFramesPerSecond[Copy(s.frameRateCode) - 1], pair->lumaRate * 1.0001);
  EXPECT_EQ(Copy(s.chromaFormat), Copy(s.profile) == 7 ? 2 : 1);
  // An index of 0 stands for 8 bits, so the High profile may go up to 11 bits and the others up to
  // 10.
  EXPECT_LE(Copy(s.intraDCPrecision), Copy(s.profile) == 1 ? 3 : 2);
  if (Copy(s.profile) == 5) {
    EXPECT_EQ(Copy(s.mFrames), 1);
  }
  // Fatal, because the next line divides by this value.
  ASSERT_GE(Copy(s.mFrames), 1);
  EXPECT_EQ(Copy(s.nFrames) % Copy(s.mFrames), 0);
  // Field-based pictures need an interlaced rate without pulldown.
  if (Copy(s.pulldown) != 0 || Copy(s.frameRateCode) > 5) {
    EXPECT_EQ(Copy(s.progressiveFrame), 1);
  }
}

// Every choice list of the codec's own tree holds its selection.
void ExpectSelectionsAmongChoices(CVPropertyVault* vault) {
  uint32_t count = 0;
  vault->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    IVProperty* p = nullptr;
    vault->GetAt(i, &p);
    // An entry that cannot be fetched is skipped here; the order and number of entries are checked
    // elsewhere.
    if (p == nullptr) continue;
    uint32_t id = 0;
    p->GetID(&id);
    void* typed = nullptr;
    p->QueryInterface(kIIDEnumProperty, &typed);
    // The pointer stays null when the property is of another class, so the block is skipped. The
    // cast from void is valid only because the IID asked for belongs to this very class.
    if (auto* e = static_cast<CVEnumProperty*>(typed)) {
      uint64_t selected = 0;
      // A list without a current selection reports an error and is left out of the check.
      if (e->GetCurSelId64(&selected) == 0) {
        const auto& choices = e->GetChoices();
        EXPECT_TRUE(std::any_of(choices.begin(), choices.end(),
                                [selected](const auto& c) { return c.id == selected; }))
            << "property " << id << " selects " << selected;
      }
      e->Release();
    }
    // Cleared, or the pointer from the first query, already released, would be taken for an answer
    // to the second.
    typed = nullptr;
    p->QueryInterface(kIIDEnumLongProperty, &typed);
    if (auto* e = static_cast<CVEnumLongProperty*>(typed)) {
      uint32_t selected = 0;
      if (e->GetCurSelLongValue(&selected) == 0) {
        const auto& values = e->GetValues();
        EXPECT_NE(std::find(values.begin(), values.end(), selected), values.end())
            << "property " << id << " selects " << selected;
      }
      e->Release();
    }
    p->Release();
  }
}

}  // namespace limits

// The tick count of 59.94 frames per second, used both as a choice and as the selection in one of
// the presets below.
const uint64_t k5994 =
    static_cast<uint64_t>(lumomediatypes::kFrameRate_VideoNTSC_HD.GetTicksPerFrame());

// Each preset brings a combination no edit could reach; the import ends inside the
// limits and keeps every value the preset carries that is allowed.
TEST_F(SetupPropertiesTest, ImportAppliesTheLimitsAndKeepsWhatThePresetCarriesThatIsAllowed) {
  using testsupport::Copy;
  using testsupport::MakeEnum;
  using testsupport::MakeEnumLong;
  using testsupport::MakeLong;
  // The preset is a function, so its properties are created only when its row runs and are handed
  // over at once. A table of ready-made objects would leave some unreleased if the test stopped
  // early.
  struct Row {
    const char* name;
    std::vector<IVProperty*> (*preset)();
    void (*expect)(const MPEG2VideoSettings&);
  };
  const Row rows[] = {
      {"Simple profile without M: no B pictures",
       [] {
         // The preset does not mention M, whose starting value is 3. Simple profile allows no B
         // pictures, so M has to drop to 1.
         return std::vector<IVProperty*>{MakeEnum(kPropProfile, {1, 4, 5, 7}, 5)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.profile), 5);
         EXPECT_EQ(Copy(s.mFrames), 1);
       }},
      {"High profile at Low level moves to High level",
       [] {
         // Low level exists only with the Main profile in kPairs. The profile is kept and the
         // level gives way.
         return std::vector<IVProperty*>{MakeEnum(kPropProfile, {1, 4, 5, 7}, 1),
                                         MakeEnum(kPropLevel, {4, 6, 8, 10}, 10)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.profile), 1);
         EXPECT_EQ(Copy(s.level), 4);
       }},
      {"N off the multiples of M",
       [] {
         // M is kept and N is lowered to a multiple of it: 13 / 4 gives 3 whole groups, so N
         // becomes 3 x 4 = 12.
         return std::vector<IVProperty*>{MakeEnumLong(kPropMFrames, {1, 2, 3, 4}, 4),
                                         MakeEnumLong(kPropNFrames, {1, 13}, 13)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.mFrames), 4);
         EXPECT_EQ(Copy(s.nFrames), 12);
       }},
      {"an interlaced field order at 59.94 fps",
       [] {
         // The High level is part of the preset because 720 x 480 at 59.94 needs about 20.7
         // million samples a second, twice what Main level allows. The field order must then give
         // way, as there are no field-based pictures at this rate.
         return std::vector<IVProperty*>{MakeEnum(kPropLevel, {4, 6, 8, 10}, 4),
                                         MakeEnum(kPropFrameRate, {k5994}, k5994, kVDataTypeInt64),
                                         MakeEnum(kPropFieldOrder, {0, 1, 2}, 1)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.frameRateCode), 7);
         EXPECT_EQ(Copy(s.progressiveFrame), 1);
       }},
      {"4:2:2 chroma under Simple",
       [] {
         // The preset itself carries no chroma format. It asks for a precision index of 3, which
         // only the High profile may use, so the result is the 2 allowed under Simple.
         return std::vector<IVProperty*>{MakeEnum(kPropProfile, {1, 4, 5, 7}, 5),
                                         MakeEnum(kPropIntraDCPrecision, {0, 1, 2, 3}, 3)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.chromaFormat), 1);
         EXPECT_EQ(Copy(s.intraDCPrecision), 2);
       }},
      {"out-of-choice values take the defaults",
       [] {
         // The lists in these properties contain the odd values, so each preset entry is
         // consistent in itself and the codec has to compare it with its own choices.
         return std::vector<IVProperty*>{
             MakeEnum(kPropTVStandard, {0, 1, 2}, 2), MakeEnum(kPropProfile, {1, 4, 5, 7, 9}, 9),
             MakeEnum(kPropVideoFormat, {0, 9}, 9), MakeLong(kPropFrameHeight, 576)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.profile), 4);
         EXPECT_EQ(Copy(s.videoFormat), 2);
         // The preset's height is kept; the rate it did not carry gives way.
         EXPECT_EQ(Copy(s.verticalSize), 576);
         // At 29.97 the 576 lines would need about 12.43 million luma samples a second, more than
         // the 10368000 of Main at Main. At 25 they need exactly that many.
         EXPECT_EQ(Copy(s.frameRateCode), mpeg2::kFrameRate25);
       }},
      {"allowed values are kept as they are",
       [] {
         // 608 lines fit only the 4:2:2 profile at Main level: 45 x 38 x 256 x 25 = 10944000
         // samples a second, below its limit of 11059200. N is 14, a multiple of the M of 2, so it
         // must not be rounded to a multiple of three.
         return std::vector<IVProperty*>{
             MakeEnum(kPropTVStandard, {0, 1}, 1),     MakeEnum(kPropProfile, {1, 4, 5, 7}, 7),
             MakeEnum(kPropLevel, {4, 6, 8, 10}, 8),   MakeLong(kPropFrameHeight, 608),
             MakeEnumLong(kPropMFrames, {1, 2, 3}, 2), MakeEnumLong(kPropNFrames, {1, 14}, 14),
             MakeEnum(kPropNoiseControl, {0, 1}, 1)};
       },
       [](const MPEG2VideoSettings& s) {
         EXPECT_EQ(Copy(s.profile), 7);
         EXPECT_EQ(Copy(s.level), 8);
         EXPECT_EQ(Copy(s.verticalSize), 608);
         EXPECT_EQ(Copy(s.chromaFormat), 2);
         EXPECT_EQ(Copy(s.mFrames), 2);
         EXPECT_EQ(Copy(s.nFrames), 14);
         EXPECT_NE(Copy(s.controlFlags) & mpeg2::kControlFlagNoiseReduction, 0u);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new host and codec for each row, so no value from one import can carry over into the next.
    HostEnvironment host;
    CMPEGVideoCodec* codec = host.CreateSetUpCodec();
    ASSERT_NE(codec, nullptr);
    auto* preset = new CVPropertyVault(nullptr);
    for (IVProperty* p : row.preset()) {
      preset->Add(p);
      p->Release();
    }
    EXPECT_EQ(codec->SetupProperties(preset), 0u);
    preset->Release();
    const MPEG2VideoSettings record = RecordOf(codec);
    // The row checks the exact values it is about, and then the general limits are checked for the
    // whole record, so a correction that breaks another rule is noticed too.
    row.expect(record);
    limits::ExpectWithinLimits(record);
    CVPropertyVault* vault = VaultOf(codec);
    // The tree must agree with the corrected record: a choice list that was narrowed may not still
    // select an ID it no longer offers.
    limits::ExpectSelectionsAmongChoices(vault);
    vault->Release();
    codec->Release();
  }
}

// A host's own vault that keeps its entries where GetIDs cannot list them.
class VaultWithoutIDList final : public CVPropertyVault {
 public:
  VaultWithoutIDList() : CVPropertyVault(nullptr) {}
  // Fails for every request while the entries themselves stay in the vault, so the import has to
  // find them in some other way.
  VResult GetIDs(uint32_t, uint32_t, uint32_t*) override { return kVResultNotFound; }
};

// Known entries among many unknown ones are read in the preset's order, a repeated
// one twice, whether the vault lists its IDs or not.
TEST_F(SetupPropertiesTest, KnownEntriesAreReadWhereverThePresetHoldsThem) {
  // The rows differ only in how the preset is laid out, so all of them must lead to the same
  // record.
  struct Row {
    const char* what;
    bool listsIDs;
    uint32_t unknownBetween;  // unknown entries before each known one
  };
  const Row rows[] = {
      {"side by side", true, 0},
      {"across ID blocks", true, 300},
      {"from a vault that lists no IDs", false, 300},
  };
  // Builds a new codec, imports the preset laid out as the row says and returns the record by
  // value, as the codec is gone afterwards.
  const auto presetRecord = [](const Row& row) {
    HostEnvironment host;
    CMPEGVideoCodec* codec = host.CreateSetUpCodec();
    // Not an ASSERT, because those need a function that returns void. The empty record returned
    // below then fails the checks on the expected values.
    EXPECT_NE(codec, nullptr);
    if (codec == nullptr) return MPEG2VideoSettings{};
    CVPropertyVault* preset = row.listsIDs ? new CVPropertyVault(nullptr) : new VaultWithoutIDList;
    IVProperty* const known[] = {
        testsupport::MakeEnum(kPropTVStandard, {0, 1}, 1),
        testsupport::MakeEnum(kPropProfile, {1, 4, 5, 7}, 7),
        testsupport::MakeFloat(kPropBitrate, 7.5),
        testsupport::MakeEnum(kPropProfile, {1, 4, 5, 7}, 4),  // the later one wins
    };
    // Counts up across all known entries, so no unknown ID occurs twice. With 300 before each of
    // the four known entries the preset holds 1204 in total.
    uint32_t unknownID = 100000;
    for (IVProperty* p : known) {
      for (uint32_t i = 0; i < row.unknownBetween; ++i) {
        IVProperty* unknown = testsupport::MakeLong(unknownID++, 1);
        preset->Add(unknown);
        unknown->Release();
      }
      preset->Add(p);
      p->Release();
    }
    EXPECT_EQ(codec->SetupProperties(preset), 0u);
    preset->Release();
    const MPEG2VideoSettings record = RecordOf(codec);
    codec->Release();
    return record;
  };
  // The simplest layout is the reference. Its values are checked by themselves first, since
  // comparing records alone would pass if every layout were misread in the same way.
  const MPEG2VideoSettings expected = presetRecord(rows[0]);
  EXPECT_EQ(testsupport::Copy(expected.verticalSize), 576);
  // Main is the second of the two profile entries, which shows that the later one took effect.
  EXPECT_EQ(testsupport::Copy(expected.profile), mpeg2::kProfileMain);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const MPEG2VideoSettings record = presetRecord(row);
    // Compares every byte, so any field that depends on the layout of the preset is found, not
    // just the few checked above.
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
  }
}

// What the import's performance step writes must not override what the preset says.
TEST_F(SetupPropertiesTest, NoiseControlAndQualitySurviveASaveAndALoad) {
  for (const uint32_t noise : {0u, 1u}) {
    // Includes both ends of the range, 1.0 and 5.0, and values such as 2.744 that would change if
    // they were rounded to a coarser step.
    for (const double quality : {3.8, 2.744, 4.669, 1.0, 5.0}) {
      SCOPED_TRACE(testing::Message() << "noise " << noise << ", quality " << quality);
      HostEnvironment host;
      CMPEGVideoCodec* codec = host.CreateSetUpCodec();
      ASSERT_NE(codec, nullptr);
      ASSERT_EQ(Import(codec, {testsupport::MakeEnum(kPropNoiseControl, {0, 1}, noise),
                               testsupport::MakeFloat(kPropQuality, quality)}),
                0u);
      CVPropertyVault* vault = VaultOf(codec);
      auto* shown = FindTyped<CVEnumProperty>(vault, kPropNoiseControl, kIIDEnumProperty);
      ASSERT_NE(shown, nullptr);
      // Neither of the expected values, so a getter that wrote nothing cannot pass.
      uint32_t selected = 99;
      shown->GetCurSelId(&selected);
      shown->Release();
      EXPECT_EQ(selected, noise);
      auto* q = FindTyped<CVFloatProperty>(vault, kPropQuality, kIIDFloatProperty);
      ASSERT_NE(q, nullptr);
      double value = 0;
      q->GetCurValue(&value);
      q->Release();
      // Compared exactly: the number in the preset must come back unchanged and not as one
      // recomputed from the encoder's settings.
      EXPECT_EQ(value, quality);
      vault->Release();
      codec->Release();
    }
  }
}
