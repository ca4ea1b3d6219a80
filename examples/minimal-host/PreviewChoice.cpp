#include <cstdio>

#include "MinimalHost.h"

namespace minimalhost {

// What choosing `choice` would change, without changing it: the edit is made on a
// clone and handed to the registry in the scratch kind.
VResult PreviewChoice(const Session& session, uint32_t id, uint32_t choice) {
  Quorvel::IVProperty* original = nullptr;
  if (VResult r = session.vault->FindByID(id, &original); r != 0) return r;
  Quorvel::IVProperty* copy = original;  // Clone replaces the pointer it is given
  VResult r = original->Clone(&copy);
  void* list = nullptr;
  if (r == 0) r = copy->QueryInterface(Quorvel::kIIDEnumProperty, &list);
  if (r == 0) {
    // A direct setter: a notifying one would report the copy's change as applied.
    auto* enumCopy = static_cast<Quorvel::CVEnumProperty*>(list);
    r = enumCopy->SetDirectCurSelById(choice);
    enumCopy->Release();
  }
  if (r == 0) {
    ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
    r = session.registry->NotifyPropertyChanged(original, copy, sink, Quorvel::kVChangeScratch);
    std::printf("Choosing %u for %s would change %zu properties:\n", choice,
                Label(original).c_str(), sink->ReportCount());
    for (size_t i = 0; i < sink->ReportCount(); ++i) {
      const auto& report = sink->ReportAt(i);  // borrowed from the sink
      const uint32_t kind = report.changeKind;
      std::printf("  %s: %s\n", Label(report.modified).c_str(),
                  kind == Quorvel::kVModifiedEnabled    ? "now applies"
                  : kind == Quorvel::kVModifiedDisabled ? "stops applying"
                                                        : "refreshed");
    }
    sink->Release();
  }
  if (copy != original) copy->Release();
  original->Release();
  return r;
}

}  // namespace minimalhost
