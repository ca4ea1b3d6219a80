// The panel's checks and routes, apart from the command that serves them, so that a
// fuzz target drives the same request handling as the panel.
#pragma once

#include <string>

#include "ChangeFeed.h"
#include "PanelExport.h"
#include "PanelModel.h"
#include "PanelPresets.h"
#include "PanelServer.h"

namespace mpeg2settings::panel {

// Installs every check and route on `server`, which answers as 127.0.0.1:`port` or
// localhost:`port` to requests carrying `token`. The objects must outlive the
// server; `feed` is closed before the server stops, to end the event streams.
void InstallPanelApi(PanelServer& server, int port, const std::string& token, Model& model,
                     Export& exporter, const PresetFolder& presets, ChangeFeed& feed);

}  // namespace mpeg2settings::panel
