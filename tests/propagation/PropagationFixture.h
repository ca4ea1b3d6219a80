// A codec set up the way a host does it, edited the way a host's panel edits it:
// through the notifying setters of the properties in the codec's own vault, or as a
// preview on a clone handed to the registry with the scratch kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/CodecObject.h"
#include "host/Properties.h"
#include "ostrahost/Host.h"
#include "support/HostEnvironment.h"

namespace propagationtest {

using testsupport::Ref;

using testsupport::Copy;

// The value of a property, read through its typed interface.
uint32_t SelectionOf(Quorvel::IVProperty* property);
uint64_t Selection64Of(Quorvel::IVProperty* property);
uint32_t LongOf(Quorvel::IVProperty* property);
uint32_t EnumLongOf(Quorvel::IVProperty* property);
double FloatOf(Quorvel::IVProperty* property);
uint32_t FlagsOf(Quorvel::IVProperty* property);
// The label of the selected choice of an enumerated property.
std::u16string SelectedLabelOf(Quorvel::IVProperty* property);

// The frame-rate choice ID (ticks per frame) of an MPEG-2 frame_rate_code.
uint64_t FrameRateTicks(int32_t frameRateCode);

// What the host is shown for one edit evaluated on a clone.
class Preview {
 public:
  struct Entry {
    uint32_t id;
    uint32_t changeKind;
    Quorvel::IVProperty* modified;  // held by the sink
  };

  Preview(ostrahost::CollectingSink* sink, Quorvel::VResult result);
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  Quorvel::VResult result;
  std::vector<uint32_t> Ids() const;
  // The report for `id`; fails the test when there is none.
  const Entry* Find(uint32_t id) const;
  const std::vector<Entry>& Entries() const { return mEntries; }

 private:
  ostrahost::CollectingSink* mSink;
  std::vector<Entry> mEntries;
};

class PropagationTest : public testsupport::LeakCheckedTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  MPEG2VideoSettings Record() const { return testsupport::RecordOf(codec); }
  CMPEGVideoCodecMPEG2* Object() const { return static_cast<CMPEGVideoCodecMPEG2*>(codec); }
  void* Context() const { return const_cast<MPEG2CallbackContext*>(&Object()->CallbackContext()); }

  // The property of the codec's vault (one reference).
  Ref<Quorvel::IVProperty> Find(uint32_t id) const;

  // A user's edits, through the notifying setters; each must be accepted.
  void Choose(uint32_t id, uint32_t choice);
  void ChooseFrameRate(int32_t frameRateCode);
  void Enter(uint32_t id, uint32_t value);
  void EnterFloat(uint32_t id, double value);
  void EnterEnumLong(uint32_t id, uint32_t value);
  void Toggle(uint32_t id, uint8_t value);

  // The same edits as a preview: made on a clone, notified with the scratch kind.
  std::unique_ptr<Preview> PreviewChoice(uint32_t id, uint32_t choice);
  std::unique_ptr<Preview> PreviewFloat(uint32_t id, double value);

  // The change callback called directly, as the registry would call it.
  Quorvel::VResult Notify(Quorvel::IVProperty* oldProperty, Quorvel::IVProperty* newProperty,
                          int32_t kind = Quorvel::kVChangeApply);

  std::optional<mpeg2session::CodecSession> session;
  CMPEGVideoCodec* codec = nullptr;           // the session's
  Quorvel::CVPropertyVault* vault = nullptr;  // the session's

 private:
  template <typename Edit>
  std::unique_ptr<Preview> PreviewEdit(uint32_t id, Edit edit);
};

// Every property of the vault, cloned into a preset.
Ref<Quorvel::CVPropertyVault> PresetOf(Quorvel::CVPropertyVault* vault);

}  // namespace propagationtest
