// The frame-rate property's window-string callback: the host's editor hands the text
// it shows for the selected rate back to the property, which shows it until the list
// is next built.
#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "propagation/ChangeCallback.h"
#include "sync/SyncFrame.h"

namespace mpeg2codec {

uint32_t OnWindowStringChanged(const char16_t* text, void* context) {
  if (text == nullptr || context == nullptr) return 0;
  auto* property = static_cast<Quorvel::IVProperty*>(context);
  uint32_t id = 0;
  property->GetID(&id);
  if (id != kPropFrameRate) return 0;
  editorTextsHanded.fetch_add(1, std::memory_order_relaxed);
  void* typed = nullptr;
  property->QueryInterface(Quorvel::kIIDEnumProperty, &typed);
  if (typed == nullptr) return 0;
  auto* frameRate = static_cast<Quorvel::CVEnumProperty*>(typed);
  frameRate->ChangeCurSelString(Quorvel::VUString(text));
  frameRate->Release();
  return 0;
}

}  // namespace mpeg2codec
