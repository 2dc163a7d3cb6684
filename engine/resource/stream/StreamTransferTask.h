#pragma once
// A transfer task that delivers a file, or a range of it, piece by piece in
// the stream buffers of its queue: each filled buffer goes to the resource
// info's output-buffer list and is announced with code 3; the task waits
// while the client holds every buffer and goes on when one comes back. A
// looping stream starts the range again at its end, endlessly or a given
// number of times.
#include <cstdint>

#include "engine/resource/stream/ChainedStreamRsrcRequest.h"
#include "engine/resource/task/TransferTask.h"

namespace KSRS {
class KSResourceManagerImpl;
class KSResourceStreamLoadEventQueue;
} // namespace KSRS

namespace KSRSD {

class StreamTransferTask : public TransferTask {
public:
  // Stream states beyond those shared with file tasks.
  static constexpr int32_t kStateWaitFirstBuffer = 12;
  // A loop count that is never counted down.
  static constexpr int32_t kEndless = 0x7FFFFFFF;

  // Why the data range could not be read.
  enum ErrorDetail : int32_t {
    kErrorNone = 0,
    kErrorInterpreterRefused = 6,
    kErrorRangeBackwards = 7,
    kErrorRangeEmpty = 10,
    // A compressed file whose plain data does not fit in one stream buffer.
    kErrorTooLargeForBuffer = 11,
  };

  StreamTransferTask();
  ~StreamTransferTask() override;

  // Takes the request over from a queue; false when the request is not valid.
  bool Setup(KSRS::KSResourceStreamLoadEventQueue* queue, KSRS::KSResourceManagerImpl* resourceManager,
             TransferTaskManager* manager, KSRS::KSResourceInfo* info, const KSRS::KSResourceStreamRequest& request);

  void NotifyLoadStarted() override;
  void PostResult() override;
  void NotifyCode6() override;
  void Release(KSKR::KSAllocator* allocator) override;
  // Runs the handler of the current state once; true.
  bool Update() override;
  bool Start() override;
  void ResetForRetry() override;
  bool IsExemptFromLoadLimit() const override { return true; }
  void Complete() override {}

  void SetSuspend() { SetFlag(kTaskSuspendRequested); }
  void ClearSuspend() { ClearFlag(kTaskSuspendRequested); }
  void IssueStreamRead(uint64_t size);

  KSRS::KSResourceStreamLoadEventQueue* GetParentQueue() const { return queue_; }
  bool GetLoopFlag() const { return loopFlag_ != 0; }
  int32_t GetLoopCount() const { return loopCount_; }
  int32_t GetErrorDetail() const { return errorDetail_; }
  const ChainedStreamRsrcRequest& GetRequest() const { return request_; }

private:
  void Post(int32_t code);
  void IssueOpen();
  void HandleFileOpen();
  void HandlePrepare();
  void HandleLoading();
  void HandleLoopEnd();
  void HandleSuspended();
  void HandleForceTerminate();
  void HandleWaitFirstBuffer();
  void HandleWaitNextBuffer();
  void HandleWaitClose();
  void NextRead();
  void Fail(int32_t detail);
  // Cancelled by the client, or the pipeline is shutting down.
  bool StopRequested();
  bool IsReadComplete() const;
  bool IsHeaderPhase() const;
  bool TakeBuffer();
  uint64_t NextReadSize() const;
  void ResetLoopCount();
  // A buffer taken but never delivered goes back to the queue.
  void ReturnHeldBuffer();

  KSRS::KSResourceStreamLoadEventQueue* queue_ = nullptr;
  uint8_t loopFlag_ = 0;
  int32_t loopCount_ = 0;
  uint8_t* currentBuffer_ = nullptr;
  uint64_t bufferSize_ = 0;
  uint64_t spaceLeft_ = 0;
  ChainedStreamRsrcRequest request_;
  // The current buffer is the task's (not yet handed to the client).
  bool bufferHeld_ = false;
  // The data range is a compressed container, decoded whole into one buffer.
  bool compressed_ = false;
  uint64_t headerLength_ = 0;
  int32_t errorDetail_ = kErrorNone;
};

} // namespace KSRSD
