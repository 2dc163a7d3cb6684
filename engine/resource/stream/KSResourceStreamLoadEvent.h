#pragma once
// Declares KSResourceStreamLoadEvent: a load event of a stream request.
#include "engine/resource/request/KSResourceLoadEvent.h"
#include "engine/resource/stream/KSResourceStreamHandle.h"

namespace KSRS {

class KSResourceInfoOwner;

// A load event of a stream request. Code 3 announces a delivered buffer,
// which the client reaches through the event's handle (or its own). The
// handle is empty when the key no longer names a live info.
class KSResourceStreamLoadEvent : public KSResourceLoadEvent {
public:
  KSResourceStreamLoadEvent() = default;
  KSResourceStreamLoadEvent(const KSResourceKey& key, int32_t result, void* owner,
                            KSResourceStreamLoadEventQueue* queue, KSResourceInfoOwner* manager);
  KSResourceStreamLoadEvent(const KSResourceStreamLoadEvent&) = default;
  KSResourceStreamLoadEvent& operator=(const KSResourceStreamLoadEvent&) = default;
  ~KSResourceStreamLoadEvent() override = default;

  const KSResourceStreamHandle& GetHandle() const { return handle_; }
  uint64_t GetWord() const { return word_; }

private:
  KSResourceStreamHandle handle_;
  uint64_t word_ = 0;
};

} // namespace KSRS
