// The flag words the plug-in writes on its properties, and the one rule by which a
// host reads them. A flag word belongs to the property; the plug-in rewrites it on
// every refresh, so read it after each change rather than caching it.
#pragma once

#include <cstdint>

namespace mpeg2codec {

// Bits of a property's flag word.
constexpr uint32_t kFlagApplies = 0x1;     // the property applies to the current settings
constexpr uint32_t kFlagPresetOnly = 0x4;  // a property the plug-in reads from presets only
constexpr uint32_t kFlagWritten = 0x8;     // the plug-in has written this word

// The words the plug-in writes.
constexpr uint32_t kFlagsNotApplicable = kFlagWritten;                                         // 8
constexpr uint32_t kFlagsApplicable = kFlagWritten | kFlagApplies;                             // 9
constexpr uint32_t kFlagsPresetOnlyNotApplicable = kFlagWritten | kFlagPresetOnly;             // 12
constexpr uint32_t kFlagsPresetOnlyApplicable = kFlagsPresetOnlyNotApplicable | kFlagApplies;  // 13

// Group flags: the three everyday groups and the advanced one.
constexpr uint32_t kGroupFlagsStandard = 6;
constexpr uint32_t kGroupFlagsAdvanced = 10;

// Whether a panel shows the property as live. Many properties never get a flag word
// from the plug-in (it stays 0); they always apply.
constexpr bool AppliesNow(uint32_t flags) { return flags == 0 || (flags & kFlagApplies) != 0; }

}  // namespace mpeg2codec
