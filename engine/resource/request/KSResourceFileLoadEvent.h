#pragma once
// Declares KSResourceFileLoadEvent: a load event of a file request.
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceLoadEvent.h"

namespace KSRS {

class KSResourceInfoOwner;

// A load event of a file request. It holds a handle on the info its key
// names, found when the event is made; the handle is empty when the key no
// longer names a live info (the info went back to the pool and may serve
// another request by now). Copies share the handle.
class KSResourceFileLoadEvent : public KSResourceLoadEvent {
public:
  KSResourceFileLoadEvent() = default;
  KSResourceFileLoadEvent(const KSResourceKey& key, int32_t result, void* owner, KSResourceInfoOwner* manager);
  KSResourceFileLoadEvent(const KSResourceFileLoadEvent&) = default;
  KSResourceFileLoadEvent& operator=(const KSResourceFileLoadEvent&) = default;
  ~KSResourceFileLoadEvent() override = default;

  const KSResourceFileHandle& GetHandle() const { return handle_; }

private:
  KSResourceFileHandle handle_;
};

} // namespace KSRS
