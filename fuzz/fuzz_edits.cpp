// Edit sequences on a set-up codec. Every step picks a property of the codec's
// vault by index and does one thing with it:
//   op 0-1  a panel edit through the notifying setter: an offered choice, a number
//           inside the current range, a switch;
//   op 2    the notifying setter with a raw value (choice ID 32 or 64 bits, any
//           number, NaN, any byte);
//   op 3-4  a direct call of the change callback, as a host preview or a hostile
//           host would make it: kind 1, 2, 3 or any, the old property null or a
//           clone, the new one a clone set to another value, a freshly built
//           property of the same ID with a hostile value, another property, or
//           the vault's own;
//   op 5    free text for the window-string callback of the frame-rate property;
//   op 6    settings read-out, or now and then a rebuild of the tree;
//   op 7    a preset import of the codec's own tree (saved and restored).
// At the end the codec is released and nothing may stay alive.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "codec/CodecObject.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"
#include "propagation/ChangeCallback.h"

namespace {

using namespace Quorvel;
using fuzzsupport::ByteReader;

constexpr int kMaxSteps = 64;

using ostrahost::Query;

// A value the panel would offer, stored with the notifying setter or, on a
// clone, directly.
void StoreOffered(IVProperty* p, int cls, ByteReader& in, bool notify) {
  switch (cls) {
    case 1: {
      const auto e = Query<CVEnumProperty>(p);
      const auto& choices = e->GetChoices();
      if (!choices.empty()) {
        const uint64_t id = choices[in.U8() % choices.size()].id;
        notify ? e->SetCurSelById64(id) : e->SetDirectCurSelById64(id);
      }
      break;
    }
    case 2: {
      const auto e = Query<CVEnumLongProperty>(p);
      const auto& values = e->GetValues();
      if (!values.empty()) {
        const uint32_t v = values[in.U8() % values.size()];
        notify ? e->SetCurSelLongValue(v) : e->SetDirectCurSelLongValue(v);
      }
      break;
    }
    case 3: {
      const auto l = Query<CVLongProperty>(p);
      uint32_t lo = 0;
      uint32_t hi = 0;
      l->GetRangeMin(&lo);
      l->GetRangeMax(&hi);
      uint32_t v = lo;
      if (hi >= lo) v = static_cast<uint32_t>(lo + in.EdgyU32() % (uint64_t{hi} - lo + 1));
      notify ? l->SetCurValue(v) : l->SetDirectCurValue(v);
      break;
    }
    case 4: {
      const auto f = Query<CVFloatProperty>(p);
      const double lo = f->GetRangeMinimum();
      const double hi = f->GetRangeMaximum();
      double v = lo + (hi - lo) * (in.U16() / 65535.0);
      if (!std::isfinite(v)) v = in.U8();
      notify ? f->SetCurValue(v) : f->SetDirectCurValue(v);
      break;
    }
    case 5: {
      const auto b = Query<CVBoolProperty>(p);
      const uint8_t v = in.U8() & 1;
      notify ? b->SetValue(v) : b->SetDirectValue(v);
      break;
    }
    default:
      break;
  }
}

void StoreRaw(IVProperty* p, int cls, ByteReader& in) {
  switch (cls) {
    case 1: {
      const auto e = Query<CVEnumProperty>(p);
      if (in.U8() & 1) {
        e->SetCurSelById64(in.EdgyU64());
      } else {
        e->SetCurSelById(in.EdgyU32());
      }
      break;
    }
    case 2: {
      const auto e = Query<CVEnumLongProperty>(p);
      e->SetCurSelLongValue(in.EdgyU32());
      break;
    }
    case 3: {
      const auto l = Query<CVLongProperty>(p);
      l->SetCurValue(in.EdgyU32());
      break;
    }
    case 4: {
      const auto f = Query<CVFloatProperty>(p);
      f->SetCurValue(in.EdgyF64());
      break;
    }
    case 5: {
      const auto b = Query<CVBoolProperty>(p);
      b->SetValue(in.U8());
      break;
    }
    default:
      break;
  }
}

IVProperty* CloneOf(IVProperty* p) {
  IVProperty* copy = p;
  p->Clone(&copy);
  if (copy == p) p->AddRef();  // no copy came back: go on with the original
  return copy;
}

// The property at a fuzzer-chosen index of the vault (one reference), or null.
IVProperty* PickProperty(CVPropertyVault* vault, ByteReader& in) {
  uint32_t count = 0;
  vault->GetCount(&count);
  if (count == 0) return nullptr;
  IVProperty* p = nullptr;
  vault->GetAt(in.U8() % count, &p);
  return p;
}

using Record = std::array<uint8_t, sizeof(MPEG2VideoSettings)>;

// The codec's record; a codec that can no longer hand it out is a fault.
Record RecordOf(CMPEGVideoCodec* codec) {
  Record record{};
  uint32_t passes = 0;
  uint8_t flag = 0;
  if (codec->GetEncoderSettings(record.data(), &passes, &flag) != 0) {
    std::fprintf(stderr, "GetEncoderSettings failed\n");
    std::abort();
  }
  return record;
}

void CallCallbackDirectly(CMPEGVideoCodec* codec, CVPropertyVault* vault, IVProperty* p, int cls,
                          void* context, ByteReader& in) {
  const uint8_t shape = in.U8();
  IVProperty* oldProperty = (shape & 1) != 0 ? nullptr : CloneOf(p);
  IVProperty* newProperty = nullptr;
  switch ((shape >> 1) & 3) {
    case 0:
      newProperty = CloneOf(p);
      StoreOffered(newProperty, cls, in, false);
      break;
    case 1: {
      uint32_t id = 0;
      VDataType type = kVDataTypeNone;
      p->GetID(&id);
      p->GetDataType(&type);
      newProperty = fuzzsupport::MakeHostileProperty(cls < 0 ? 0 : cls, id, type, in);
      break;
    }
    case 2:
      newProperty = PickProperty(vault, in);
      break;
    default:
      newProperty = p;
      p->AddRef();
  }
  static constexpr int32_t kKinds[] = {kVChangeApply, kVChangeScratch, kVChangeIgnore, 0};
  const uint8_t k = in.U8();
  const int32_t kind = k < 4 * 60 ? kKinds[k % 4] : static_cast<int32_t>(in.U32());
  ostrahost::CollectingSink* sink =
      (shape & 8) != 0 ? nullptr : ostrahost::CollectingSink::Create();
  const Record before = RecordOf(codec);
  mpeg2codec::OnPropertyChanged(oldProperty, newProperty, sink, context, kind);
  // A preview works on a copy: the codec's record must come out untouched.
  if (kind == kVChangeScratch && RecordOf(codec) != before) {
    std::fprintf(stderr, "a scratch-kind change callback wrote the codec's record\n");
    std::abort();
  }
  if (sink != nullptr) sink->Release();
  if (newProperty != nullptr) newProperty->Release();
  if (oldProperty != nullptr) oldProperty->Release();
}

void SendWindowString(CVPropertyVault* vault, ByteReader& in) {
  IVProperty* p = nullptr;
  vault->FindByID(mpeg2codec::kPropFrameRate, &p);
  if (p == nullptr) return;
  std::u16string text;
  for (uint8_t n = in.U8() % 24; n > 0; --n) {
    const uint8_t c = in.U8();
    // Mostly the characters a frame rate is typed with, sometimes anything.
    static constexpr char16_t kTyped[] = u"0123456789.,/ -+eE";
    text.push_back(c < 180 ? kTyped[c % 18] : static_cast<char16_t>(in.U16()));
  }
  if (const auto advanced = Query<CVPropertyAdvanced>(p)) {
    advanced->NotifyWindowStringChanged(text.c_str());
  }
  p->Release();
}

void ImportOwnTree(CMPEGVideoCodec* codec, CVPropertyVault* vault, IVServicesManager* services,
                   bool copied) {
  if (!copied) {
    codec->SetupProperties(vault);
    return;
  }
  auto* preset = new CVPropertyVault(services);
  uint32_t count = 0;
  vault->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    IVProperty* p = nullptr;
    if (vault->GetAt(i, &p) != 0 || p == nullptr) continue;
    IVProperty* copy = CloneOf(p);
    preset->Add(copy);
    copy->Release();
    p->Release();
  }
  codec->SetupProperties(preset);
  preset->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t switches = in.U8();
  {
    fuzzsupport::Host host((switches & 1) == 0, (switches & 2) != 0);
    CMPEGVideoCodec* codec = host.Codec();
    codec->SetupProperties(nullptr);
    // The callback's user data, as the codec registered it.
    void* context = const_cast<MPEG2CallbackContext*>(
        &static_cast<CMPEGVideoCodecMPEG2*>(codec)->CallbackContext());
    CVPropertyVault* vault = nullptr;
    codec->GetProperties(&vault);
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
      const uint8_t op = in.U8() % 8;
      if (op == 5) {
        SendWindowString(vault, in);
        continue;
      }
      if (op == 6) {
        if (in.U8() % 8 == 0) {
          codec->SetupProperties(nullptr);
        } else {
          RecordOf(codec);
        }
        continue;
      }
      if (op == 7) {
        ImportOwnTree(codec, vault, host.Services(), (in.U8() & 1) != 0);
        continue;
      }
      IVProperty* p = PickProperty(vault, in);
      if (p == nullptr) continue;
      const int cls = fuzzsupport::ClassOf(p);
      if (op <= 1) {
        StoreOffered(p, cls, in, true);
      } else if (op == 2) {
        StoreRaw(p, cls, in);
      } else {
        CallCallbackDirectly(codec, vault, p, cls, context, in);
      }
      p->Release();
    }
    vault->Release();
  }
  fuzzsupport::AbortIfAnythingAlive("edit sequence");
  return 0;
}
