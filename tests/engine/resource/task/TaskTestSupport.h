#pragma once
// Shared pieces of the task and stress tests: a fixture that runs the whole
// resource manager over files in a temporary folder, an output allocator
// that counts what it hands out, and a driver that runs one file task by hand
// on the test thread, as the scheduler would, with the real loader threads
// serving its open, read and close requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/task/FileTaskPool.h"
#include "engine/resource/task/FileTransferTask.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

namespace tasktest {

using loadtest::Bytes;

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Forwards to an engine heap, so that whoever frees a block through the heap
// that owns its address still finds it, and counts the blocks it hands out.
// A non-zero cap is reported as the total size.
class CountingAllocator : public KSKR::KSAllocator {
public:
  explicit CountingAllocator(KSKR::KSAllocator* target = KSGetRuntimeHeapAllocator()) : target_(target) {}

  std::atomic<uint64_t> allocations{0};
  std::atomic<uint64_t> lastSize{0};
  std::atomic<uint64_t> lastAlignment{0};
  // Allocations still to refuse.
  std::atomic<int32_t> refusals{0};
  size_t cap = 0;

  int32_t GetHeapId() override { return target_->GetHeapId(); }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t view) override { return target_->GetCapabilities(view); }
  size_t GetTotalSize() override { return cap; }
  size_t GetFreeSize() override { return target_->GetFreeSize(); }
  size_t GetLargestFreeBlockSize() override { return target_->GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() override { return target_->GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) override { return target_->GetBlockSize(block); }
  void* Allocate(size_t size) override { return AllocateAligned(size, 16); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    if (refusals.load() > 0 && refusals.fetch_sub(1) > 0) return nullptr;
    allocations.fetch_add(1);
    lastSize.store(size);
    lastAlignment.store(alignment);
    return target_->AllocateAligned(size, alignment);
  }
  void* Reallocate(void* block, size_t size) override { return target_->Reallocate(block, size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override {
    return target_->ReallocateAligned(block, size, alignment);
  }
  void Free(void* block) override { target_->Free(block); }
  void FreeAll() override {}
  void* AllocateBack(size_t size) override { return Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) override { return AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) override { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) override { Free(block); }
  bool CheckHeap() override { return target_->CheckHeap(); }
  bool Contains(void* address) override { return target_->Contains(address); }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) override { return target_->GetNextBlockInfo(info); }
  void Lock() override { target_->Lock(); }
  void Unlock() override { target_->Unlock(); }
  void* CheckBlock(void* block) override { return target_->CheckBlock(block); }

private:
  KSKR::KSAllocator* target_;
};

// The outcome of one request as its queue reported it.
struct Outcome {
  std::vector<int32_t> codes;
  Bytes data;
};

// Takes every event the queue holds now; a completion's bytes are copied.
inline void TakeEvents(KSRS::KSResourceFileLoadEventQueue* queue, std::map<intptr_t, Outcome>& out,
                       std::vector<intptr_t>* finishOrder = nullptr, size_t* finished = nullptr) {
  KSRS::KSResourceFileLoadEvent event;
  while (queue->PeekEvent(event)) {
    const intptr_t owner = reinterpret_cast<intptr_t>(event.GetOwner());
    const int32_t code = event.GetResult();
    Outcome& o = out[owner];
    o.codes.push_back(code);
    if (code == 1) {
      KSRS::KSResourceFileHandle handle = event.GetHandle();
      const auto* data = static_cast<const uint8_t*>(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
      if (data) o.data.assign(data, data + handle.GetBufferSize());
      handle.ReleaseBuffer();
    }
    if (code == 1 || code == 5 || (code < 0 && code != -247)) {
      if (finishOrder) finishOrder->push_back(owner);
      if (finished) ++*finished;
    }
    event = KSRS::KSResourceFileLoadEvent();
    queue->DiscardEvent();
  }
}

// The whole manager, started per test over a fresh file system and folder.
class PipelineTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    loadtest::SetProperty(u"Core.Resource.OnceReadSize", u"4096");
  }
  void TearDown() override {
    DestroyQueues();
    KSRS::KSResourceManager::Finalize();
    loadtest::EraseProperty(u"Core.Resource.OnceReadSize");
    loadtest::EraseProperty(u"Core.Resource.MaxFileLoadNum");
    iotest::IoTest::TearDown();
  }

  void Start(uint32_t infos = 256, KSRSD::TransferTaskManager::AllocationGate gate = nullptr, void* gateUser = nullptr,
             KSRSD::TransferTaskManager::ReleaseNotification release = nullptr, void* releaseUser = nullptr) {
    ASSERT_TRUE(KSRS::KSResourceManager::Initialize(KSGetRuntimeHeapAllocator(), 0, 0x180000, infos, 256, 10, 0, gate,
                                                    gateUser, release, releaseUser, 0));
  }
  static KSRS::KSResourceManagerImpl* Manager() { return KSRS::KSResourceManager::GetInstance(); }

  KSRS::KSResourceFileLoadEventQueue* Queue(int32_t priority) {
    KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
    EXPECT_NE(queue, nullptr);
    if (queue) queue->SetPriority(priority);
    queues_.push_back(queue);
    return queue;
  }
  void DestroyQueues() {
    for (auto* queue : queues_)
      KSDeleteObject(queue);
    queues_.clear();
  }

  std::u16string Path(const std::string& name) { return Folder16() + iotest::U16(name); }

  KSRS::KSResourceFileRequest MakeRequest(const std::string& name, uint8_t type = KSRS::KS_RESOURCE_TYPE_NONE,
                                          uint64_t begin = 0, uint64_t end = 0, intptr_t owner = 1) {
    KSRS::KSResourceFileRequest request(Path(name).c_str(), reinterpret_cast<void*>(owner));
    request.SetTypeByte(type);
    request.SetBeginOffset(begin);
    request.SetEndOffset(end);
    return request;
  }

  // Drains events until `owners` requests have a final code.
  std::map<intptr_t, Outcome> Collect(KSRS::KSResourceFileLoadEventQueue* queue, size_t owners,
                                      std::vector<intptr_t>* finishOrder = nullptr) {
    std::map<intptr_t, Outcome> out;
    size_t finished = 0;
    EXPECT_TRUE(loadtest::WaitUntil([&] {
      TakeEvents(queue, out, finishOrder, &finished);
      return finished >= owners;
    })) << "finished "
        << finished << " of " << owners;
    return out;
  }

  std::vector<KSRS::KSResourceFileLoadEventQueue*> queues_;
};

// Runs one file task on the calling thread. The task is taken from the
// manager's pool and set up for a queue that is never flushed, so the
// scheduler never sees it; the loaders serve it as usual and report through
// its status words.
class TaskDriver {
public:
  TaskDriver(KSRS::KSResourceManagerImpl* manager, KSRS::KSResourceFileLoadEventQueue* queue)
      : manager_(manager), queue_(queue) {}
  ~TaskDriver() { Finish(); }
  TaskDriver(const TaskDriver&) = delete;
  TaskDriver& operator=(const TaskDriver&) = delete;

