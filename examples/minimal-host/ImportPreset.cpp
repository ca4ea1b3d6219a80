#include "MinimalHost.h"

namespace minimalhost {

// A preset is a vault the host builds, here from one saved value: the TV standard.
// The plug-in starts again from that standard's defaults and keeps nothing of it.
VResult ImportPreset(Session& session, uint32_t tvStandard) {
  auto* preset = new Quorvel::CVPropertyVault(session.services);  // one reference
  // Without a services manager the property never notifies; a choice list accepts
  // only a choice it offers, so the saved one is offered.
  auto* saved = new Quorvel::CVEnumProperty(u"TV Standard", u"", mpeg2codec::kGroupBasicVideo,
                                            mpeg2codec::kPropTVStandard, nullptr, nullptr,
                                            Quorvel::kVDataTypeInt32);
  saved->AddEnumString(u"saved", tvStandard);
  VResult r = saved->SetDirectCurSelById(tvStandard);
  if (r == 0) r = preset->Add(saved);  // the vault takes its own reference
  saved->Release();
  if (r == 0) r = session.codec->SetupProperties(preset);
  preset->Release();
  return r;
}

}  // namespace minimalhost
