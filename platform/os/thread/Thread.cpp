// Implements Thread: threads for the engine.
#include "platform/os/thread/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace platform::os {

namespace {
std::atomic<uint32_t> g_nextThreadId{1};

uint32_t IssueThreadId() {
  uint32_t id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  if (id == 0) id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return id;
}
} // namespace

constinit thread_local uint32_t detail::t_threadId = 0;

uint32_t detail::AssignCurrentThreadId() {
  t_threadId = IssueThreadId();
  return t_threadId;
}

void SetCurrentThreadName(const char* name) {
  char shortName[16];
  std::strncpy(shortName, name ? name : "", sizeof shortName - 1);
  shortName[sizeof shortName - 1] = '\0';
  pthread_setname_np(pthread_self(), shortName);
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

void YieldProcessor() { sched_yield(); }

// Shared by the Thread object and the running thread; the last of the two to
// let go deletes it, so a detached thread can outlive its object.
struct Thread::State {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  uint32_t id = 0;
  pthread_t handle{};
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  bool exited = false;
  bool joined = false;
  uint32_t exitCode = 0;
  std::atomic<int> refs{2};

  void Unref() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

namespace {
void* ThreadMain(void* p) {
  auto* s = static_cast<Thread::State*>(p);
  detail::t_threadId = s->id;
  {
    std::unique_lock lock(s->mutex);
    s->cv.wait(lock, [s] { return s->released; });
  }
  uint32_t code = s->entry(s->argument);
  {
    std::lock_guard lock(s->mutex);
    s->exitCode = code;
    s->exited = true;
  }
  s->cv.notify_all();
  s->Unref();
  return nullptr;
}
} // namespace

Thread::~Thread() {
  if (state_) Detach();
}

bool Thread::Create(ThreadEntry entry, void* argument, size_t stackSize, bool suspended) {
  if (state_ || !entry) return false;
  auto* s = new State;
  s->entry = entry;
  s->argument = argument;
  s->id = IssueThreadId();
  s->released = !suspended;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN) < 256 * 1024 ? 256 * 1024 : PTHREAD_STACK_MIN;
  if (stackSize < minimum) stackSize = minimum;
  pthread_attr_setstacksize(&attr, stackSize);
  int rc = pthread_create(&s->handle, &attr, ThreadMain, s);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete s;
    return false;
  }
  state_ = s;
  return true;
}

uint32_t Thread::Id() const { return state_ ? state_->id : 0; }

void Thread::Resume() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  state_->cv.notify_all();
}

WaitResult Thread::Join(uint32_t milliseconds) {
  if (!state_) return WaitResult::Failed;
  {
    std::unique_lock lock(state_->mutex);
    auto done = [this] { return state_->exited; };
    if (milliseconds == kInfinite) {
      state_->cv.wait(lock, done);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), done)) {
      return WaitResult::Timeout;
    }
  }
  if (!state_->joined) {
    pthread_join(state_->handle, nullptr);
    state_->joined = true;
  }
  return WaitResult::Signaled;
}

bool Thread::HasExited() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->exited;
}

uint32_t Thread::ExitCode() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->exitCode;
}

void Thread::Detach() {
  if (!state_) return;
  if (!state_->joined) pthread_detach(state_->handle);
  state_->Unref();
  state_ = nullptr;
}

} // namespace platform::os
