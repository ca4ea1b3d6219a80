#include <cstdio>
#include <vector>

#include "MinimalHost.h"

namespace minimalhost {

// The tree as a panel shows it: each group (parent 0), then its members in vault
// order, greyed when the installed rule says they do not apply now.
VResult ShowProperties(Quorvel::CVPropertyVault* vault) {
  uint32_t count = 0;
  if (VResult r = vault->GetCount(&count); r != 0) return r;
  std::vector<Quorvel::CVPropertyAdvanced*> all;  // one reference each
  VResult r = 0;
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    Quorvel::IVProperty* property = nullptr;
    r = vault->GetAt(i, &property);  // one reference
    void* advanced = nullptr;        // every property answers the advanced interface
    if (r == 0) r = property->QueryInterface(Quorvel::kIIDPropertyAdvanced, &advanced);
    if (property != nullptr) property->Release();
    if (r == 0) all.push_back(static_cast<Quorvel::CVPropertyAdvanced*>(advanced));
  }
  if (r == 0) std::printf("Property tree (greyed: does not apply now)\n");
  for (const Quorvel::CVPropertyAdvanced* group : all) {
    if (r != 0 || group->GetParentID() != 0) continue;
    std::printf("%s [%u]\n", ToUTF8(group->GetName()).c_str(), group->GetPropertyID());
    for (const Quorvel::CVPropertyAdvanced* p : all) {
      if (p->GetParentID() != group->GetPropertyID()) continue;
      const bool greyed = !mpeg2codec::AppliesNow(p->GetFlagWord());
      std::printf("  %s [%u]%s\n", ToUTF8(p->GetName()).c_str(), p->GetPropertyID(),
                  greyed ? "  (greyed)" : "");
    }
  }
  if (r == 0) std::printf("\n");
  for (Quorvel::CVPropertyAdvanced* p : all) p->Release();
  return r;
}

}  // namespace minimalhost
