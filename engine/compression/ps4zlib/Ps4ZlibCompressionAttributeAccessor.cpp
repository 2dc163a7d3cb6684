#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"

#include "engine/compression/KSOwnedObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Ps4Zlib {

Ps4ZlibCompressionAttributeAccessor::Ps4ZlibCompressionAttributeAccessor(const KSAttributeChunkHead* chunk,
                                                                         KSKR::KSAllocator* allocator)
    : chunk_(chunk), allocator_(allocator) {
  if (!chunk || !allocator)
    KS_PANIC("Source/Ps4Zlib/Ps4ZlibCompressionAttributeAccessor", 41, "有効なバッファ、アロケータではありません。");
  const uint32_t chunkSize = chunk->GetSize();
  const uint64_t available = chunkSize > sizeof(KSAttributeChunkHead) ? chunkSize - sizeof(KSAttributeChunkHead) : 0;
  const uint8_t* table = chunk->GetPayload();
  switch (ProbePs4ZlibSeekTableVersion(table, available)) {
  case 0x00010000:
    reader_ = KSNewObject<Ps4ZlibCompressionSeekTableAccessor_1_0_0>(allocator, table, available);
    break;
  case 0x00010100:
    reader_ = KSNewObject<Ps4ZlibCompressionSeekTableAccessor_1_1_0>(allocator, table, available);
    break;
  default:
    break;
  }
}

void Ps4ZlibCompressionAttributeAccessor::Release() {
  KSCM::detail::DestroyOwned(reader_, allocator_);
  reader_ = nullptr;
}

} // namespace KSCM::Ps4Zlib
