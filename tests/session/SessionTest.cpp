// The host session helper every host program here builds its codecs with: a session
// gives back everything it made, keeps each codec on a host side of its own, and
// says in one line why a module cannot be used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "mpeg2session/Session.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"
#include "ostrahost/Utf.h"
#include "support/HostEnvironment.h"

namespace {

using namespace Quorvel;
using mpeg2session::CodecSession;
using mpeg2session::PluginModule;
using mpeg2session::SessionOptions;
using ostrahost::Query;
using ostrahost::Ref;
using testsupport::LinkedPlugin;

using SessionTest = testsupport::LeakCheckedTest;

// Reads the count by taking a reference and giving it straight back: Release returns what remains,
// so the object ends as it began. The caller must already hold a reference, or this Release would
// be the last one and destroy the object.
uint32_t RefCountOf(IVProperty* object) {
  object->AddRef();
  return object->Release();
}

// Compares the whole record as raw bytes, so two doubles match only when their bit patterns do,
// and a field added to the record is covered without a change here.
bool SameRecord(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The failed expectation does not stop the function, so the record is zeroed first and a caller
// then compares defined bytes instead of stack contents.
MPEG2VideoSettings RecordOf(const CodecSession& session) {
  MPEG2VideoSettings record{};
  EXPECT_EQ(session.Settings(&record), 0u);
  return record;
}

// The assertion leaves only this helper when the property is missing; the calling test carries on.
// On a session that notifies, selecting choice 1 moves the record's vertical size from 480 to 576,
// which the callers use as their visible edit.
void ChoosePAL(const CodecSession& session) {
  const auto tv = Query<CVEnumProperty>(session.Find(mpeg2codec::kPropTVStandard).get());
  ASSERT_TRUE(tv);
  EXPECT_EQ(tv->SetCurSelById(1), 0u);
}

TEST_F(SessionTest, ASetUpSessionGivesBackEverythingItMade) {
  {
    // The inner scope ends the session before the last check, which can then see what its
    // destructor left behind.
    const CodecSession session(LinkedPlugin());
    ASSERT_TRUE(session.Ok()) << session.ErrorText();
    EXPECT_EQ(session.ErrorText(), "");
    // Shows that the counter does see this session's objects; without it, the "none" at the end
    // could come from a counter that never moves.
    EXPECT_GT(ostrahost::LiveObjectCount(), 0);
    EXPECT_EQ(ostrahost::RegistrationCount(session.Registry()), 37u);
    uint32_t passes = 0;
    uint8_t flag = 0;
    MPEG2VideoSettings record{};
    // Both outputs start at 0 and are expected to be 1, so the call must have written them.
    EXPECT_EQ(session.Settings(&record, &passes, &flag), 0u);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(testsupport::Copy(record.verticalSize), 480);
  }
  EXPECT_EQ(mpeg2session::LiveObjectsText(), "none");
}

TEST_F(SessionTest, ReleasingTheCodecUnregistersItBeforeTheHostSideGoes) {
  CodecSession session(LinkedPlugin());
  ASSERT_TRUE(session.Ok());
  // Releases the codec while the session still holds the registry and services manager. They can
  // then be asked whether the codec itself removed its registrations and returned the string
  // service, before their own destruction hides the answer.
  EXPECT_EQ(session.ReleaseCodec(), 0u);
  EXPECT_EQ(session.Codec(), nullptr);
  EXPECT_EQ(session.Vault(), nullptr);
  EXPECT_EQ(ostrahost::RegistrationCount(session.Registry()), 0u);
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(session.Services(), kStringServiceName), 0);
}

TEST_F(SessionTest, EachSessionsCodecHearsOnlyItsOwnEdits) {
  const CodecSession edited(LinkedPlugin());
  const CodecSession neighbour(LinkedPlugin());
  ASSERT_TRUE(edited.Ok() && neighbour.Ok());
  EXPECT_NE(edited.Registry(), neighbour.Registry());
  EXPECT_NE(edited.Services(), neighbour.Services());
  // Taken before the edit, since the neighbour's record afterwards has to match it byte for byte.
  const MPEG2VideoSettings before = RecordOf(neighbour);
  ChoosePAL(edited);
  // Proves that the edit reached its own codec; an edit that did nothing would also leave the
  // neighbour unchanged.
  EXPECT_EQ(testsupport::Copy(RecordOf(edited).verticalSize), 576);
  EXPECT_TRUE(SameRecord(RecordOf(neighbour), before));
}

TEST_F(SessionTest, ASilentHostSideKeepsEditsFromTheRecord) {
  SessionOptions silent;
  // Has to be set before the session is built, because the options go in through the constructor.
  // The selection itself still succeeds, as ChoosePAL checks, but without notification the codec
  // does not carry it into the record.
  silent.notifying = false;
  const CodecSession session(LinkedPlugin(), silent);
  ASSERT_TRUE(session.Ok());
  const MPEG2VideoSettings before = RecordOf(session);
  ChoosePAL(session);
  EXPECT_TRUE(SameRecord(RecordOf(session), before));
}

TEST_F(SessionTest, SetsUpFromAPresetVault) {
  const CodecSession pal(LinkedPlugin());
  ASSERT_TRUE(pal.Ok());
  ChoosePAL(pal);
  SessionOptions fromPreset;
  // The preset is the other session's own vault. That session is declared first, so it is
  // destroyed last and the vault is there for as long as the importing session lives.
  fromPreset.preset = pal.Vault();
  const CodecSession imported(LinkedPlugin(), fromPreset);
  ASSERT_TRUE(imported.Ok()) << imported.ErrorText();
  EXPECT_TRUE(SameRecord(RecordOf(imported), RecordOf(pal)));
}

// Refuses without touching the codec output, so the session has to go by the result alone.
VResult RefusingFactory(CMPEGVideoCodec**, IVServicesManager*, IVPropertyChangeRegistry*,
                        const MPEG2EncoderFuncs*) {
  return mpeg2codec::kResultIncompleteEncoder;
}

TEST_F(SessionTest, AFailingStepIsNamedWithItsResult) {
  // A module can be built from a function and a display name, with no library to load. The name
  // opens the error text, followed by the step and the result as eight hexadecimal digits.
  const PluginModule refusing(&RefusingFactory, "refusing.so");
  const CodecSession session(refusing);
  EXPECT_FALSE(session.Ok());
  EXPECT_EQ(session.Result(), mpeg2codec::kResultIncompleteEncoder);
  EXPECT_EQ(session.FailedStep(), "CreateMPEGVideoCodec");
  EXPECT_EQ(session.ErrorText(), "refusing.so: CreateMPEGVideoCodec failed with result 0xc00b0002");
}

#if !defined(_WIN32)
TEST_F(SessionTest, LoadsThePluginByPathAsAHostDoes) {
  // Declared before the session so that it is destroyed after it: the codec runs code that lives
  // in the loaded library.
  const PluginModule module(MPEG2_SESSION_PLUGIN_FILE);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const CodecSession session(module);
  EXPECT_TRUE(session.Ok()) << session.ErrorText();
}

TEST_F(SessionTest, AModuleThatCannotBeUsedIsOneClearError) {
  struct Case {
    const char* name;
    std::string path;
    std::string expectedStart;
  };
  const std::string missing = "/nonexistent/libmpeg2videocodec.so";
  const Case cases[] = {
      {"no such file", missing, missing + ": cannot load the plug-in: "},
      {"a library without the factory", MPEG2_SESSION_LIBRARY_WITHOUT_FACTORY,
       std::string(MPEG2_SESSION_LIBRARY_WITHOUT_FACTORY) +
           ": not a plug-in: no CreateMPEGVideoCodec ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PluginModule module(c.path);
    EXPECT_FALSE(module.Loaded());
    EXPECT_EQ(module.Create(), nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the prefix is left out of the comparison.
    EXPECT_EQ(module.Error().rfind(c.expectedStart, 0), 0u) << module.Error();
    // A session can be built on a module that failed to load. It makes no codec and passes on the
    // module's error unchanged.
    const CodecSession session(module);
    EXPECT_FALSE(session.Ok());
    EXPECT_EQ(session.Codec(), nullptr);
    EXPECT_EQ(session.ErrorText(), module.Error());
  }
}
#endif

// ---- The platform's reference holder and converters -------------------------------

TEST_F(SessionTest, AQueryForAnotherClassIsEmptyAndHoldsNothing) {
  // The holder takes over the reference that MakeBool returns, which is why the count is 1 at the
  // end and 2 while the typed holder lives.
  const Ref<IVProperty> bool_(testsupport::MakeBool(9999, 1));
  EXPECT_FALSE(Query<CVLongProperty>(bool_.get()));
  EXPECT_FALSE(Query<CVLongProperty>(static_cast<IVProperty*>(nullptr)));
  {
    const auto typed = Query<CVBoolProperty>(bool_.get());
    ASSERT_TRUE(typed);
    EXPECT_EQ(RefCountOf(bool_.get()), 2u);
  }
  EXPECT_EQ(RefCountOf(bool_.get()), 1u);
}

TEST_F(SessionTest, ConvertersReplaceWhatIsNotValidAndStrictDecodingRefusesIt) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string lenient;
    bool valid;
  };
  // Lenient decoding puts one U+FFFD in place of each bad byte, not one per sequence: the three
  // bytes of the encoded surrogate give three, and the two left of the truncated sequence give
  // two.
  const Case cases[] = {
      {"ASCII", "PAL", u"PAL", true},
      {"two, three and four bytes", "\xc3\x9c \xe2\x82\xac \xf0\x9f\x8e\xac",
       u"\u00dc \u20ac \U0001F3AC", true},
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz", false},
      {"an overlong form", "\xc0\xaf", u"\uFFFD\uFFFD", false},
      {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"a truncated sequence", "x\xe2\x82", u"x\uFFFD\uFFFD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ostrahost::Utf16FromUtf8(c.utf8), c.lenient);
    std::u16string strict;
    EXPECT_EQ(ostrahost::DecodeUtf8(c.utf8, &strict), c.valid);
    // The strict output and the way back are compared for valid text only, since a replaced byte
    // cannot be recovered from U+FFFD.
    if (c.valid) {
      EXPECT_EQ(strict, c.lenient);
      EXPECT_EQ(ostrahost::Utf8FromUtf16(c.lenient), c.utf8);
    }
  }
  // The other direction replaces too: a high surrogate with no partner becomes the three bytes EF
  // BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(ostrahost::Utf8FromUtf16(u"a\xd800z"), "a\xef\xbf\xbdz");
}

}  // namespace
