#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"

#include "engine/compression/KSOwnedObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Edge {

EdgeCompressionAttributeAccessor::EdgeCompressionAttributeAccessor(const KSAttributeChunkHead* chunk,
                                                                   KSKR::KSAllocator* allocator)
    : chunk_(chunk), allocator_(allocator) {
  if (!chunk || !allocator)
    KS_PANIC("Source/EdgeCompressionAttributeAccessor", 41, "有効なバッファ、アロケータではありません。");
  const uint32_t chunkSize = chunk->GetSize();
  const uint64_t available = chunkSize > sizeof(KSAttributeChunkHead) ? chunkSize - sizeof(KSAttributeChunkHead) : 0;
  const uint8_t* table = chunk->GetPayload();
  switch (ProbeEdgeSeekTableVersion(table, available)) {
  case 0x00010000:
    reader_ = KSNewObject<EdgeCompressionSeekTableAccessor_1_0_0>(allocator, table, available);
    break;
  case 0x00010100:
    reader_ = KSNewObject<EdgeCompressionSeekTableAccessor_1_1_0>(allocator, table, available);
    break;
  default:
    break;
  }
}

void EdgeCompressionAttributeAccessor::Release() {
  KSCM::detail::DestroyOwned(reader_, allocator_);
  reader_ = nullptr;
}

} // namespace KSCM::Edge
