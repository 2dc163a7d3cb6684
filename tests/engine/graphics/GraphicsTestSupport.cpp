// The graphics tests' shared pieces: the probe's runtime class and a global
// allocation counter.
#include "tests/engine/graphics/GraphicsTestSupport.h"

#include <cstdlib>
#include <new>

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

// Left unregistered on purpose: its names stay null.
KSRF::KSRuntimeClass* graphics_test::ProbeEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ProbeEntity>::GetInstance();
}

namespace {
thread_local uint64_t t_allocations = 0;
}

uint64_t graphics_test::ThreadHeapAllocations() { return t_allocations; }

void* operator new(size_t size) {
  ++t_allocations;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
