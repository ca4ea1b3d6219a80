// Random panel edits: sequences of values a user could pick, each checked against
// the plug-in's guarantees, on a fresh codec object per sequence.
#include "EditCheck.h"
#include "Validate.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {
constexpr uint64_t kEditsPerSequence = 20;
constexpr uint64_t kEditsStream = 4;
}  // namespace

void RunEdits(const Config& config, CategoryReport& report) {
  const Module module(config.modulePath);
  if (!module.Loaded()) {
    report.Fail(module.Error());
    return;
  }
  const uint64_t sequences = (config.edits + kEditsPerSequence - 1) / kEditsPerSequence;
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  uint64_t edits = 0;
  for (uint64_t seq = 0; seq < sequences; ++seq) {
    if (config.step) config.step(seq, sequences);
    Rng rng(StreamSeed(config.seed, kEditsStream, seq));
    Rig rig(module.Create());
    if (!report.Expect(rig.Ok(), "setup failed with " + std::to_string(rig.Result()))) return;
    std::vector<PanelEdit> steps;
    const std::string where = "sequence " + std::to_string(seq);
    const auto describe = [&] { return SequenceText(config.seed, where, steps); };
    const uint64_t count = std::min(kEditsPerSequence, config.edits - edits);
    std::vector<PropertySnapshot> props = rig.Panel();
    for (uint64_t i = 0; i < count; ++i) {
      PanelEdit edit;
      if (!PickPanelEdit(props, rng, &edit)) {
        report.Fail("no property can be edited; " + describe());
        break;
      }
      steps.push_back(edit);
      CheckedEdit(rig, edit, props, report, describe);
      ++edits;
    }
  }
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "host objects left alive after the edit sequences: " + LiveObjectsText());
  report.summary =
      std::to_string(edits) + " panel edits in " + std::to_string(sequences) + " sequences";
}

}  // namespace mpeg2settings::validate
