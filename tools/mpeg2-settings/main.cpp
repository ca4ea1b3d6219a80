// mpeg2-settings: the program. It composes the front ends on the tool's core: the
// command line runs every command, and validate and the panel add the rows of theirs
// to its table here, so that neither the command line nor they include one another.
#include <span>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ProgramModule.h"
#include "Progress.h"
#include "ToolError.h"
#include "validate/Validate.h"
#if defined(MPEG2_SETTINGS_WITH_PANEL)
#include "panel/Panel.h"
#endif

namespace mpeg2settings {

namespace {

// validate's progress shown on the command line's progress line.
class ValidateProgress : public validate::Progress {
 public:
  explicit ValidateProgress(bool allowed) : mLine("validate", allowed) {}
  bool Shown() const override { return mLine.Shown(); }
  void Update(long long done, long long total, std::string_view label) override {
    mLine.Update(done, total, label);
  }
  void Clear() override { mLine.Clear(); }

 private:
  ProgressLine mLine;
};

int RunValidate(const Context& c, const CommandArgs& args) {
  ValidateProgress progress(!c.quiet);
  return validate::RunValidate(c.host, args, c.json, progress, c.out);
}

constexpr CommandRow kValidateCommand[] = {
    {.name = "validate",
     .options = validate::kValidateOptions,
     .summary = "load and hammer the plug-in, check its guarantees, print one line per category",
     .details = "A conformance and robustness run: loading and exports, reference counting and "
                "lifecycle, schema, random edits, hostile input, persistence and concurrency. "
                "Exits 1 when anything fails; a failure prints the seed and the edit sequence "
                "that reproduces it. On a terminal a progress line shows on standard error "
                "unless --quiet.",
     .runAlone = RunValidate},
};

#if defined(MPEG2_SETTINGS_WITH_PANEL)
// The panel is a module of its own, opened by this command only.
void RunPanel(Session& s, const CommandArgs& args) {
  std::string error;
  void* entry = OpenProgramModule(MPEG2_SETTINGS_PANEL_MODULE, panel::kRunPanelName, &error);
  if (entry == nullptr) throw BadFile("panel: cannot load the panel module: " + error);
  reinterpret_cast<panel::RunPanelEntry>(entry)(s, args);
}

constexpr CommandRow kPanelCommand[] = {
    {.name = "panel",
     .operands = "",
     .minOperands = 0,
     .maxOperands = 0,
     .options = panel::kPanelOptions,
     .summary = "serve the settings panel to a browser on this machine until interrupted",
     .details = "Listens on 127.0.0.1 only (port N; 0, the default, picks a free one), prints "
                "panel: http://127.0.0.1:PORT/#token=TOKEN and serves until SIGINT or SIGTERM. "
                "--open hands the address to the desktop's browser. The page picks a named "
                "target (see targets) and imports it as --target does, undoably. Its export "
                "encodes the test picture, or the FILE given with --input (the page sees only "
                "its base name), in the background with a progress bar, verifies the stream "
                "and offers it for download. Every request but the page itself needs the "
                "token, sent in the X-Panel-Token header; requests naming another Host or "
                "coming from another origin are refused, and so are bodies over 1 MB.",
     .run = RunPanel},
};
#endif

}  // namespace

std::span<const CommandRow> CommandTable() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    const auto add = [&rows](std::span<const CommandRow> part) {
      rows.insert(rows.end(), part.begin(), part.end());
    };
    add(EditingCommands());
    add(kValidateCommand);
    add(ExportCommands());
#if defined(MPEG2_SETTINGS_WITH_PANEL)
    add(kPanelCommand);
#endif
    add(DocumentCommands());
    return rows;
  }();
  return table;
}

}  // namespace mpeg2settings

int main(int argc, char** argv) { return mpeg2settings::RunCommandLine(argc, argv); }
