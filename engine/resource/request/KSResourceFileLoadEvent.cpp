// Implements KSResourceFileLoadEvent: a load event of a file request.
#include "engine/resource/request/KSResourceFileLoadEvent.h"

#include "engine/resource/request/KSResourceInfoOwner.h"

namespace KSRS {

KSResourceFileLoadEvent::KSResourceFileLoadEvent(const KSResourceKey& key, int32_t result, void* owner,
                                                 KSResourceInfoOwner* manager)
    : KSResourceLoadEvent(key, result, owner) {
  if (manager) handle_.Adopt(manager->FindResourceInfo(key));
}

} // namespace KSRS
