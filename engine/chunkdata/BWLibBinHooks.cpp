// This file implements the library's default allocation hooks and blocks.
#include "engine/chunkdata/BWLibBinHooks.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace BWLibBin {
namespace {

constexpr size_t kCountHeaderSize = sizeof(int64_t);

void* DefaultAlloc(size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void DefaultFree(void* block) { std::free(block); }

} // namespace

AllocHookFunction AllocHook = DefaultAlloc;
FreeHookFunction FreeHook = DefaultFree;

void* AllocBlock(size_t elementSize, int64_t count) {
  if (count < 0) throw std::bad_alloc();
  const auto elements = static_cast<uint64_t>(count);
  const uint64_t limit = std::numeric_limits<size_t>::max() - kCountHeaderSize;
  if (elementSize != 0 && elements > limit / elementSize) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(AllocHook(kCountHeaderSize + elements * elementSize));
  std::memcpy(block, &count, sizeof count);
  return block + kCountHeaderSize;
}

void FreeBlock(void* data) {
  if (data) FreeHook(static_cast<unsigned char*>(data) - kCountHeaderSize);
}

int64_t BlockCount(const void* data) {
  if (!data) return 0;
  int64_t count;
  std::memcpy(&count, static_cast<const unsigned char*>(data) - kCountHeaderSize, sizeof count);
  return count;
}

} // namespace BWLibBin
