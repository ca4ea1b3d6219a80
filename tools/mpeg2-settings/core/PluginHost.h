// The host side of one session with the plug-in: the services a real host stands
// up, the module loaded with dlopen and its factory resolved by name, and one codec
// object set up without a preset. Everything it creates is given back, in reverse
// order, when it is destroyed.
//
// Order of a session:
//   1. the client name is set, a change registry and a services manager created, and
//      the translation table (if any) loaded into the string service;
//   2. the module is loaded and CreateMPEGVideoCodec called with the services
//      manager, the registry and the stand-in encoder table;
//   3. SetupProperties(nullptr) builds the property tree;
//   4. the caller imports a preset, edits, previews, reads the record;
//   5. the codec, the vault, the services and the registry are released, and the
//      module is unloaded last, once nothing of it can run any more.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Preset.h"
#include "Property.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2session/Session.h"

namespace mpeg2settings {

struct HostOptions {
  std::string modulePath;
  // The plug-in linked into the program instead of loaded from modulePath (a fuzz
  // target's own instrumented copy); null: loaded.
  CreateMPEGVideoCodecFunc linked = nullptr;
  std::u16string clientName;
  std::string translationsPath;  // empty: none
  std::string translations;      // the table's text
};

struct EncoderSettings {
  MPEG2VideoSettings record{};
  uint32_t passCount = 0;
  uint8_t flag = 0;
};

class PluginHost {
 public:
  // Throws a tool error naming what failed: the module path and the loader's message,
  // a bad translation line, or the plug-in's result code.
  explicit PluginHost(const HostOptions& options);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  CMPEGVideoCodec* Codec() const { return mSession->Codec(); }
  Quorvel::CVPropertyVault* Vault() const { return mSession->Vault(); }
  Quorvel::IVPropertyChangeRegistry* Registry() const { return mSession->Registry(); }
  Quorvel::IVServicesManager* Services() const { return mSession->Services(); }

  // Property names without translations, by ID (equal to the shown names when no
  // translation table is loaded).
  const std::map<uint32_t, std::string>& EnglishNames() const { return mEnglishNames; }

  std::vector<PropertySnapshot> Properties() const;
  // The properties as the first setup left them, before any preset or edit: each
  // one's default.
  const std::vector<PropertySnapshot>& FreshProperties() const { return mFresh; }
  // Throws a plug-in failure when GetEncoderSettings fails.
  EncoderSettings Settings() const;

  // Builds a preset vault from the entries (each property with its class; an enum
  // with the data type and label the plug-in's own property of that ID has) and
  // hands it to SetupProperties. Entries whose class differs from the plug-in's
  // property are refused first, naming `path`.
  void ImportPreset(const std::string& path, const std::vector<PresetEntry>& entries);

 private:
  // The module is declared first so that it is unloaded last.
  std::unique_ptr<mpeg2session::PluginModule> mModule;
  std::unique_ptr<mpeg2session::CodecSession> mSession;
  std::map<uint32_t, std::string> mEnglishNames;
  std::vector<PropertySnapshot> mFresh;
};

// A library installed with the running program: <exe folder>/../lib/NAME.
std::string ProgramLibraryPath(const std::string& name);

// The plug-in built beside the running program: <exe folder>/../lib/libmpeg2videocodec.so.
std::string DefaultModulePath();

}  // namespace mpeg2settings
