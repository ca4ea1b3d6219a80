// Reference counting and lifecycle: the counts every call hands out, checked the
// way a COM test checks them, over create / set up / edit / release cycles with and
// without change notification and with and without a preset.
#include <cstring>

#include "Rig.h"
#include "Validate.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {

// Mixed into StreamSeed as the category, so a cycle's draws differ from those the persistence
// check (stream 6) makes from the same seed. Changing it gives every cycle other edits for a known
// seed.
constexpr uint64_t kLifecycleStream = 2;
constexpr uint32_t kCreatedProperties = 37;  // and 4 groups, which are not registered

// `notifying` is passed to the host side when it is built; `preset` adds one more SetupProperties
// call, with a vault, after the edits.
struct Variant {
  std::string_view name;
  bool notifying;
  bool preset;
};

constexpr Variant kVariants[] = {
    {"notifying, no preset", true, false},
    {"notifying, with a preset", true, true},
    {"silent properties, no preset", false, false},
    {"silent properties, with a preset", false, true},
};

// Each cycle's codec gets a host side of its own, whose counts must come back to
// where they were once the codec is gone.
void Cycle(const Module& module, const Variant& variant, Rng& rng, const std::string& where,
           CategoryReport& report) {
  // Built before the codec and destroyed after it, because the counts are read through it once the
  // codec is gone. The baselines below have to be read before the factory runs.
  const mpeg2session::HostServices host(variant.notifying);
  const uint32_t servicesBefore = RefCountOf(host.Services());
  const uint32_t registryBefore = RefCountOf(host.Registry());
  const int64_t memoryBefore =
      ostrahost::OutstandingAcquisitions(host.Services(), Quorvel::kMemoryServiceName);
  const int64_t liveBefore = ostrahost::LiveObjectCount();

  CMPEGVideoCodec* codec = nullptr;
  const uint32_t created = module.Create()(&codec, host.Services(), host.Registry(),
                                           &mpeg2encoder::StandInEncoderFuncs());
  // The rest of the cycle dereferences the codec, so a failed creation ends the cycle here.
  if (!report.Expect(created == 0 && codec != nullptr,
                     where + ": CreateMPEGVideoCodec returned " + std::to_string(created))) {
    return;
  }
  // AddRef has to come first: a new codec has one reference, so the pair goes 1, 2, 1, whereas a
  // Release on its own would destroy the object the cycle still needs.
  report.Expect(codec->AddRef() == 2, where + ": AddRef on a new codec did not return 2");
  report.Expect(codec->Release() == 1, where + ": Release after it did not return 1");
  report.Expect(RefCountOf(host.Registry()) == registryBefore + 1,
                where + ": the codec should hold exactly one reference on the registry");
  report.Expect(
      ostrahost::OutstandingAcquisitions(host.Services(), Quorvel::kStringServiceName) == 1,
      where + ": the codec should hold one string-service acquisition");
  report.Expect(ostrahost::OutstandingAcquisitions(host.Services(), Quorvel::kMemoryServiceName) ==
                    memoryBefore + 1,
                where + ": the factory should keep exactly one memory-service acquisition");

  Quorvel::CVPropertyVault* first = nullptr;
  Quorvel::CVPropertyVault* second = nullptr;
  report.Expect(codec->GetProperties(&first) == 0 && first != nullptr,
                where + ": GetProperties failed");
  report.Expect(codec->GetProperties(&second) == 0 && second == first,
                where + ": GetProperties handed out another vault");
  if (first != nullptr && second == first) {
    // Read while both pointers count. `second` goes back at once; `first` is kept for the
    // look-ups, edits and preset below and is released just before the codec.
    const uint32_t held = RefCountOf(first);
    report.Expect(second->Release() == held - 1,
                  where + ": each GetProperties should add exactly one vault reference");
    second = nullptr;
  }

  const int setups = rng.Chance(0.2) ? 2 : 1;  // a second setup rebuilds the tree
  for (int i = 0; i < setups; ++i) {
    report.Expect(codec->SetupProperties(nullptr) == 0, where + ": SetupProperties failed");
  }
  // The total must be 37 after one set-up or two: the second has to drop the first tree's
  // registrations, or the count would be 74.
  report.Expect(ostrahost::RegistrationCount(host.Registry()) == kCreatedProperties,
                where + ": expected one registration per created property, found " +
                    std::to_string(ostrahost::RegistrationCount(host.Registry())));

  // A property handed out by the vault carries exactly one new reference.
  Quorvel::IVProperty* tv = nullptr;
  if (first != nullptr && first->FindByID(mpeg2codec::kPropTVStandard, &tv) == 0 && tv != nullptr) {
    // `held` already includes the reference in `tv`, so the second look-up must raise it by one,
    // from 3 to 4 for instance. Both references are then given back.
    const uint32_t held = RefCountOf(tv);
    Quorvel::IVProperty* again = nullptr;
    first->FindByID(mpeg2codec::kPropTVStandard, &again);
    report.Expect(again == tv && RefCountOf(tv) == held + 1,
                  where + ": a vault look-up should add exactly one reference");
    if (again != nullptr) again->Release();
    tv->Release();
  }

  {
    // Edits through a rig view of this codec: the rig helpers need a vault and codec.
    MPEG2VideoSettings before{};
    uint32_t passes = 0;
    uint8_t flag = 0;
    // Read after set-up and before the first edit, so that the comparison further down covers the
    // edits alone.
    codec->GetEncoderSettings(&before, &passes, &flag);
    // Three edits picked from one look at the panel; a later one may no longer be
    // offered, which the property refuses, as it would a stale panel's.
    const auto props = first != nullptr ? SnapshotVault(first) : std::vector<PropertySnapshot>{};
    for (int i = 0; i < 3 && first != nullptr; ++i) {
      PanelEdit edit;
      // `props` stays the same for the whole loop, so if it offers nothing to edit now, another
      // turn would find nothing either.
      if (!PickPanelEdit(props, rng, &edit)) break;
      Quorvel::IVProperty* p = nullptr;
      if (first->FindByID(edit.id, &p) != 0 || p == nullptr) continue;
      // The result is not checked, because a refusal is a legitimate outcome for an edit picked
      // from the older snapshot.
      StoreValue(p, edit.value, true);
      p->Release();
    }
    // This holds for the silent variants only; with notification on, an edit may change the
    // record. memcmp looks at each byte, so both records start zeroed and a field the codec leaves
    // alone compares equal.
    if (!variant.notifying) {
      MPEG2VideoSettings after{};
      codec->GetEncoderSettings(&after, &passes, &flag);
      report.Expect(std::memcmp(&before, &after, sizeof before) == 0,
                    where + ": silent properties reached the plug-in's record");
    }
  }

  if (variant.preset && first != nullptr) {
    // Made from the vault as the edits left it, so the import feeds the codec its own current
    // values. The reference belongs to this function, and is released only after the count has
    // been compared.
    Quorvel::CVPropertyVault* preset = PresetVaultOf(first);
    const uint32_t presetHeld = RefCountOf(preset);
    report.Expect(codec->SetupProperties(preset) == 0, where + ": importing a preset failed");
    report.Expect(RefCountOf(preset) == presetHeld,
                  where + ": SetupProperties kept a reference on the preset vault");
    preset->Release();
  }

  // The vault reference goes before the codec's, so that no pointer held here keeps the vault
  // alive when the counts are read.
  if (first != nullptr) first->Release();
  report.Expect(codec->Release() == 0, where + ": the last Release did not return 0");
  // A destructor that ran twice, or not at all, leaves these counts off.
  report.Expect(RefCountOf(host.Services()) == servicesBefore,
                where + ": the services manager's count did not come back to " +
                    std::to_string(servicesBefore));
  report.Expect(
      RefCountOf(host.Registry()) == registryBefore,
      where + ": the registry's count did not come back to " + std::to_string(registryBefore));
  // Compared with plain zero, without a baseline, because the registry is new to this cycle and
  // had no other client.
  report.Expect(ostrahost::RegistrationCount(host.Registry()) == 0,
                where + ": registrations left after the codec was destroyed");
  report.Expect(
      ostrahost::OutstandingAcquisitions(host.Services(), Quorvel::kStringServiceName) == 0,
      where + ": the string service was not given back");
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                where + ": host objects left alive: " + LiveObjectsText());
}

