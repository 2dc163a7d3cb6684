// Implements KSResourceStreamLoadEvent: a load event of a stream request.
#include "engine/resource/stream/KSResourceStreamLoadEvent.h"

#include "engine/resource/request/KSResourceInfoOwner.h"

namespace KSRS {

KSResourceStreamLoadEvent::KSResourceStreamLoadEvent(const KSResourceKey& key, int32_t result, void* owner,
                                                     KSResourceStreamLoadEventQueue* queue,
                                                     KSResourceInfoOwner* manager)
    : KSResourceLoadEvent(key, result, owner) {
  if (manager) handle_.Adopt(manager->FindResourceInfo(key), queue);
}

} // namespace KSRS
