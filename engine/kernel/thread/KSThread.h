#pragma once
// Engine threads: a named OS thread that runs one runnable and owns a FIFO
// queue of messages. Other threads post messages (fire and forget) or send
// them (the sender waits for the reply). The thread procedure prepares the
// thread for engine work: flush-to-zero and denormals-are-zero, the size of
// its temporary heap, and its name. Builds on the sync objects, the system
// heap (messages) and the temporary heap (given back when the thread ends).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "platform/os/thread/Sync.h"
#include "platform/os/thread/Thread.h"

namespace KSKR {

class KSThread;

// What a runnable is handed: the way to its own thread's queue.
class KSThreadContext {
public:
  explicit KSThreadContext(KSThread* thread = nullptr) : thread_(thread) {}
  KSThread* GetThread() const { return thread_; }
  void SetThread(KSThread* thread) { thread_ = thread; }

private:
  KSThread* thread_;
};

class KSRunnable {
public:
  virtual void Run(KSThreadContext& context) = 0;
  virtual ~KSRunnable() = default;
};

// Message classes derive from this and append their payload. A message is
// completed by the receiver's reply: a posted one is destroyed and freed
// there, a sent one is destroyed and freed by its sender after the reply.
class KSThreadMessage {
public:
  static constexpr uint32_t kSynchronous = 1;

  explicit KSThreadMessage(int32_t id) : id_(id) {}
  virtual ~KSThreadMessage() = default;
  KSThreadMessage(const KSThreadMessage&) = delete;
  KSThreadMessage& operator=(const KSThreadMessage&) = delete;

  int32_t GetId() const { return id_; }
  uint32_t GetFlags() const { return flags_; }
  KSThread* GetRecipient() const { return recipient_; }
  // The block freed on completion (to the system heap); null frees nothing.
  void SetHeapBlock(void* block) { heapBlock_ = block; }
  void* GetHeapBlock() const { return heapBlock_; }
  void DestroyAndFree();

private:
  friend class KSThread;

  KSThread* recipient_ = nullptr;
  uint32_t flags_ = 0;
  int32_t id_;
  KSPlainConditionSignal replySignal_;
  void* heapBlock_ = nullptr;
  KSThreadMessage* newer_ = nullptr;
  KSThreadMessage* older_ = nullptr;
  bool queued_ = false;
  // Set by the replier once it no longer touches the message: the reply
  // signal may still be inside its wake-up when the sender sees it set.
  std::atomic<uint32_t> replyDone_{0};
};

// A message of type T on the system heap, its block recorded for freeing.
template <class T, class... Args> T* KSCreateThreadMessage(Args&&... args) {
  T* message = KSNewObject<T>(KSGetSystemHeapAllocator(), std::forward<Args>(args)...);
  if (message) message->SetHeapBlock(message);
  return message;
}

// A thread handle as a value: copies name the same thread; after Close no
// copy may be used.
class KSWin32ThreadHandle {
public:
  // Stack sizes below the platform minimum are raised to it.
  bool Create(platform::os::ThreadEntry entry, void* argument, uint64_t stackSize);
  bool IsNull() const { return thread_ == nullptr; }
  uint32_t GetThreadId() const;
  // True when the thread has ended within the timeout (microseconds, -1
  // without limit, others truncated to whole milliseconds).
  bool Wait(int32_t timeoutMicroseconds) const;
  bool IsRunning() const;
  // A thread still running goes on without the handle.
  void Close();
  bool operator==(const KSWin32ThreadHandle& other) const = default;

private:
  platform::os::Thread* thread_ = nullptr;
};

class KSThread {
public:
  using Name = std::basic_string<char, std::char_traits<char>, KSStdAllocator<char>>;