// A factory refused for a missing registry must leave nothing behind either.
void RefusedFactory(const Module& module, CategoryReport& report) {
  mpeg2session::HostServices host;
  const uint32_t servicesBefore = RefCountOf(host.Services());
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  // A marker that is neither null nor a codec: it is compared and not dereferenced, and it shows
  // up a factory that stores anything on refusal, even null.
  CMPEGVideoCodec* codec = reinterpret_cast<CMPEGVideoCodec*>(&host);
  CMPEGVideoCodec* const untouched = codec;
  const uint32_t result =
      module.Create()(&codec, host.Services(), nullptr, &mpeg2encoder::StandInEncoderFuncs());
  report.Expect(result == 0xc0080003 && codec == untouched,
                "a factory call without a registry should return 0xc0080003 and store nothing");
  report.Expect(RefCountOf(host.Services()) == servicesBefore,
                "a refused factory call kept references on the services manager");
  report.Expect(
      ostrahost::OutstandingAcquisitions(host.Services(), Quorvel::kStringServiceName) == 0,
      "a refused factory call kept the string service");
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "a refused factory call left host objects alive: " + LiveObjectsText());
}

}  // namespace

void RunLifecycle(const Config& config, CategoryReport& report) {
  const Module module(config.modulePath);
  if (!report.Expect(module.Loaded(), module.Error())) return;
  // Runs before the baseline is taken, so that anything it left alive is reported by its own check
  // and not a second time after the cycles.
  RefusedFactory(module, report);
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  for (const auto& variant : kVariants) {
    // Rounded up, so each variant gets its share even when the number does not divide: 10
    // requested cycles give (10 + 3) / 4 = 3 per variant.
    const uint64_t cycles = (config.cycles + std::size(kVariants) - 1) / std::size(kVariants);
    for (uint64_t i = 0; i < cycles; ++i) {
      // Seeded from the cycle number but not from the variant, so cycle i starts from the same
      // random state in all four variants and can be replayed without running the cycles before
      // it.
      Rng rng(StreamSeed(config.seed, kLifecycleStream, i));
      Cycle(module, variant, rng,
            std::string(variant.name) + ", cycle " + std::to_string(i) + " (seed " +
                std::to_string(config.seed) + ")",
            report);
    }
  }
  // Cycle compares its counts while its host side still exists; this check comes after those are
  // destroyed too, and so covers what they may have left.
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "host objects left alive after the cycles: " + LiveObjectsText());
  report.summary = std::to_string(config.cycles) +
                   " create/set up/edit/release cycles in 4 variants, and a refused factory call";
}

}  // namespace mpeg2settings::validate
