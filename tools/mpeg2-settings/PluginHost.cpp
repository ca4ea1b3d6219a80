/*
 * Loads the plug-in, creates and sets up one codec object, and holds the references to it, its
 * vault and the host's services until Shutdown. The constructor does the whole setup; after it,
 * Properties and Settings read the live plug-in, and ImportPreset hands stored values to the same
 * codec. SetUpCodec and HostServices own their references while setup can still throw. Release
 * order matters throughout, because the codec's code lives in the loaded module.
 */
#include "PluginHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "Text.h"
#include "ToolError.h"
#include "Values.h"
#include "host/Foundation.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2settings {

namespace {

// One codec object set up without a preset, released by the destructor.
class SetUpCodec {
 public:
  // A constructor that throws gets no destructor call, so the failure paths after creation call
  // Release themselves before throwing.
  SetUpCodec(CreateMPEGVideoCodecFunc create, Quorvel::IVServicesManager* services,
             Quorvel::IVPropertyChangeRegistry* registry, const std::string& modulePath) {
    const Quorvel::VResult created =
        create(&mCodec, services, registry, &mpeg2encoder::StandInEncoderFuncs());
    // A null codec counts as a failure even with result 0. The pointer is cleared, so whatever a
    // failed call left in it is not released.
    if (created != 0 || mCodec == nullptr) {
      mCodec = nullptr;
      throw PluginFailure(modulePath + ": CreateMPEGVideoCodec failed with result " +
                          ResultText(created));
    }
    const Quorvel::VResult setUp = mCodec->SetupProperties(nullptr);
    if (setUp != 0) {
      Release();
      throw PluginFailure(modulePath + ": SetupProperties failed with result " + ResultText(setUp));
    }
    const Quorvel::VResult got = mCodec->GetProperties(&mVault);
    if (got != 0 || mVault == nullptr) {
      Release();
      throw PluginFailure(modulePath + ": GetProperties failed with result " + ResultText(got));
    }
  }
  ~SetUpCodec() { Release(); }
  SetUpCodec(const SetUpCodec&) = delete;
  SetUpCodec& operator=(const SetUpCodec&) = delete;

  // Hands both references to the caller.
  void Detach(CMPEGVideoCodec** codec, Quorvel::CVPropertyVault** vault) {
    *codec = mCodec;
    *vault = mVault;
    // Cleared so that the destructor releases nothing and the caller becomes the owner of both
    // references.
    mCodec = nullptr;
    mVault = nullptr;
  }
  Quorvel::CVPropertyVault* Vault() const { return mVault; }

 private:
  // Releases the vault before the codec it came from. Clearing the pointers makes a second call do
  // nothing.
  void Release() {
    if (mVault != nullptr) mVault->Release();
    if (mCodec != nullptr) mCodec->Release();
    mVault = nullptr;
    mCodec = nullptr;
  }
  CMPEGVideoCodec* mCodec = nullptr;
  Quorvel::CVPropertyVault* mVault = nullptr;
};

// A registry and a services manager, released together.
struct HostServices {
  HostServices() {
    registry = ostrahost::CreateChangeRegistry();
    services = ostrahost::CreateServicesManager(registry);
  }
  ~HostServices() {
    // The manager was created with the registry, so it goes first.
    if (services != nullptr) services->Release();
    if (registry != nullptr) registry->Release();
  }
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  Quorvel::IVPropertyChangeRegistry* registry = nullptr;
  Quorvel::IVServicesManager* services = nullptr;
};

std::map<uint32_t, std::string> NamesOf(const std::vector<PropertySnapshot>& properties) {
  std::map<uint32_t, std::string> names;
  // emplace keeps the first name if an identifier occurs twice.
  for (const auto& p : properties) names.emplace(p.id, p.name);
  return names;
}

}  // namespace

std::string DefaultModulePath() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the path is built from the returned length.
  // "/opt/x/bin/tool" becomes "/opt/x/bin/../lib/libmpeg2videocodec.so"; if the link cannot be
  // read, the path is relative to the current folder.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "../lib/libmpeg2videocodec.so";
  std::string path(exe, static_cast<size_t>(n));
  path.erase(path.rfind('/') + 1);
  return path + "../lib/libmpeg2videocodec.so";
}

