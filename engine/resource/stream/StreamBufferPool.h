#pragma once
// The equal stream buffers of one stream queue, carved from one block. The
// scheduler thread takes buffers for its stream tasks while client threads
// give them back, so both vectors sit under the pool's own lock, which is
// taken last of all locks and never held while calling out.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

class StreamBufferPool {
public:
  enum class ReturnOutcome {
    Accepted,
    // The address lies outside the pool's block.
    OutOfRange,
    // Inside the block but not a buffer that is out: returned already, or
    // not the start of a buffer.
    NotInUse,
  };

  StreamBufferPool() = default;
  StreamBufferPool(const StreamBufferPool&) = delete;
  StreamBufferPool& operator=(const StreamBufferPool&) = delete;
  ~StreamBufferPool() { Destroy(); }

  // False when size or count is 0, their product overflows, or memory
  // cannot be had; the pool is then empty.
  bool Create(KSKR::KSAllocator* allocator, uint64_t size, uint32_t count);
  void Destroy();
  bool IsCreated();

  // The most recently freed buffer; null when every buffer is out.
  void* Take();
  ReturnOutcome Return(void* buffer);

  uint64_t GetBufferSize();
  uint32_t GetBufferCount();
  uint32_t GetFreeCount();
  uint32_t GetInUseCount();

private:
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSKR::KSAllocator* allocator_ = nullptr;
  uint8_t* base_ = nullptr;
  uint64_t total_ = 0;
  uint64_t bufferSize_ = 0;
  uint32_t bufferCount_ = 0;
  KSUT::KSVector<void*>* free_ = nullptr;
  KSUT::KSVector<void*>* inUse_ = nullptr;
};

} // namespace KSRSD
