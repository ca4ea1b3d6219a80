// What the change callback does once it knows that a property really changed: apply
// the new value to the working record and enforce the rules that follow from it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "host/EncoderFuncs.h"
#include "host/IVProperty.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "settings/Contexts.h"

namespace mpeg2codec {

// The properties one row of settings/Refreshes.h names, as a set: a refresh is checked
// against its row with one test rather than a walk through the row.
class RefreshSet {
 public:
  constexpr RefreshSet() = default;
  // An identifier beyond the set fails the build where the set is constant.
  constexpr explicit RefreshSet(std::span<const uint32_t> ids) {
    for (uint32_t id : ids) mWords.at(id / 64) |= uint64_t{1} << (id % 64);
  }
  constexpr bool Has(uint32_t id) const {
    return id < kIDs && (mWords[id / 64] & (uint64_t{1} << (id % 64))) != 0;
  }

 private:
  static constexpr uint32_t kIDs = 512;
  std::array<uint64_t, kIDs / 64> mWords{};
};

// Everything a reaction works on for one change. `sync.settings` is the codec's record
// or, for an evaluation of the scratch kind, a copy of it; `list` is null unless the
// change is being evaluated for the host.
struct Change {
  MPEG2SyncContext sync;
  Quorvel::CVPropertyVault* vault;
  Quorvel::CVModifiedPropIterator* list;
  MPEG2SetDefaultsFunc setDefaults;
  MPEG2SetPerformanceFunc setPerformance;
  // While the edited property's rules run: what its row of settings/Refreshes.h says
  // they refresh. A refresh outside it does not happen, so the row is the truth.
  const RefreshSet* declared = nullptr;
  // In: the record was inside the limits before the edit. Out: it is after it.
  bool insideLimits = false;
  // The frame size before the edit, which the pixel aspect labels were built from.
  int32_t widthBefore = 0;
  int32_t heightBefore = 0;

  MPEG2VideoSettings& Record() const { return *sync.settings; }
  // Rebuilds each property from the working record, in order. A failing refresh does
  // not keep the later ones from running.
  void Refresh(std::initializer_list<uint32_t> ids) const;
};

// Applies `property`'s new value and its consequences; the result of the case, or
// nothing when the module has no case for `id`.
std::optional<uint32_t> React(uint32_t id, Quorvel::IVProperty* property, Change& change);

}  // namespace mpeg2codec
