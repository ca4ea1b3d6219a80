// Concurrency: reference counting on one codec object from many threads, and many
// threads each driving its own codec object, with its own registry and services
// manager, compared with the same scripts run one after another.
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

#include "Preset.h"
#include "Rig.h"
#include "Validate.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {

constexpr uint64_t kConcurrencyStream = 7;
constexpr int kPairsPerThread = 10000;
constexpr int kEditsPerThread = 200;
constexpr int kImportEvery = 50;

void SharedCounting(const Module& module, uint64_t threads, CategoryReport& report) {
  Rig rig(module.Create());
  if (!report.Expect(rig.Ok(), "setup failed")) return;
  CMPEGVideoCodec* codec = rig.Codec();
  const uint32_t start = RefCountOf(codec);
  std::atomic<uint64_t> wrong{0};
  std::vector<std::thread> workers;
  for (uint64_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kPairsPerThread; ++i) {
        // Each thread holds its own reference between the two calls.
        if (codec->AddRef() < start + 1) ++wrong;
        if (codec->Release() < start) ++wrong;
      }
    });
  }
  for (auto& w : workers) w.join();
  report.Expect(wrong == 0, std::to_string(wrong.load()) +
                                " AddRef/Release calls returned a count below the references held");
  report.Expect(RefCountOf(codec) == start,
                "the count after " + std::to_string(threads) + " x " +
                    std::to_string(kPairsPerThread) + " AddRef/Release pairs is " +
                    std::to_string(RefCountOf(codec)) + ", not " + std::to_string(start));
}

// What a script leaves behind: the record and the saved preset.
struct Outcome {
  std::string record;
  std::string preset;
  std::string error;
};

// Setup, panel edits and preset imports on one codec object with its own registry
// and services manager.
Outcome Script(const Module& module, uint64_t seed) {
  Outcome out;
  try {
    Rig rig(module.Create());
    if (!rig.Ok()) {
      out.error = "setup failed with " + std::to_string(rig.Result());
      return out;
    }
    Rng rng(seed);
    for (int i = 0; i < kEditsPerThread; ++i) {
      PanelEdit edit;
      if (!PickPanelEdit(rig.Panel(), rng, &edit)) break;
      if (const uint32_t r = ApplyPanelEdit(rig, edit); r != 0) {
        out.error = "edit " + edit.text + " returned " + std::to_string(r);
        return out;
      }
      if ((i + 1) % kImportEvery == 0) {
        Quorvel::CVPropertyVault* preset = PresetVaultOf(rig.Vault());
        const uint32_t r = rig.Codec()->SetupProperties(preset);
        preset->Release();
        if (r != 0) {
          out.error = "preset import returned " + std::to_string(r);
          return out;
        }
      }
    }
    const MPEG2VideoSettings record = rig.Record();
    out.record.assign(reinterpret_cast<const char*>(&record), sizeof record);
    out.preset = PresetText(rig.Panel());
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

void Independent(const Config& config, const Module& module, CategoryReport& report) {
  std::vector<Outcome> parallel(config.threads);
  {
    std::vector<std::thread> workers;
    for (uint64_t t = 0; t < config.threads; ++t) {
      workers.emplace_back(
          [&, t] { parallel[t] = Script(module, StreamSeed(config.seed, kConcurrencyStream, t)); });
    }
    for (auto& w : workers) w.join();
  }
  for (uint64_t t = 0; t < config.threads; ++t) {
    const Outcome alone = Script(module, StreamSeed(config.seed, kConcurrencyStream, t));
    const std::string who =
        "thread " + std::to_string(t) + " (seed " + std::to_string(config.seed) + ")";
    report.Expect(parallel[t].error.empty(), who + ": " + parallel[t].error);
    report.Expect(alone.error.empty(), who + " run alone: " + alone.error);
    report.Expect(parallel[t].record == alone.record,
                  who + ": its record differs from the same script run alone");
    report.Expect(parallel[t].preset == alone.preset,
                  who + ": its saved preset differs from the same script run alone");
  }
}

// Registrations are keyed by property identifier alone, so a registry shared by two
// codec objects hands each one's edits to the other as well; hosts that run codec
// objects side by side give each its own registry, as every rig here does. This
// probe alone breaks that rule on purpose, by hand, to show what it costs.
void SharedRegistry(const Module& module, CategoryReport& report) {
  Rig first(module.Create());
  ostrahost::Ref<CMPEGVideoCodec> second;
  const bool made = module.Create()(second.Out(), first.Services(), first.Registry(),
                                    &mpeg2encoder::StandInEncoderFuncs()) == 0 &&
                    second && second->SetupProperties(nullptr) == 0;
  if (!report.Expect(first.Ok() && made, "setup failed")) return;
  const auto recordOf = [&second] {
    MPEG2VideoSettings record{};
    uint32_t passes = 0;
    uint8_t flag = 0;
    second->GetEncoderSettings(&record, &passes, &flag);
    return record;
  };
  const MPEG2VideoSettings before = recordOf();
  PanelEdit edit;
  edit.id = 32;  // TV Standard
  edit.value = uint64_t{1};
  ApplyPanelEdit(first, edit);
  const MPEG2VideoSettings after = recordOf();
  if (std::memcmp(&before, &after, sizeof before) != 0) {
    report.Finding(
        "two codec objects on one change registry: an edit of the first one's TV Standard also "
        "changed the second one's record (registrations are keyed by property identifier only, "
        "and the change callback does not ask whether the property is its own)");
  }
}

}  // namespace

void RunConcurrency(const Config& config, CategoryReport& report) {
  const Module module(config.modulePath);
  if (!report.Expect(module.Loaded(), module.Error())) return;
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  SharedCounting(module, config.threads, report);
  Independent(config, module, report);
  SharedRegistry(module, report);
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "host objects left alive after the threads: " + LiveObjectsText());
  const std::string t = std::to_string(config.threads);
  report.summary = t + " threads x " + std::to_string(kPairsPerThread) +
                   " AddRef/Release pairs on one object; " + t + " threads x " +
                   std::to_string(kEditsPerThread) + " edits and " +
                   std::to_string(kEditsPerThread / kImportEvery) +
                   " preset imports on their own objects, compared with runs alone";
}

}  // namespace mpeg2settings::validate
