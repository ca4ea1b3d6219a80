// What the change callback does once it knows that a property really changed: apply
// the new value to the working record and enforce the rules that follow from it.
#pragma once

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
  const std::span<const uint32_t>* declared = nullptr;
  // In: the record was inside the limits before the edit. Out: it is after it.
  bool insideLimits = false;

  MPEG2VideoSettings& Record() const { return *sync.settings; }
  // Rebuilds each property from the working record, in order. A failing refresh does
  // not keep the later ones from running.
  void Refresh(std::initializer_list<uint32_t> ids) const;
};

// Applies `property`'s new value and its consequences; the result of the case, or
// nothing when the module has no case for `id`.
std::optional<uint32_t> React(uint32_t id, Quorvel::IVProperty* property, Change& change);

}  // namespace mpeg2codec
