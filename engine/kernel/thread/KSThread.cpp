// Implements KSThread: engine threads: a named OS thread that runs one runnable and owns a FIFO queue of messages.
#include "engine/kernel/thread/KSThread.h"

#include <atomic>
#include <cstring>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/thread/FloatMode.h"
#include "platform/os/thread/ThreadControl.h"

namespace KSKR {

namespace {

constexpr const char* kThreadSource = "KSThread";
constexpr const char* kUnnamed = "unnamed";

// The scheduler's niceness for each priority level, idle to time critical.
constexpr int32_t kNiceness[] = {19, 10, 5, 0, -5, -10, -20};

void PrepareFloatingPoint() { platform::os::EnableFlushDenormals(); }

} // namespace

// Messages ------------------------------------------------------------------------

void KSThreadMessage::DestroyAndFree() {
  void* block = heapBlock_;
  this->~KSThreadMessage();
  if (block) KSGetSystemHeapAllocator()->Free(block);
}

// Thread handle ---------------------------------------------------------------------

bool KSWin32ThreadHandle::Create(platform::os::ThreadEntry entry, void* argument, uint64_t stackSize) {
  if (thread_) return false;
  auto* thread = KSNewObject<platform::os::Thread>(KSGetRuntimeHeapAllocator());
  if (!thread) return false;
  if (!thread->Create(entry, argument, stackSize, false)) {
    KSDeleteObject(thread);
    return false;
  }
  thread_ = thread;
  return true;
}

uint32_t KSWin32ThreadHandle::GetThreadId() const { return thread_ ? thread_->Id() : 0; }

bool KSWin32ThreadHandle::Wait(int32_t timeoutMicroseconds) const {
  return thread_ && thread_->Join(KSTimeoutToMilliseconds(timeoutMicroseconds)) == platform::os::WaitResult::Signaled;
}

bool KSWin32ThreadHandle::IsRunning() const { return thread_ && !thread_->HasExited(); }

void KSWin32ThreadHandle::Close() {
  if (!thread_) return;
  KSDeleteObject(thread_);
  thread_ = nullptr;
}

// Thread ------------------------------------------------------------------------------

KSThread::KSThread(KSRunnable* runnable, uint64_t stackSize, int32_t, const char* name, uint64_t temporaryHeapSize)
    : runnable_(runnable), temporaryHeapSize_(temporaryHeapSize) {
  queueLock_.Initialize();
  messageSignal_.Initialize(false);
  context_.SetThread(this);
  name_ = name ? name : kUnnamed;
  if (!queueLock_.IsCreated() || !messageSignal_.IsCreated())
    KS_PANIC(kThreadSource, __LINE__, "Sync object creation fault");
  // The thread starts at once but waits at the start gate, after it has
  // published its kernel id.
  if (!handle_.Create(ThreadProc, this, stackSize)) KS_PANIC(kThreadSource, __LINE__, "Thread creation fault");
  threadId_ = handle_.GetThreadId();
}

KSThread::~KSThread() {
  if (!handle_.IsNull()) {
    if (!IsStarted()) {
      Start();
      handle_.Wait(KS_INFINITE);
    } else if (handle_.IsRunning()) {
      if (GetCurrentThreadId() == threadId_) {
        // From its own OnExit the thread no longer touches the object after
        // this; from inside Run it would.
        queueLock_.Lock(KS_INFINITE);
        const bool closed = closed_;
        queueLock_.Unlock();
        if (!closed) KS_PANIC(kThreadSource, __LINE__, "Thread object destroyed by its own thread while it runs.");
      } else {
        handle_.Wait(KS_INFINITE);
      }
    }
    handle_.Close();
  }
  CompleteLeftovers();
  messageSignal_.Finalize();
  queueLock_.Finalize();
}

void KSThread::Start() {
  started_.store(true, std::memory_order_release);
  startGate_.Set();
}

bool KSThread::Wait(int32_t timeoutMicroseconds) { return handle_.Wait(timeoutMicroseconds); }

int32_t KSThread::SetPriority(int32_t level) {
  if (level < 0 || level >= static_cast<int32_t>(sizeof kNiceness / sizeof kNiceness[0])) return 0;
  // The thread publishes its id right after it begins, Start or not.
  kernelThreadId_.wait(0, std::memory_order_acquire);
  return platform::os::SetThreadNiceness(kernelThreadId_.load(std::memory_order_acquire), kNiceness[level]) ? 1 : 0;
}

void KSThread::SetName(const char* name) {
  queueLock_.Lock(KS_INFINITE);
  name_ = name ? name : kUnnamed;
  queueLock_.Unlock();
}

uint32_t KSThread::ThreadProc(void* argument) {
  if (!argument) KS_PANIC(kThreadSource, __LINE__, "Thread Execution failure");
  auto* self = static_cast<KSThread*>(argument);
  self->kernelThreadId_.store(platform::os::CurrentKernelThreadId(), std::memory_order_release);
  self->kernelThreadId_.notify_all();
  self->startGate_.Wait(platform::os::kInfinite);

  PrepareFloatingPoint();
  detail::t_kernelState.engineThread = true;
  KSSetThreadTemporaryHeapSize(self->temporaryHeapSize_);
  char shortName[16];
  self->queueLock_.Lock(KS_INFINITE);
  std::strncpy(shortName, self->name_.c_str(), sizeof shortName - 1);
  self->queueLock_.Unlock();
  shortName[sizeof shortName - 1] = '\0';
  platform::os::SetCurrentThreadName(shortName);

  try {
    if (!self->runnable_)
      KS_PANIC(kThreadSource, __LINE__, "Runtime error. Thread has no runnable target on execution.");
    self->runnable_->Run(self->context_);
    self->queueLock_.Lock(KS_INFINITE);
    self->closed_ = true;
    self->queueLock_.Unlock();
    // OnExit may end the object's life: nothing touches it afterwards.
    self->OnExit(true);
  } catch (const kestrane2::KSPanicException& panic) {
    // No handler frame on this thread took the panic: it ends the process
    // with its message, as a panic outside throw mode does.
    platform::os::DebugOutput("---------------------------------\n[Kestrane2 Panic] uncaught on an engine thread\n");
    platform::os::DebugOutput(panic.GetMessage());
    platform::os::DebugOutput("\n---------------------------------\n");
    platform::os::AbortWithCoreDump();
  }
  return 0;
}

void KSThread::OnExit(bool) {
  while (KSThreadMessage* message = TakeOldest())
    ReplyMessage(context_, message);
  KSDestroyThreadTemporaryHeap();
}

// The queue runs from the newest message to the oldest; receivers take from
// the oldest end.
void KSThread::Enqueue(KSThreadMessage* message) {
  message->newer_ = nullptr;
  message->older_ = newest_;
  if (newest_)
    newest_->newer_ = message;
  else
    oldest_ = message;
  newest_ = message;
  message->queued_ = true;
  messageSignal_.Set(true);
}

void KSThread::Unlink(KSThreadMessage* message) {
  if (message->newer_)
    message->newer_->older_ = message->older_;
  else
    newest_ = message->older_;
  if (message->older_)
    message->older_->newer_ = message->newer_;
  else
    oldest_ = message->newer_;
  message->newer_ = message->older_ = nullptr;
  message->queued_ = false;
  if (!oldest_) messageSignal_.Set(false);
}

KSThreadMessage* KSThread::TakeOldest() {
  queueLock_.Lock(KS_INFINITE);
  KSThreadMessage* message = oldest_;
  if (message) Unlink(message);
  queueLock_.Unlock();
  return message;
}

void KSThread::CompleteLeftovers() {
  while (KSThreadMessage* message = TakeOldest())
    ReplyMessage(context_, message);
}

void KSThread::PostMessage(KSThreadMessage* message) {
  if (!message) KS_PANIC(kThreadSource, __LINE__, "Null message.");
  if (message->queued_) KS_PANIC(kThreadSource, __LINE__, "Message is queued already.");
  message->recipient_ = this;
  queueLock_.Lock(KS_INFINITE);
  if (closed_) {
    queueLock_.Unlock();
    ReplyMessage(context_, message);
    return;
  }
  Enqueue(message);
  queueLock_.Unlock();
}

void KSThread::SendMessage(KSThreadMessage* message) {
  if (!message) KS_PANIC(kThreadSource, __LINE__, "Null message.");
  if (message->queued_) KS_PANIC(kThreadSource, __LINE__, "Message is queued already.");
  // Only this thread could reply: the wait would never end.
  if (GetCurrentThreadId() == threadId_) KS_PANIC(kThreadSource, __LINE__, "SendMessage to the calling thread.");
  message->recipient_ = this;
  message->replyDone_.store(0, std::memory_order_relaxed);
  if (message->replySignal_.Initialize(false) != 0) KS_PANIC(kThreadSource, __LINE__, "Sync object creation fault");
  queueLock_.Lock(KS_INFINITE);
  message->flags_ |= KSThreadMessage::kSynchronous;
  if (closed_) {
    queueLock_.Unlock();
    ReplyMessage(context_, message);
  } else {
    Enqueue(message);
    queueLock_.Unlock();
  }
  message->replySignal_.Lock(KS_INFINITE);
  while (message->replyDone_.load(std::memory_order_acquire) == 0)
    platform::os::YieldProcessor();
  message->replySignal_.Finalize();
  message->DestroyAndFree();
}

uint32_t KSThread::GetCurrentThreadId() { return platform::os::CurrentThreadId(); }

void KSThread::Yield() { platform::os::YieldProcessor(); }

void KSThread::Sleep(int32_t microseconds) { KSSleepMicroseconds(microseconds); }

bool KSThread::SetAffinityMask(uint32_t, int32_t) { return true; }

bool KSThread::IsForeignThread() { return !detail::t_kernelState.engineThread; }

KSThreadMessage* KSThread::ReceiveMessage(KSThreadContext& context, bool wait) {
  KSThread* self = context.GetThread();
  self->queueLock_.Lock(KS_INFINITE);
  while (!self->oldest_) {
    self->queueLock_.Unlock();
    if (!wait) return nullptr;
    self->messageSignal_.Lock(KS_INFINITE);
    self->queueLock_.Lock(KS_INFINITE);
  }
  KSThreadMessage* message = self->oldest_;
  self->Unlink(message);
  self->queueLock_.Unlock();
  return message;
}

KSThreadMessage* KSThread::PeekMessage(KSThreadContext& context, bool wait) {
  KSThread* self = context.GetThread();
  self->queueLock_.Lock(KS_INFINITE);
  while (!self->oldest_) {
    self->queueLock_.Unlock();
    if (!wait) return nullptr;
    self->messageSignal_.Lock(KS_INFINITE);
    self->queueLock_.Lock(KS_INFINITE);
  }
  KSThreadMessage* message = self->oldest_;
  self->queueLock_.Unlock();
  return message;
}

KSThreadMessage* KSThread::ReceiveMessageInRange(KSThreadContext& context, int32_t firstId, int32_t count) {
  if (count <= 0) return nullptr;
  KSThread* self = context.GetThread();
  const int64_t last = int64_t{firstId} + count; // one past the range
  self->queueLock_.Lock(KS_INFINITE);
  KSThreadMessage* found = nullptr;
  for (KSThreadMessage* m = self->oldest_; m && !found; m = m->newer_) {
    const int64_t id = m->id_;
    if (id >= firstId && id < last) found = m;
  }
  if (found) self->Unlink(found);
  self->queueLock_.Unlock();
  return found;
}

void KSThread::ReplyMessage(KSThreadContext&, KSThreadMessage* message) {
  if (!message) KS_PANIC(kThreadSource, __LINE__, "Null message.");
  if (message->flags_ & KSThreadMessage::kSynchronous) {
    message->replySignal_.Set(true);
    // From here the sender may free the message at any moment.
    message->replyDone_.store(1, std::memory_order_release);
  } else {
    message->DestroyAndFree();
  }
}

} // namespace KSKR

uint32_t KSSleepMillisecondsFor(int32_t microseconds) {
  if (microseconds <= 0) return 0;
  return static_cast<uint32_t>((int64_t{microseconds} + 999) / 1000);
}

void KSSleepMicroseconds(int32_t microseconds) {
  const uint32_t milliseconds = KSSleepMillisecondsFor(microseconds);
  if (milliseconds) platform::os::SleepMilliseconds(milliseconds);
}

void KSMarkEngineThread() {
  KSKR::PrepareFloatingPoint();
  KSKR::detail::t_kernelState.engineThread = true;
}

void KSAttachForeignThread(uint64_t temporaryHeapSize) {
  if (!KSKR::detail::t_kernelState.engineThread) {
    KSSetThreadTemporaryHeapSize(temporaryHeapSize);
    KSKR::PrepareFloatingPoint();
  }
}

void KSDetachForeignThread() {
  if (!KSKR::detail::t_kernelState.engineThread) KSDestroyThreadTemporaryHeap();
}
