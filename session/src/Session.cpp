/*
 * Drives one codec through a plug-in's create function: creates the object, optionally sets up its
 * properties and fetches its vault, and keeps the first failure as a result code and the name of
 * the step. Both constructors end in Start, and the other methods work on what it left, answering
 * with an error, an empty reference or 0 when there is no codec. The registry handed to the
 * plug-in is the session's own unless the options name another.
 */
#include "mpeg2session/Session.h"

#include <cstdio>

#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2session {

namespace {

// A host result code as scripts read it.
std::string ResultText(uint32_t result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", result);
  return text;
}

}  // namespace

// The registry is made either way; when notifying is false, only the services manager is left
// without it.
HostServices::HostServices(bool notifying)
    : mRegistry(ostrahost::CreateChangeRegistry()),
      mServices(ostrahost::CreateServicesManager(notifying ? mRegistry.get() : nullptr)) {}

CodecSession::CodecSession(const PluginModule& module, const SessionOptions& options)
    : mModule(module), mHost(options.notifying) {
  Start(options);
}

CodecSession::CodecSession(const PluginModule& module, HostServices host,
                           const SessionOptions& options)
    : mModule(module), mHost(std::move(host)) {
  Start(options);
}

CodecSession::~CodecSession() = default;

void CodecSession::Start(const SessionOptions& options) {
  if (!mModule.Loaded()) {
    mResult = Quorvel::kVResultNotFound;
    mFailedStep = kCreateMPEGVideoCodecName;
    return;
  }
  const MPEG2EncoderFuncs* encoder =
      options.encoder != nullptr ? options.encoder : &mpeg2encoder::StandInEncoderFuncs();
  Quorvel::IVPropertyChangeRegistry* registry =
      options.pluginRegistry != nullptr ? options.pluginRegistry : mHost.Registry();
  CMPEGVideoCodec* created = nullptr;
  mResult = mModule.Create()(&created, mHost.Services(), registry, encoder);
  // A result of 0 without an object counts as a failed creation too.
  if (mResult != 0 || created == nullptr) {
    mFailedStep = kCreateMPEGVideoCodecName;
    return;
  }
  mCodec.reset(created);
  mSetUp = options.setUp;
  if (!mSetUp) return;
  mResult = mCodec->SetupProperties(options.preset);
  if (mResult != 0) mFailedStep = "SetupProperties";
  // The vault is fetched even after a failed setup: the caller may want to see what
  // the failure left.
  const Quorvel::VResult got = mCodec->GetProperties(mVault.Out());
  if (got != 0 || !mVault) {
    mVault.reset();
    // A setup failure recorded above is kept, because it came first.
    if (mFailedStep.empty()) {
      mResult = got;
      mFailedStep = "GetProperties";
    }
  }
}

std::string CodecSession::ErrorText() const {
  if (Ok()) return "";
  if (!mModule.Loaded()) return mModule.Error();
  return mModule.Name() + ": " + mFailedStep + " failed with result " + ResultText(mResult);
}

Quorvel::VResult CodecSession::Setup(Quorvel::CVPropertyVault* preset) {
  if (!mCodec) return Quorvel::kVResultNotFound;
  return mCodec->SetupProperties(preset);
}

Quorvel::VResult CodecSession::Settings(MPEG2VideoSettings* record, uint32_t* passCount,
                                        uint8_t* flag) const {
  if (!mCodec) return Quorvel::kVResultNotFound;
  // Locals take the output, so the caller may pass null for either value. They are copied out even
  // when the call fails.
  uint32_t passes = 0;
  uint8_t f = 0;
  const Quorvel::VResult result = mCodec->GetEncoderSettings(record, &passes, &f);
  if (passCount != nullptr) *passCount = passes;
  if (flag != nullptr) *flag = f;
  return result;
}

Ref<Quorvel::IVProperty> CodecSession::Find(uint32_t id) const {
  Ref<Quorvel::IVProperty> found;
  if (!mVault || mVault->FindByID(id, found.Out()) != 0) found.reset();
  return found;
}

uint32_t CodecSession::ReleaseCodec() {
  // The session's vault reference goes first, so the codec is released without it. A return of 0
  // can also mean that there was no codec.
  mVault.reset();
  return mCodec ? mCodec.release()->Release() : 0;
}

std::string LiveObjectsText() {
  std::string text;
  for (const auto& [name, count] : ostrahost::LiveObjectsByClass()) {
    // Counts of A 2, B 0 and C 1 give "A 2, C 1".
    if (count != 0) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  return text.empty() ? "none" : text;
}

}  // namespace mpeg2session
