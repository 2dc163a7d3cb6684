// Implements KSAssertEventManagerImpl: listeners and sockets are visited in address order.
#include "engine/runtime/KSAssertEventManagerImpl.h"

#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/KSWin32DialogAssertHandler.h"

namespace KSSY {

namespace {
constexpr int32_t kPollIntervalMicroseconds = 1000;
} // namespace

KSAssertEventManagerImpl::KSAssertEventManagerImpl(KSKR::KSAllocator* allocator)
    : listeners_(Listeners::allocator_type(allocator)), sockets_(Sockets::allocator_type(allocator)) {
  lock_.Initialize();
  KSWin32DialogAssertHandler* handler = KSGetWin32DialogAssertHandler();
  AddListener(handler);
  AddInputSocket(handler);
}

KSAssertEventManagerImpl::~KSAssertEventManagerImpl() { lock_.Finalize(); }

bool KSAssertEventManagerImpl::AddListener(KSAssertEventListener* listener) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  listeners_.insert(listener);
  return true;
}

bool KSAssertEventManagerImpl::RemoveListener(KSAssertEventListener* listener) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  listeners_.erase(listener);
  return true;
}

bool KSAssertEventManagerImpl::AddInputSocket(KSAssertInputEventSocket* socket) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  sockets_.insert(socket);
  return true;
}

bool KSAssertEventManagerImpl::RemoveInputSocket(KSAssertInputEventSocket* socket) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  sockets_.erase(socket);
  return true;
}

template <class Set, class Visit> void KSAssertEventManagerImpl::ForEach(Set& set, Visit&& visit) {
  // The lock is re-entrant, so a callback may change the set it is called
  // from: resume after the element just visited rather than trusting an
  // iterator across the call.
  for (auto it = set.begin(); it != set.end();) {
    auto element = *it;
    if (!visit(element)) return;
    it = set.upper_bound(element);
  }
}

void KSAssertEventManagerImpl::Notify(const KSAssertEvent& event, int32_t kind) {
  KSAssertEvent copy = event;
  copy.kind = kind;
  ForEach(listeners_, [&copy](KSAssertEventListener* listener) {
    listener->HandleAssertEvent(copy);
    return true;
  });
}

KSAssertResult KSAssertEventManagerImpl::RaiseAssert(const KSAssertEvent& event) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  ForEach(listeners_, [&event](KSAssertEventListener* listener) {
    listener->HandleAssertEvent(event);
    return true;
  });

  int32_t code = KS_ASSERT_INPUT_NONE;
  if (sockets_.empty()) {
    // Nobody could ever answer; waiting would hang the raising thread.
    code = KS_ASSERT_INPUT_RETRY;
  } else {
    ForEach(sockets_, [](KSAssertInputEventSocket* socket) {
      socket->OnWaitBegin();
      return true;
    });
    for (;;) {
      if (KSRuntime::GetInstance()->IsExitRequested()) {
        code = KS_ASSERT_INPUT_NONE;
        break;
      }
      if (sockets_.empty()) {
        code = KS_ASSERT_INPUT_RETRY;
        break;
      }
      ForEach(sockets_, [&code](KSAssertInputEventSocket* socket) {
        code = socket->GetInput();
        return code == KS_ASSERT_INPUT_NONE;
      });
      Notify(event, KS_ASSERT_EVENT_WAITING);
      KSKR::KSThread::Sleep(kPollIntervalMicroseconds);
      if (code != KS_ASSERT_INPUT_NONE) break;
    }
    ForEach(sockets_, [](KSAssertInputEventSocket* socket) {
      socket->OnWaitEnd();
      return true;
    });
  }
  Notify(event, KS_ASSERT_EVENT_ENDED);

  if (code == KS_ASSERT_INPUT_TERMINATE)
    KS_PANIC("..\\..\\Source\\KSAssertEventManagerImpl", 96,
             "Registered AssertInputEventSocket insisted to terminate program.");
  KSAssertResult result;
  result.suppress = code == KS_ASSERT_INPUT_IGNORE;
  result.invokeDebugger = code == KS_ASSERT_INPUT_ABORT;
  return result;
}

} // namespace KSSY
