// The panel module's entry point, which the panel command resolves by name.
#include <type_traits>

#include "Panel.h"

extern "C" __attribute__((visibility("default"))) void MPEG2SettingsRunPanel(
    mpeg2settings::Session& session, const mpeg2settings::CommandArgs& args) {
  mpeg2settings::panel::RunPanel(session, args);
}

static_assert(
    std::is_same_v<decltype(&MPEG2SettingsRunPanel), mpeg2settings::panel::RunPanelEntry>);
