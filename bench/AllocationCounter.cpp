/*
 * Replaces the global operator new and delete forms that take no alignment, so that heap use can
 * be measured across the process. The new forms go through Allocate, which writes the requested
 * size in front of the block and adds to three shared atomics; the delete forms go through Free,
 * which reads that size back and subtracts it. The bench functions return the current totals.
 */
#include "AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Free leaves this one alone, so the difference of two readings counts allocations made, not
// blocks still live.
std::atomic<uint64_t> allocations{0};
std::atomic<int64_t> requestedBytes{0};
std::atomic<int64_t> usableBytes{0};

// Each block starts with the size requested, so that an unsized delete can count it
// off; the block handed out keeps the alignment that operator new promises.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(kPrefix + size);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  allocations.fetch_add(1, std::memory_order_relaxed);
  requestedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  // With a 16-byte prefix, a request for 20 bytes becomes malloc(36); if the allocator makes 40
  // usable, 24 are added here.
  usableBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block) - kPrefix),
                        std::memory_order_relaxed);
  return static_cast<char*>(block) + kPrefix;
}

void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  // The pointer must come from Allocate, as the size is read just below it. Both amounts are taken
  // before std::free, after which the block may not be read.
  void* block = static_cast<char*>(p) - kPrefix;
  requestedBytes.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(block)),
                           std::memory_order_relaxed);
  usableBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block) - kPrefix),
                        std::memory_order_relaxed);
  std::free(block);
}
}  // namespace

uint64_t bench::AllocationCount() { return allocations.load(std::memory_order_relaxed); }
int64_t bench::LiveRequestedBytes() { return requestedBytes.load(std::memory_order_relaxed); }
int64_t bench::LiveHeapBytes() { return usableBytes.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
