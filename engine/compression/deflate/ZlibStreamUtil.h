#pragma once
// The zlib glue every deflate stream shares: zlib's memory comes from the
// stream's engine allocator, never from the process heap.
#include <zlib.h>

#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Zlib {

// zlib's allocation hook: items × size bytes from the allocator passed as
// zlib's opaque pointer. A product beyond 32 bits is refused rather than
// wrapped into a smaller block.
voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size);
void ZlibFree(voidpf opaque, voidpf block);

// Installs the hooks with the allocator in a stream record.
inline void BindAllocator(z_stream& stream, KSKR::KSAllocator* allocator) {
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  stream.opaque = allocator;
}

// The name of a zlib result code, for diagnostics; any other code stops the
// program.
const char16_t* GetZlibResultName(int32_t code);

} // namespace KSCM::Zlib