  // Lends an info and sets a pooled task up, as the queue and the scheduler
  // do for a request.
  bool Setup(KSRS::KSResourceFileRequest& request, bool cacheOnly = false) {
    KSRS::KSResourceInfo* info = manager_->AcquireResourceInfo(request);
    if (!info) return false;
    info->SetFileQueue(queue_);
    handle_ = KSRS::KSResourceFileHandle(info);
    task_ = manager_->GetFileTaskPool()->Allocate();
    if (!task_) return false;
    return task_->Setup(queue_, manager_, manager_->GetTaskManager(), info, request, cacheOnly);
  }
  bool Start() { return task_->Start(); }

  // Updates the task as the scheduler does, completing it once it has
  // delivered, until the condition holds; false after a generous limit.
  bool UpdateUntil(const std::function<bool(KSRSD::FileTransferTask&)>& condition) {
    return loadtest::WaitUntil([&] {
      task_->Update();
      if (task_->IsDelivered() && !task_->HasFlag(KSRSD::kTaskCompleted) && completeOnDelivery) task_->Complete();
      return condition(*task_);
    });
  }
  bool RunToEnd() {
    return UpdateUntil([](KSRSD::FileTransferTask& task) { return task.HasFlag(KSRSD::kTaskFinalized); });
  }
  // Releases the task back to the pool, completing it first if needed.
  void Finish() {
    if (!task_) return;
    task_->Release(queue_->GetAllocator());
    manager_->GetFileTaskPool()->Return(task_);
    task_ = nullptr;
  }

  // The codes the queue holds now, oldest first; the events are discarded.
  std::vector<int32_t> TakeCodes() {
    std::vector<int32_t> codes;
    KSRS::KSResourceFileLoadEvent event;
    while (queue_->PeekEvent(event)) {
      codes.push_back(event.GetResult());
      event = KSRS::KSResourceFileLoadEvent();
      queue_->DiscardEvent();
    }
    return codes;
  }

  KSRSD::FileTransferTask& Task() { return *task_; }
  KSRS::KSResourceFileHandle& Handle() { return handle_; }
  Bytes Data() {
    const auto* data = static_cast<const uint8_t*>(handle_.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
    Bytes bytes;
    if (data) bytes.assign(data, data + handle_.GetBufferSize());
    handle_.ReleaseBuffer();
    return bytes;
  }

  // The scheduler completes a task as soon as it has delivered; a test that
  // wants to step in between turns this off.
  bool completeOnDelivery = true;

private:
  KSRS::KSResourceManagerImpl* manager_;
  KSRS::KSResourceFileLoadEventQueue* queue_;
  KSRSD::FileTransferTask* task_ = nullptr;
  KSRS::KSResourceFileHandle handle_;
};

} // namespace tasktest
