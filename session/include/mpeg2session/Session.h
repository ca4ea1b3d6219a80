// One host session with the plug-in, stood up the way a real host does it: the
// module loaded by path (or its factory linked in), a change registry and a services
// manager made for one codec object alone, the stand-in encoder's table, the codec
// created and set up with or without a preset. Every host program here (the tool,
// validate, the tests, the fuzz targets, the benchmarks) builds its codecs through
// this, so they all exercise what a user's host does.
//
// Scenario:
//   1. lumocore::config::SetClientName(...) once, before any codec exists;
//   2. PluginModule module(path); check Loaded(), else show Error();
//   3. CodecSession session(module); check Ok(), else show ErrorText();
//      (to prepare the services first, e.g. load translations, make a HostServices,
//      prepare it and hand it over: CodecSession(module, std::move(host)));
//   4. edit through session.Vault(), import with session.Setup(preset), read
//      session.Settings(...);
//   5. the session gives back the vault, the codec, the services manager and the
//      registry, in that order; the module is unloaded when PluginModule goes, which
//      must be after every session made from it.
//
// Ownership: each codec gets its own registry and services manager. Registrations
// are keyed by property identifier alone, so two codec objects on one registry hear
// each other's edits; nothing here offers to share one.
//
// Threads: a session is used from one thread at a time; sessions on different
// threads are independent. The client name is process-wide.
#pragma once

#include <cstdint>
#include <string>

#include "host/EncoderFuncs.h"
#include "host/PropertyVault.h"
#include "host/Services.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "ostrahost/Ref.h"

namespace mpeg2session {

using ostrahost::Ref;

// The plug-in's factory: from a module loaded at run time, or linked into the
// program. Never throws; a module that cannot be loaded, or has no factory, is
// reported by Loaded() and Error().
class PluginModule {
 public:
  // Loads the module at `path` (dlopen, or LoadLibrary on Windows) and resolves
  // CreateMPEGVideoCodec by name.
  explicit PluginModule(const std::string& path);
  // A factory linked into the program; `name` stands for the path in messages.
  PluginModule(CreateMPEGVideoCodecFunc linked, std::string name);
  // Unloads a module it loaded and has not unloaded yet.
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool Loaded() const { return mCreate != nullptr; }
  // "<path>: cannot load the plug-in: <why>" or "<path>: not a plug-in: no
  // CreateMPEGVideoCodec (<why>)"; empty when loaded.
  const std::string& Error() const { return mError; }
  const std::string& Name() const { return mName; }
  CreateMPEGVideoCodecFunc Create() const { return mCreate; }

  // Unloads a module it loaded now, once nothing of it can run any more; false when
  // the loader refused. The factory is gone afterwards.
  bool Unload();

 private:
  void* mHandle = nullptr;
  CreateMPEGVideoCodecFunc mCreate = nullptr;
  std::string mName;
  std::string mError;
};

// The host side one codec object needs: a registry of its own and a services
// manager that names it.
class HostServices {
 public:
  // `notifying` false: the manager names no registry, so the properties built with
  // it store silently (a host without change notification). The registry is made
  // all the same, since the factory insists on one.
  explicit HostServices(bool notifying = true);
  HostServices(HostServices&&) = default;
  HostServices& operator=(HostServices&&) = default;

  Quorvel::IVPropertyChangeRegistry* Registry() const { return mRegistry.get(); }
  Quorvel::IVServicesManager* Services() const { return mServices.get(); }

 private:
  // Declared in this order so that the manager, which holds the registry, goes first.
  Ref<Quorvel::IVPropertyChangeRegistry> mRegistry;
  Ref<Quorvel::IVServicesManager> mServices;
};

struct SessionOptions {
  bool notifying = true;  // see HostServices
  // SetupProperties once the codec is created, and the vault fetched; false leaves
  // the codec as the factory made it, and Vault() null.
  bool setUp = true;
  // Handed to that setup (borrowed); null sets up the defaults.
  Quorvel::CVPropertyVault* preset = nullptr;
  // Null: the stand-in encoder's table.
  const MPEG2EncoderFuncs* encoder = nullptr;
  // Handed to the factory in place of the session's own registry: a host's wrapper
  // that forwards to it (borrowed; the codec takes its own reference).
  Quorvel::IVPropertyChangeRegistry* pluginRegistry = nullptr;
};

// One codec object with its own host side.
class CodecSession {
 public:
  CodecSession(const PluginModule& module, const SessionOptions& options = {});
  // With a host side the caller prepared; options.notifying is then the host's.
  CodecSession(const PluginModule& module, HostServices host, const SessionOptions& options = {});
  ~CodecSession();
  CodecSession(const CodecSession&) = delete;
  CodecSession& operator=(const CodecSession&) = delete;

  // Created, and set up with the vault in hand when asked to.
  bool Ok() const { return mCodec && (mVault || !mSetUp) && mResult == 0; }
  // The result of the first step that failed (0 when none), and that step's name
  // ("CreateMPEGVideoCodec", "SetupProperties", "GetProperties"; empty when none).
  Quorvel::VResult Result() const { return mResult; }
  const std::string& FailedStep() const { return mFailedStep; }
  // "<module>: SetupProperties failed with result 0xc0090001"; empty when Ok().
  std::string ErrorText() const;

  CMPEGVideoCodec* Codec() const { return mCodec.get(); }
  Quorvel::CVPropertyVault* Vault() const { return mVault.get(); }
  Quorvel::IVPropertyChangeRegistry* Registry() const { return mHost.Registry(); }
  Quorvel::IVServicesManager* Services() const { return mHost.Services(); }

  // SetupProperties(preset) on the codec: null rebuilds the tree, a vault imports.
  Quorvel::VResult Setup(Quorvel::CVPropertyVault* preset);
  // GetEncoderSettings into *record (and the pass count and flag, when asked for).
  Quorvel::VResult Settings(MPEG2VideoSettings* record, uint32_t* passCount = nullptr,
                            uint8_t* flag = nullptr) const;
  // The codec's own property with `id` (one reference), or empty.
  Ref<Quorvel::IVProperty> Find(uint32_t id) const;

  // Releases the vault and the codec now; returns what the codec's last Release
  // returned (0 when it was the last reference, or there was no codec).
  uint32_t ReleaseCodec();

 private:
  void Start(const SessionOptions& options);

  const PluginModule& mModule;
  HostServices mHost;
  Ref<CMPEGVideoCodec> mCodec;
  Ref<Quorvel::CVPropertyVault> mVault;
  bool mSetUp = true;
  Quorvel::VResult mResult = 0;
  std::string mFailedStep;
};

// The host objects alive now, by class, for messages: "CVLongProperty 3,
// StringService 1", or "none". ostrahost::LiveObjectCount() gives the total.
std::string LiveObjectsText();

}  // namespace mpeg2session
