// This file implements the command workers, their pair and the watchdog's
// exit listener.
#include "engine/graphics/dispatch/HGCommandWorker.h"

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/dispatch/HGRenderThreadMessages.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSTrace.h"

namespace KSHG {

namespace {

constexpr char16_t kMultiThreadedSetting[] = u"YEPO.HGSystem.MTRenderingEnabled";

// What a thread whose worker could not be made runs, so that destroying the
// never-started thread has something to run.
class IdleRunnable : public KSKR::KSRunnable {
public:
  void Run(KSKR::KSThreadContext&) override {}
};

bool MultiThreadedRenderingEnabled() {
  KSSY::KSRuntime* runtime = KSSY::KSRuntime::GetInstance();
  KSSY::KSPropertyTable* properties = runtime ? runtime->GetPropertyTable() : nullptr;
  return properties ? properties->GetBool(kMultiThreadedSetting, true) : true;
}

} // namespace

HGCommandWorker::HGCommandWorker(HGSystem* system, HGCommandBuffer* commandBuffers, KSKR::KSThread* thread)
    : system_(system), commandBuffers_(commandBuffers), thread_(thread) {
  if (thread_) multiThreaded_ = MultiThreadedRenderingEnabled();
}

void HGCommandWorker::Run(KSKR::KSThreadContext& context) {
  for (;;) {
    KSKR::KSThreadMessage* message = KSKR::KSThread::ReceiveMessage(context, true);
    if (!message) continue;
    const int32_t kind = message->GetId();
    if (kind == kHGWorkerExecDrawCommands) {
      auto* work = static_cast<HGExecDrawCommandsThreadMessage*>(message);
      Execute(work->drawItem, work->drawContext);
    }
    // The reply may free the message: nothing of it is read afterwards.
    KSKR::KSThread::ReplyMessage(context, message);
    if (kind == kHGWorkerQuit) return;
  }
}

void HGCommandWorker::Execute(HGDrawItem* item, HGDrawContext* context) {
  item->Record(*context);
  context->End();
  HGDestroyDrawContext(context);
  recorded_.fetch_add(1, std::memory_order_release);
  if (!multiThreaded_) return;
  // The render thread sleeps in WaitIdle until the count reaches 0. The
  // pair's count goes last, so a render thread it releases finds every
  // worker's own count at 0.
  if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_all();
  if (barrier_) barrier_->Done();
}

void HGCommandWorker::Submit(HGDrawItem* item) {
  HGDrawContext* context = system_->CreateDrawContext(item->GetDrawContextFactory());
  if (!context) {
    if (skipped_++ == 0) KSTraceCategory("HGCommandWorker", "no memory for a draw context: a draw item is skipped");
    return;
  }
  context->Begin();
  if (!multiThreaded_) {
    Execute(item, context);
    return;
  }
  auto* message = KSKR::KSCreateThreadMessage<HGExecDrawCommandsThreadMessage>(item, context);
  pending_.fetch_add(1, std::memory_order_acq_rel);
  if (barrier_) barrier_->Add();
  if (!message) {
    // Without a message the work still has to be done; doing it here keeps
    // the device contexts in order and pending right.
    Execute(item, context);
    return;
  }
  thread_->PostMessage(message);
}

void HGCommandWorker::WaitIdle() {
  // Blocking on the count instead of spinning leaves the render thread's
  // core to the workers while they record; the last one to finish wakes it.
  for (uint32_t pending = pending_.load(std::memory_order_acquire); pending != 0;
       pending = pending_.load(std::memory_order_acquire))
    pending_.wait(pending, std::memory_order_acquire);
}

void HGCommandWorker::Quit() {
  if (!thread_) return;
  if (auto* message = KSKR::KSCreateThreadMessage<KSKR::KSThreadMessage>(kHGWorkerQuit)) thread_->SendMessage(message);
}

bool HGCommandWorkers::Start(HGSystem* system, HGCommandBuffer* commandBuffers) {
  if (workers_[0]) return true;
  if (!barrier_.Initialize()) return false;
  KSKR::KSAllocator* allocator = system->GetAllocator();
  for (int32_t i = 0; i < kWorkerCount; ++i) {
    threads_[i] = KSNewObject<KSKR::KSThread>(allocator, nullptr, kStackSize, -1, "HG_Worker", uint64_t{0});
    workers_[i] = threads_[i] ? KSNewObject<HGCommandWorker>(allocator, system, commandBuffers, threads_[i]) : nullptr;
    if (!workers_[i]) {
      static IdleRunnable idle;
      if (threads_[i]) threads_[i]->SetRunnable(&idle);
      Stop();
      return false;
    }
    workers_[i]->JoinBarrier(&barrier_);
    threads_[i]->SetRunnable(workers_[i]);
    threads_[i]->SetPriority(kPriority);
    threads_[i]->Start();
  }
  next_ = 0;
  return true;
}

void HGCommandWorkers::Stop() {
  for (int32_t i = 0; i < kWorkerCount; ++i) {
    if (workers_[i]) {
      workers_[i]->WaitIdle();
      workers_[i]->Quit();
      stoppedRecorded_[i] += workers_[i]->GetRecordedCount();
    }
    // A thread never started (its worker could not be made) runs its null
    // runnable once in its destructor, which then joins it.
    KSDeleteObject(threads_[i]);
    KSDeleteObject(workers_[i]);
    threads_[i] = nullptr;
    workers_[i] = nullptr;
  }
}

void HGCommandWorkers::Submit(HGDrawItem* item) {
  workers_[next_]->Submit(item);
  next_ ^= 1;
}

void HGCommandDispatcherWatchdogFinishEvent::OnExit() {
  KSKR::KSScopedLock lock(lock_);
  if (thread_.IsNull() || !stop_) return;
  stop_->Stop();
  thread_.Wait(-1);
}

void HGCommandDispatcherWatchdogFinishEvent::Register(const KSKR::KSWin32ThreadHandle& thread,
                                                      HGWatchdogStopSignal* stop) {
  KSKR::KSScopedLock lock(lock_);
  thread_ = thread;
  stop_ = stop;
}

HGCommandDispatcherWatchdogFinishEvent& HGCommandDispatcherWatchdogFinishEvent::Get() {
  static HGCommandDispatcherWatchdogFinishEvent* const instance = new HGCommandDispatcherWatchdogFinishEvent();
  return *instance;
}

} // namespace KSHG
