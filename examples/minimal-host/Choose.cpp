#include "MinimalHost.h"

namespace minimalhost {

// A user picks a choice in a list. The notifying setter runs the plug-in's change
// callback before it returns: the record and every dependent property follow.
VResult Choose(Quorvel::CVPropertyVault* vault, uint32_t id, uint32_t choice) {
  Quorvel::IVProperty* property = nullptr;
  if (VResult r = vault->FindByID(id, &property); r != 0) return r;
  void* list = nullptr;
  const VResult r = property->QueryInterface(Quorvel::kIIDEnumProperty, &list);
  property->Release();
  if (r != 0) return r;  // not a choice list
  auto* enumProperty = static_cast<Quorvel::CVEnumProperty*>(list);
  const VResult chosen = enumProperty->SetCurSelById(choice);  // kVResultNotAChoice if not offered
  enumProperty->Release();
  return chosen;
}

}  // namespace minimalhost
