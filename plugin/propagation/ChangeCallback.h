// The change callback registered for every property the module creates, and the
// frame-rate property's window-string callback.
#pragma once

#include <cstdint>

#include "host/IVProperty.h"
#include "host/Services.h"

namespace mpeg2codec {

// `context` is the codec object's MPEG2CallbackContext. Kind 1 is ignored, kind 2
// evaluates on a scratch copy of the record and reports what would change to the
// sink, any other kind applies the change to the record.
uint32_t OnPropertyChanged(Quorvel::IVProperty* oldProperty, Quorvel::IVProperty* newProperty,
                           Quorvel::IVPropertyChangeSink* sink, void* context, int32_t kind);

// `context` is the frame-rate property itself. Always 0.
uint32_t OnWindowStringChanged(const char16_t* text, void* context);

}  // namespace mpeg2codec
