// Implements KSBackAllocator: presents the back end of an allocator with two ends as an ordinary allocator.
#include "engine/kernel/allocator/KSBackAllocator.h"

#include "engine/runtime/KSPanic.h"

namespace KSKR {

namespace {
constexpr const char* kSourceFile = "KSBackAllocator";
constexpr const char* kUnsupported = "Operation not supported";
} // namespace

void KSBackAllocator::FreeAll() { KS_PANIC(kSourceFile, 76, "%s", kUnsupported); }

void* KSBackAllocator::AllocateBack(size_t) { KS_PANIC(kSourceFile, 80, "%s", kUnsupported); }

void* KSBackAllocator::AllocateBackAligned(size_t, size_t) { KS_PANIC(kSourceFile, 85, "%s", kUnsupported); }

void* KSBackAllocator::ReallocateBack(void*, size_t) { KS_PANIC(kSourceFile, 90, "%s", kUnsupported); }

void* KSBackAllocator::ReallocateBackAligned(void*, size_t, size_t) { KS_PANIC(kSourceFile, 95, "%s", kUnsupported); }

void KSBackAllocator::FreeBack(void*) { KS_PANIC(kSourceFile, 100, "%s", kUnsupported); }

} // namespace KSKR
