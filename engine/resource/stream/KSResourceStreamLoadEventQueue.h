#pragma once
// Declares KSResourceStreamLoadEventQueue: the stream-request queue.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/manager/KSResourceEventList.h"
#include "engine/resource/manager/KSResourceLoadEventQueue.h"
#include "engine/resource/request/KSResourceOutputBufferHost.h"
#include "engine/resource/stream/KSResourceStreamHandle.h"
#include "engine/resource/stream/KSResourceStreamLoadEvent.h"
#include "engine/resource/stream/KSResourceStreamRequest.h"
#include "engine/resource/stream/StreamBufferPool.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {
class StreamTaskPool;
struct TransferTaskTable;
} // namespace KSRSD

namespace KSRS {

// The stream-request queue. It owns a fixed set of equal stream buffers;
// its tasks fill them one at a time and hand them to the client through
// the request's info, announcing each with a load event of code 3. Unlike
// file queues, every registered stream queue is served in every scheduler
// pass, also while file requests are held.
class KSResourceStreamLoadEventQueue : public KSResourceLoadEventQueue, public KSResourceOutputBufferHost {
public:
  KSResourceStreamLoadEventQueue(KSResourceManagerImpl* manager, KSKR::KSAllocator* allocator);
  ~KSResourceStreamLoadEventQueue() override;

  bool Initialize(uint32_t capacity, KSRSD::StreamTaskPool* pool);
  // Ends every stream of the queue and gives the buffers up. Infos that
  // still hold buffers of the queue let go of them: handles that outlive
  // the queue release their infos without touching it.
  bool Finalize();

  // The request receives its key when it is accepted.
  KSResourceStreamHandle RequestStream(KSResourceStreamRequest& request);
  // Registers the queue with the scheduler, even with nothing queued.
  bool Flush() override;
  bool PushEvent(const KSResourceKey& key, int32_t result, void* owner) override;
  bool PeekEvent(KSResourceStreamLoadEvent& event);
  void DiscardEvent();
  uint64_t CountEvents();

  // Size and count of the buffers; the block comes from the allocator, or
  // from the queue's when none is given. False when it cannot be made, or
  // while buffers of an earlier set are still out.
  bool SetStreamBuffers(uint64_t size, uint32_t count, KSKR::KSAllocator* allocator);
  // Stream tasks take buffers here; null when none is free.
  void* TakeStreamBuffer();
  // A pointer outside the buffer block stops the program. A buffer that is
  // not out (given back twice, or not the start of a buffer) is refused and
  // changes nothing.
  void ReturnStreamBuffer(void* buffer) override;
  // As ReturnStreamBuffer; true when the buffer was taken back.
  bool TryReturnStreamBuffer(void* buffer);
  uint64_t GetStreamBufferSize() { return buffers_.GetBufferSize(); }
  uint32_t GetStreamBufferCount() { return buffers_.GetBufferCount(); }
  uint32_t GetFreeStreamBufferCount() { return buffers_.GetFreeCount(); }

  void CancelStream(KSResourceInfo* info);
  void PauseStream(KSResourceInfo* info);
  void ResumeStream(KSResourceInfo* info);

  // Scheduler side.
  void ProcessRequests();
  uint64_t CountQueuedRequests();
  // Cancels the info's task without waking the scheduler.
  void CancelTaskOf(KSResourceInfo* info);
  KSRSD::TransferTaskTable* GetTaskTable() const { return table_; }

private:
  struct Request {
    int32_t command;
    KSResourceInfo* info;
    KSResourceStreamRequest request;
  };
  enum class TaskAction { Cancel, Suspend, Resume };

  void CreateTask(const Request& entry);
  void ActOnTask(KSResourceInfo* info, TaskAction action);
  // An info whose request never got a task still has to be finished, or it
  // could never go back to the pool.
  void AbandonInfo(KSResourceInfo* info);
  // Under the request lock.
  void RememberInfo(KSResourceInfo* info);
  void ForgetInfos();

  KSRSD::TransferTaskTable* table_ = nullptr;
  KSRSD::StreamTaskPool* pool_ = nullptr;
  KSResourceEventList<KSResourceStreamLoadEvent> events_;
  KSUT::KSVector<Request>* requests_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> requestLock_;
  // Every info ever bound to the queue; infos live as long as the manager,
  // which outlives its queues.
  KSUT::KSVector<KSResourceInfo*>* boundInfos_ = nullptr;
  KSRSD::StreamBufferPool buffers_;
};

} // namespace KSRS