  // stackSize 0: the platform default; processorMask has no effect; a null
  // name is "unnamed"; temporaryHeapSize 0: the temporary heap's default.
  KSThread(KSRunnable* runnable, uint64_t stackSize, int32_t processorMask, const char* name,
           uint64_t temporaryHeapSize);
  explicit KSThread(KSRunnable* runnable) : KSThread(runnable, 0, -1, nullptr, 0) {}
  // Completes the messages still queued, then gives back the thread's
  // temporary heap. Runs on the thread once its runnable has returned.
  virtual void OnExit(bool normalExit);
  // Never started: lets the thread run and waits for it, so Run executes
  // once. Started and still running: waits for it (a derived class with its
  // own OnExit waits in its own destructor, before its part is gone).
  // Destroying the object from its own thread while Run is active stops.
  virtual ~KSThread();
  KSThread(const KSThread&) = delete;
  KSThread& operator=(const KSThread&) = delete;

  void Start();
  bool Wait(int32_t timeoutMicroseconds);
  // Levels 0 (idle) to 6 (time critical), 3 normal; non-zero on success.
  // Raising a priority above normal needs privilege here.
  int32_t SetPriority(int32_t level);
  void SetRunnable(KSRunnable* runnable) { runnable_ = runnable; }
  uint32_t GetThreadId() const { return threadId_; }
  bool IsStarted() const { return started_.load(std::memory_order_acquire); }
  // The name the thread takes when it starts; the OS keeps at most 15 bytes
  // of it, the engine all of it.
  void SetName(const char* name);
  const char* GetName() const { return name_.c_str(); }
  uint64_t GetTemporaryHeapSize() const { return temporaryHeapSize_; }

  // Any thread but this one. Messages to a thread that has ended are
  // completed at once, as the ones it left behind.
  void PostMessage(KSThreadMessage* message);
  // Returns after the reply, with the message destroyed and freed.
  void SendMessage(KSThreadMessage* message);

  static uint32_t GetCurrentThreadId();
  static void Yield();
  static void Sleep(int32_t microseconds);
  static bool SetAffinityMask(uint32_t threadId, int32_t processorMask);
  static bool IsForeignThread();

  // The receiving side, for the thread's own runnable.
  static KSThreadMessage* ReceiveMessage(KSThreadContext& context, bool wait);
  static KSThreadMessage* PeekMessage(KSThreadContext& context, bool wait);
  static KSThreadMessage* ReceiveMessageInRange(KSThreadContext& context, int32_t firstId, int32_t count);
  static void ReplyMessage(KSThreadContext& context, KSThreadMessage* message);

private:
  static uint32_t ThreadProc(void* argument);
  void Enqueue(KSThreadMessage* message);
  void Unlink(KSThreadMessage* message);
  KSThreadMessage* TakeOldest();
  void CompleteLeftovers();

  KSWin32ThreadHandle handle_;
  uint32_t threadId_ = 0;
  KSRunnable* runnable_;
  uint64_t temporaryHeapSize_;
  KSPlainLightMutex queueLock_;
  KSPlainConditionSignal messageSignal_;
  KSThreadContext context_;
  Name name_;
  KSThreadMessage* newest_ = nullptr;
  KSThreadMessage* oldest_ = nullptr;
  std::atomic<bool> started_{false};
  // Set (under the queue lock) once the runnable has returned.
  bool closed_ = false;
  // The thread publishes its kernel id before it waits at the start gate,
  // so a priority can be set before Start.
  std::atomic<int64_t> kernelThreadId_{0};
  platform::os::Event startGate_{true, false};
};

} // namespace KSKR

// Sleeps the microseconds rounded up to whole milliseconds; nothing for 0 or
// less.
void KSSleepMicroseconds(int32_t microseconds);
// The milliseconds such a sleep lasts, computed in 64 bits.
uint32_t KSSleepMillisecondsFor(int32_t microseconds);
// Flush-to-zero, denormals-are-zero and the engine-thread flag for the
// calling thread (the runtime's start-up marks the main thread).
void KSMarkEngineThread();
// For threads that outside libraries start and call into the engine: each
// acts only when the calling thread is not an engine thread.
void KSAttachForeignThread(uint64_t temporaryHeapSize);
void KSDetachForeignThread();
