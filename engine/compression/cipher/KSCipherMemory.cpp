// Implements KSCipherMemory: how the cipher code makes, wipes and returns its objects.
#include "engine/compression/cipher/KSCipherMemory.h"

namespace KSCR::detail {

void WipeMemory(void* block, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
  for (size_t i = 0; i < size; ++i)
    p[i] = 0;
  // Keeps the stores ordered before whatever frees or reuses the block.
  __asm__ __volatile__("" : : "r"(block) : "memory");
}

} // namespace KSCR::detail
