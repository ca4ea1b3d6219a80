// Result codes of the module. Codes returned by host operations pass through
// unchanged; these are the module's own.
#pragma once

#include <cstdint>

namespace mpeg2codec {

constexpr uint32_t kResultOK = 0;
constexpr uint32_t kResultMissingArgument = 0xc0080001;    // a null argument
constexpr uint32_t kResultMissingService = 0xc0080003;     // construction without a host service
                                                           // or registry; mismatched properties
constexpr uint32_t kResultNotConstructed = 0xc0090001;     // setup without string service or
                                                           // services manager
constexpr uint32_t kResultIncompleteEncoder = 0xc00b0002;  // an encoder table entry is null
constexpr uint32_t kResultMissingInterface = 0xc00d0002;   // property lacks the typed interface
constexpr uint32_t kResultAllocationFailed = 0xc0010005;   // exception in allocation or copy

}  // namespace mpeg2codec
