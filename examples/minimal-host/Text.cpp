#include "MinimalHost.h"

namespace minimalhost {

// Names are in the Basic Multilingual Plane: one to three bytes each.
std::string ToUTF8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

std::string Label(Quorvel::IVProperty* property) {
  void* advanced = nullptr;
  if (property->QueryInterface(Quorvel::kIIDPropertyAdvanced, &advanced) != 0) return "?";
  auto* p = static_cast<Quorvel::CVPropertyAdvanced*>(advanced);
  std::string label = ToUTF8(p->GetName()) + " [" + std::to_string(p->GetPropertyID()) + "]";
  p->Release();
  return label;
}

}  // namespace minimalhost
