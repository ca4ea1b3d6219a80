// What both fuzz targets share: a reader that turns the fuzzer's bytes into
// numbers (never failing: an exhausted input reads as zeros), a host stood up the
// way a real one does it, hostile values, and the check that an input left no host
// object alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/Properties.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2session/Session.h"

namespace fuzzsupport {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Empty() const { return mPos >= mSize; }
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  double F64();
  // Mostly values that sit on the edges (0, 2^31, 2^63, NaN, infinities, the
  // catalogue's own limits), sometimes raw bits.
  uint32_t EdgyU32();
  uint64_t EdgyU64();
  double EdgyF64();

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// One codec from the exported factory, not yet set up, with its own registry and
// services manager (a host session). Without `notifying` the manager names no
// registry, so edits through the notifying setters reach no callback. The client
// name decides the host switch the codec reads at construction.
class Host {
 public:
  Host(bool notifying, bool demotingClient);
  // Aborts unless its Release of the codec is the last one.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  CMPEGVideoCodec* Codec() const { return mSession->Codec(); }
  Quorvel::IVServicesManager* Services() const { return mSession->Services(); }
  Quorvel::IVPropertyChangeRegistry* Registry() const { return mSession->Registry(); }

 private:
  std::optional<mpeg2session::CodecSession> mSession;
};

// Aborts, naming the classes still alive, unless no host object is alive.
void AbortIfAnythingAlive(const char* where);

// The IDs the plug-in creates or reads from presets; `index` wraps.
uint32_t KnownPropertyID(uint32_t index);

// The property's class, as the index of its interface: 0 group, 1 enum,
// 2 enumlong, 3 long, 4 float, 5 bool; -1 when it answers none.
int ClassOf(Quorvel::IVProperty* property);

// A property of class `cls` (as ClassOf numbers them) with `id` and a value read
// from `in`, built without services so that it never notifies. Constructors do not
// validate, so NaN, values outside the range and missing selections all get in.
Quorvel::IVProperty* MakeHostileProperty(int cls, uint32_t id, Quorvel::VDataType dataType,
                                         ByteReader& in);

}  // namespace fuzzsupport