PluginHost::PluginHost(const HostOptions& options) {
  // The destructor does not run for a constructor that throws, so the handler below calls Shutdown
  // for whatever was acquired by then.
  try {
    lumocore::config::SetClientName(options.clientName);
    mRegistry = ostrahost::CreateChangeRegistry();
    mServices = ostrahost::CreateServicesManager(mRegistry);
    // The path serves as the switch and as the name in the error; the text to load comes in
    // options.translations.
    if (!options.translationsPath.empty()) {
      uint32_t badLine = 0;
      if (ostrahost::LoadTranslations(mServices, options.translations, &badLine) != 0) {
        throw InputError(options.translationsPath + ": line " + std::to_string(badLine) +
                         ": expected KEY=TEXT in UTF-8");
      }
    }

    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded afterwards.
    mModule = ::dlopen(options.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mModule == nullptr) {
      throw InputError(options.modulePath + ": cannot load the plug-in: " + ::dlerror());
    }
    ::dlerror();
    // The dlerror call above discards older errors, so the reason read after a null result belongs
    // to this lookup.
    void* symbol = ::dlsym(mModule, kCreateMPEGVideoCodecName);
    if (symbol == nullptr) {
      const char* reason = ::dlerror();
      throw InputError(options.modulePath + ": not a plug-in: no " +
                       std::string(kCreateMPEGVideoCodecName) + " (" +
                       (reason != nullptr ? reason : "symbol is null") + ")");
    }
    const auto create = reinterpret_cast<CreateMPEGVideoCodecFunc>(symbol);

    // Local to the try block on purpose: if a later step throws, this object is released during
    // unwinding, before the handler's Shutdown closes the module that holds its code.
    SetUpCodec codec(create, mServices, mRegistry, options.modulePath);
    const auto shown = SnapshotVault(codec.Vault());
    if (options.translationsPath.empty()) {
      mEnglishNames = NamesOf(shown);
    } else {
      // Keys may name a property in English even when the panel shows another language.
      HostServices plain;
      // Declared after its services, so it is destroyed before them. This second codec exists just
      // long enough to read the untranslated names.
      SetUpCodec untranslated(create, plain.services, plain.registry, options.modulePath);
      mEnglishNames = NamesOf(SnapshotVault(untranslated.Vault()));
    }
    // Last step of the setup: from here on the members own the codec and vault, and Shutdown
    // releases them.
    codec.Detach(&mCodec, &mVault);
  } catch (...) {
    Shutdown();
    throw;
  }
}

PluginHost::~PluginHost() { Shutdown(); }

// The objects go before dlclose because their Release code may lie in the module, and the codec
// goes before the services it was given. Cleared pointers make a repeated call harmless.
void PluginHost::Shutdown() {
  if (mVault != nullptr) mVault->Release();
  if (mCodec != nullptr) mCodec->Release();
  if (mServices != nullptr) mServices->Release();
  if (mRegistry != nullptr) mRegistry->Release();
  mVault = nullptr;
  mCodec = nullptr;
  mServices = nullptr;
  mRegistry = nullptr;
  if (mModule != nullptr) ::dlclose(mModule);
  mModule = nullptr;
}

// Takes a new snapshot at each call, so a caller that needs the effect of an edit has to ask again
// after it.
std::vector<PropertySnapshot> PluginHost::Properties() const { return SnapshotVault(mVault); }

EncoderSettings PluginHost::Settings() const {
  EncoderSettings s;
  const Quorvel::VResult result = mCodec->GetEncoderSettings(&s.record, &s.passCount, &s.flag);
  if (result != 0) {
    throw PluginFailure("GetEncoderSettings failed with result " + ResultText(result));
  }
  return s;
}

void PluginHost::ImportPreset(const std::string& path, const std::vector<PresetEntry>& entries) {
  // The classes of all entries are checked before a vault is built, so a mismatch leaves the codec
  // untouched. Identifiers the plug-in does not publish pass this check and are handed over with
  // the class from the file.
  const auto published = Properties();
  for (const auto& e : entries) {
    const PropertySnapshot* own = FindSnapshot(published, e.id);
    if (own != nullptr && own->cls != e.cls) {
      throw InputError(path + ": " + PropertyLabel(e.id, own->name) + ": class " +
                       std::string(ClassName(e.cls)) + " does not match the plug-in's class " +
                       std::string(ClassName(own->cls)));
    }
  }

  auto* preset = new Quorvel::CVPropertyVault(mServices);
  for (const auto& e : entries) {
    const PropertySnapshot* own = FindSnapshot(published, e.id);
    Quorvel::VDataType type = Quorvel::kVDataTypeInt32;
    std::u16string label;
    if (const auto* id = std::get_if<uint64_t>(&e.value)) {
      // An integer that does not fit in 32 bits, such as 4294967296, needs the 64-bit type. Its
      // decimal text is the label unless a choice supplies a better one.
      if (*id > UINT32_MAX) type = Quorvel::kVDataTypeInt64;
      label = Utf16FromUtf8(std::to_string(*id));
    }
    // For a published enum the plug-in's own data type replaces the guess by size, and the label
    // of the matching choice replaces the number. An ID without a matching choice keeps its digits
    // as the label. std::get throws if an enum entry holds anything but an unsigned integer.
    if (own != nullptr && own->cls == PropertyClass::kEnum) {
      type = own->dataType;
      for (const auto& c : own->choices) {
        if (c.id == std::get<uint64_t>(e.value)) label = Utf16FromUtf8(c.label);
      }
    }
    Quorvel::IVProperty* p = MakeProperty(e.id, e.cls, e.value, type, label);
    preset->Add(p);
    // Gives up this function's reference once the property has been added to the vault.
    p->Release();
  }
  // Runs on the codec that is already set up. mVault is not fetched again, so Properties continues
  // to read through the vault obtained at construction.
  const Quorvel::VResult result = mCodec->SetupProperties(preset);
  preset->Release();
  if (result != 0) {
    throw PluginFailure(path + ": the plug-in refused the preset: SetupProperties returned " +
                        ResultText(result));
  }
}

}  // namespace mpeg2settings
