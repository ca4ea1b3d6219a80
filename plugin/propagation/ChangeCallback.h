// The change callback registered for every property the module creates, and the
// frame-rate property's window-string callback.
#pragma once

#include <cstdint>

#include "host/IVProperty.h"
#include "host/Services.h"
#include "settings/Contexts.h"

namespace mpeg2codec {

// `context` is the codec object's MPEG2CallbackContext. Kind 1 is ignored, kind 2
// evaluates on a scratch copy of the record and reports what would change to the
// sink, any other kind applies the change to the record.
uint32_t OnPropertyChanged(Quorvel::IVProperty* oldProperty, Quorvel::IVProperty* newProperty,
                           Quorvel::IVPropertyChangeSink* sink, void* context, int32_t kind);

// Ties a codec object's callback context to what its edits remember, until
// UntieEditState: edits through that very context then skip work the state shows to
// be done. Both records must outlive the tie. Any thread; the change callback may run
// for other codecs meanwhile.
void TieEditState(const MPEG2CallbackContext* context, MPEG2EditState* state);
void UntieEditState(const MPEG2CallbackContext* context);

// `context` is the frame-rate property itself. Always 0.
uint32_t OnWindowStringChanged(const char16_t* text, void* context);

}  // namespace mpeg2codec
