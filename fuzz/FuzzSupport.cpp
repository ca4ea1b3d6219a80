#include "FuzzSupport.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"

namespace fuzzsupport {

using namespace Quorvel;

uint8_t ByteReader::U8() { return mPos < mSize ? mData[mPos++] : 0; }

uint16_t ByteReader::U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }

uint32_t ByteReader::U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

uint64_t ByteReader::U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }

double ByteReader::F64() {
  const uint64_t bits = U64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint32_t ByteReader::EdgyU32() {
  static constexpr uint32_t kEdges[] = {
      0,  1,  2,   3,   4,   5,   7,    8,          10,         15,         16,
      31, 32, 100, 480, 576, 720, 1920, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
  const uint8_t pick = U8();
  if (pick < std::size(kEdges)) return kEdges[pick];
  return pick < 200 ? pick - std::size(kEdges) : U32();
}

uint64_t ByteReader::EdgyU64() {
  static constexpr uint64_t kEdges[] = {0x100000000ull, 0x7fffffffffffffffull,
                                        0x8000000000000000ull, 0xffffffffffffffffull,
                                        0x1ffffffffull};
  const uint8_t pick = U8();
  if (pick < std::size(kEdges)) return kEdges[pick];
  return pick < 128 ? EdgyU32() : U64();
}

double ByteReader::EdgyF64() {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double kEdges[] = {
      0.0,      -0.0,    1.0,      -1.0,         std::nan(""),          kInf,  -kInf, DBL_MAX,
      -DBL_MAX, DBL_MIN, 4.9e-324, 2147483648.0, 9223372036854775808.0, 1e300, 0.5,   1.5,
      4.0,      15.0,    80.0,     100.0,        -4294967296.0};
  const uint8_t pick = U8();
  if (pick < std::size(kEdges)) return kEdges[pick];
  return pick < 128 ? static_cast<double>(pick) / 4.0 : F64();
}

Host::Host(bool notifying, bool demotingClient) {
  static const mpeg2session::PluginModule linked(&CreateMPEGVideoCodec, "the linked plug-in");
  lumocore::config::SetClientName(demotingClient ? u"Corvane fuzz host" : u"mpeg2-fuzz");
  mpeg2session::SessionOptions options;
  options.notifying = notifying;
  options.setUp = false;
  mSession.emplace(linked, options);
  if (!mSession->Ok()) {
    std::fprintf(stderr, "%s\n", mSession->ErrorText().c_str());
    std::abort();
  }
}

Host::~Host() {
  if (mSession->ReleaseCodec() != 0) {
    std::fprintf(stderr, "the host's last Release of the codec did not return 0\n");
    std::abort();
  }
}

void AbortIfAnythingAlive(const char* where) {
  if (ostrahost::LiveObjectCount() == 0) return;
  std::fprintf(stderr, "%s: host objects still alive: %s\n", where,
               mpeg2session::LiveObjectsText().c_str());
  std::abort();
}

uint32_t KnownPropertyID(uint32_t index) {
  constexpr size_t kCount = std::size(mpeg2codec::kPropertyNames);
  const uint32_t id = mpeg2codec::kPropertyNames[index % kCount].id;
  // Distance tables are named by their first ID; the other six follow it.
  if (mpeg2codec::IsDistanceTableID(id)) return id + (index / kCount) % 8;
  return id;
}

int ClassOf(IVProperty* property) {
  static const VGUID* const kInterfaces[] = {&kIIDGroupProperty,    &kIIDEnumProperty,
                                             &kIIDEnumLongProperty, &kIIDLongProperty,
                                             &kIIDFloatProperty,    &kIIDBoolProperty};
  for (int cls = 0; cls < 6; ++cls) {
    if (ostrahost::Query<CVPropertyAdvanced>(property, *kInterfaces[cls])) return cls;
  }
  return -1;
}

IVProperty* MakeHostileProperty(int cls, uint32_t id, VDataType dataType, ByteReader& in) {
  const uint8_t shape = in.U8();
  switch (cls) {
    case 1: {
      auto* p = new CVEnumProperty(u"", u"", 0, id, nullptr, nullptr, dataType);
      const uint64_t choice = in.EdgyU64();
      if ((shape & 1) == 0) p->AddEnumString64(u"choice", choice);
      if ((shape & 2) == 0) p->SetDirectCurSelById64(choice);
      return p;
    }
    case 2: {
      auto* p = new CVEnumLongProperty(u"", u"", 0, id, nullptr, nullptr);
      const uint32_t value = in.EdgyU32();
      if ((shape & 1) == 0) p->AddEnumLongValue(value);
      if ((shape & 2) == 0) p->SetDirectCurSelLongValue(value);
      return p;
    }
    case 3: {
      const uint32_t value = in.EdgyU32();
      const bool narrow = (shape & 1) != 0;
      return new CVLongProperty(u"", u"", 0, id, dataType, value, value, narrow ? value : 0,
                                narrow ? value : 0xffffffffu, nullptr, nullptr);
    }
    case 4: {
      const double value = in.EdgyF64();
      return new CVFloatProperty(u"", u"", 0, id, dataType, value, value, -DBL_MAX, DBL_MAX,
                                 nullptr, nullptr);
    }
    case 5:
      return new CVBoolProperty(u"", u"", 0, id, in.U8(), 0, nullptr, nullptr);
    default:
      return new CVGroupProperty(u"", u"", 0, id, shape, 0, nullptr, nullptr);
  }
}

}  // namespace fuzzsupport
