#include "PluginHost.h"

#include <unistd.h>

#include <climits>

#include "Text.h"
#include "ToolError.h"
#include "Values.h"
#include "host/Foundation.h"
#include "ostrahost/Host.h"

namespace mpeg2settings {

namespace {

std::map<uint32_t, std::string> NamesOf(const std::vector<PropertySnapshot>& properties) {
  std::map<uint32_t, std::string> names;
  for (const auto& p : properties) names.emplace(p.id, p.name);
  return names;
}

}  // namespace

std::string ProgramLibraryPath(const std::string& name) {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "../lib/" + name;
  std::string path(exe, static_cast<size_t>(n));
  path.erase(path.rfind('/') + 1);
  return path + "../lib/" + name;
}

std::string DefaultModulePath() { return ProgramLibraryPath("libmpeg2videocodec.so"); }

PluginHost::PluginHost(const HostOptions& options) {
  lumocore::config::SetClientName(options.clientName);
  mpeg2session::HostServices services;
  if (!options.translationsPath.empty()) {
    uint32_t badLine = 0;
    if (ostrahost::LoadTranslations(services.Services(), options.translations, &badLine) != 0) {
      throw InputError(options.translationsPath + ": line " + std::to_string(badLine) +
                       ": expected KEY=TEXT in UTF-8");
    }
  }

  mModule = options.linked != nullptr
                ? std::make_unique<mpeg2session::PluginModule>(options.linked, "linked plug-in")
                : std::make_unique<mpeg2session::PluginModule>(options.modulePath);
  if (!mModule->Loaded()) throw InputError(mModule->Error());
  mSession = std::make_unique<mpeg2session::CodecSession>(*mModule, std::move(services));
  if (!mSession->Ok()) throw PluginFailure(mSession->ErrorText());

  mFresh = Properties();
  if (options.translationsPath.empty()) {
    mEnglishNames = NamesOf(mFresh);
  } else {
    // Keys may name a property in English even when the panel shows another language.
    const mpeg2session::CodecSession untranslated(*mModule);
    if (!untranslated.Ok()) throw PluginFailure(untranslated.ErrorText());
    mEnglishNames = NamesOf(SnapshotVault(untranslated.Vault()));
  }
}

PluginHost::~PluginHost() = default;

std::vector<PropertySnapshot> PluginHost::Properties() const { return SnapshotVault(Vault()); }

EncoderSettings PluginHost::Settings() const {
  EncoderSettings s;
  const Quorvel::VResult result = mSession->Settings(&s.record, &s.passCount, &s.flag);
  if (result != 0) {
    throw PluginFailure("GetEncoderSettings failed with result " + ResultText(result));
  }
  return s;
}

void PluginHost::ImportPreset(const std::string& path, const std::vector<PresetEntry>& entries) {
  const auto published = Properties();
  for (const auto& e : entries) {
    const PropertySnapshot* own = FindSnapshot(published, e.id);
    if (own != nullptr && own->cls != e.cls) {
      throw InputError(path + ": " + PropertyLabel(e.id, own->name) + ": class " +
                       std::string(ClassName(e.cls)) + " does not match the plug-in's class " +
                       std::string(ClassName(own->cls)));
    }
  }

  const ostrahost::Ref<Quorvel::CVPropertyVault> preset(new Quorvel::CVPropertyVault(Services()));
  for (const auto& e : entries) {
    const PropertySnapshot* own = FindSnapshot(published, e.id);
    Quorvel::VDataType type = Quorvel::kVDataTypeInt32;
    std::u16string label;
    if (const auto* id = std::get_if<uint64_t>(&e.value)) {
      if (*id > UINT32_MAX) type = Quorvel::kVDataTypeInt64;
      label = Utf16FromUtf8(std::to_string(*id));
    }
    if (own != nullptr && own->cls == PropertyClass::kEnum) {
      type = own->dataType;
      for (const auto& c : own->choices) {
        if (c.id == std::get<uint64_t>(e.value)) label = Utf16FromUtf8(c.label);
      }
    }
    const ostrahost::Ref<Quorvel::IVProperty> p(MakeProperty(e.id, e.cls, e.value, type, label));
    preset->Add(p.get());
  }
  const Quorvel::VResult result = mSession->Setup(preset.get());
  if (result != 0) {
    throw PluginFailure(path + ": the plug-in refused the preset: SetupProperties returned " +
                        ResultText(result));
  }
}

}  // namespace mpeg2settings
