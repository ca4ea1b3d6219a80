// The generic property interface, the interface IDs of the typed property classes,
// and the flag-word base.
//
// Ownership: every pointer a caller receives from QueryInterface, Clone, a vault
// look-up or a modified-property list carries one reference, which that caller
// gives back with Release. Pointers passed *into* a call are borrowed; a callee that
// keeps one takes its own reference.
//
// Threads: a property may be used from any thread, but not from two at once; the
// reference count alone is safe to change concurrently.
//
// Scenario, reading a typed value:
//   1. QueryInterface(kIIDLongProperty, &p) on the IVProperty;
//   2. static_cast<CVLongProperty*>(p)->GetCurValue(&v);
//   3. release p. A null p means the property is not of that class.
#pragma once

#include "host/VTypes.h"

namespace Quorvel {

// Interface IDs. QueryInterface answers exactly the ID of the property's own class
// (and kIIDPropertyAdvanced, which every property answers), never a relative's.
inline constexpr VGUID kIIDEnumProperty{
    0x0569B9CC, 0x8547, 0x4795, {0x86, 0x99, 0x1A, 0xBC, 0x5F, 0x13, 0x54, 0x7B}};
inline constexpr VGUID kIIDLongProperty{
    0x94CE1625, 0x3240, 0x4863, {0x84, 0x7A, 0x22, 0xED, 0x90, 0x58, 0xAE, 0xAB}};
inline constexpr VGUID kIIDFloatProperty{
    0x890A8A6C, 0xFCC1, 0x4313, {0x92, 0xCC, 0x0C, 0x5E, 0x50, 0xA0, 0x2B, 0x3B}};
inline constexpr VGUID kIIDBoolProperty{
    0xBA504199, 0x1DC4, 0x457F, {0xBF, 0xF2, 0xFD, 0x07, 0xA8, 0xA5, 0x73, 0x16}};
inline constexpr VGUID kIIDEnumLongProperty{
    0xE0EA88D5, 0x4327, 0x44B7, {0xA9, 0x60, 0x9A, 0x05, 0xCF, 0x1E, 0x44, 0xA1}};
inline constexpr VGUID kIIDPropertyAdvanced{
    0xD9110577, 0x9720, 0x4298, {0x8F, 0xEC, 0x89, 0xCD, 0xE3, 0xFD, 0xC4, 0x69}};
// The host's own: groups answer it. The module never asks for it.
inline constexpr VGUID kIIDGroupProperty{
    0x3F1C2A10, 0x6B7E, 0x4D21, {0x9A, 0x44, 0x5C, 0x10, 0x7E, 0x2B, 0x90, 0x01}};

class IVProperty {
 public:
  // Stores the same object seen as the class named by `iid` (one reference added),
  // or null and kVResultNoInterface.
  virtual VResult QueryInterface(const VGUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual VResult GetID(uint32_t* out) = 0;
  virtual VResult GetDataType(VDataType* out) = 0;
  // The current value only (never the choice list or range), so two properties of
  // one class compare equal byte for byte exactly when their values are equal.
  // With a null buffer only *size is set; otherwise *size must be at least the size.
  virtual VResult GetSerializedData(void* buffer, uint32_t* size) = 0;
  virtual VResult GetFlags(uint32_t* out) = 0;
  // Replaces *inout (which must point at this property) with a new counted copy; the
  // original is left as it was and keeps its references. The copy is not in any vault.
  virtual VResult Clone(IVProperty** inout) = 0;

 protected:
  ~IVProperty() = default;
};

// Second base of the enumerated, long and float property classes: the flag word.
// A word the plug-in never wrote is 0; once written, bit 0 set means the property
// applies to the current settings (mpeg2codec::AppliesNow reads both cases) and the
// other bits are the host's presentation hints.
class IVPropertyFlags {
 public:
  virtual VResult SetFlags(uint32_t flags) = 0;

 protected:
  ~IVPropertyFlags() = default;
};

}  // namespace Quorvel
