#pragma once
// Declares KSResourceStreamHandle: the handle of a stream request.
#include <cstdint>

#include "engine/resource/request/KSResourceHandle.h"

namespace KSRS {

class KSResourceStreamLoadEventQueue;

// The handle of a stream request: the resource info plus the stream queue
// that owns the info's buffers. Delivered buffers queue up in the info,
// oldest first; the client reads the oldest and gives it back, which frees
// it for a later piece. When the last reference to the info goes, the
// stream is cancelled and every buffer still held goes back to the queue.
class KSResourceStreamHandle : public KSResourceHandle {
public:
  KSResourceStreamHandle() = default;
  // Binds the info to the queue when both are given.
  KSResourceStreamHandle(KSResourceInfo* info, KSResourceStreamLoadEventQueue* queue);
  KSResourceStreamHandle(const KSResourceStreamHandle& other) = default;
  KSResourceStreamHandle& operator=(const KSResourceStreamHandle& other);
  ~KSResourceStreamHandle() override = default;

  // Drops the reference and forgets the info.
  void Reset() override { Release(); }
  void Release();

  // Gives the oldest delivered buffer back to the queue; false when the
  // info holds none.
  bool ReturnBuffer();
  void ReturnAllBuffers();
  void Pause();
  void Resume();
  bool IsStreamEnded() const { return GetInfo() && GetInfo()->IsStreamEnded(); }
  KSResourceStreamLoadEventQueue* GetQueue() const { return queue_; }

  // Takes over a reference already counted for this handle, with its queue.
  void Adopt(KSResourceInfo* info, KSResourceStreamLoadEventQueue* queue);

private:
  KSResourceStreamLoadEventQueue* queue_ = nullptr;
};

} // namespace KSRS
