// Counts heap allocations of the whole process (the benchmark binary replaces the
// global operator new), so each benchmark can report allocations per operation.
#pragma once

#include <cstdint>

namespace bench {
uint64_t AllocationCount();
}
