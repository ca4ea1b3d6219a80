// Counts heap allocations of the whole process (the benchmark binary replaces the
// global operator new), so each benchmark can report allocations per operation, and
// the bytes in use, so that a measurement can tell what one more object holds.
#pragma once

#include <cstdint>

namespace bench {
uint64_t AllocationCount();
// Bytes held by live blocks of operator new: as requested, and as the allocator
// sizes them (its usable size, which rounds each request up; its own bookkeeping
// and the counter's are in neither).
int64_t LiveRequestedBytes();
int64_t LiveHeapBytes();
}  // namespace bench
