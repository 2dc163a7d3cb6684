#pragma once
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSAssertEventManager.h"
#include "engine/runtime/container/KSSet.h"

namespace KSSY {

// Listeners and sockets are visited in address order. One lock serialises
// raising and registering, so a second assertion waits for the first answer.
class KSAssertEventManagerImpl : public KSAssertEventManager {
public:
  // Both sets live on the allocator (which must hold containers). The
  // default dialog handler is registered as listener and as socket.
  explicit KSAssertEventManagerImpl(KSKR::KSAllocator* allocator);
  ~KSAssertEventManagerImpl() override;
  KSAssertEventManagerImpl(const KSAssertEventManagerImpl&) = delete;
  KSAssertEventManagerImpl& operator=(const KSAssertEventManagerImpl&) = delete;

  bool AddListener(KSAssertEventListener* listener) override;
  bool RemoveListener(KSAssertEventListener* listener) override;
  bool AddInputSocket(KSAssertInputEventSocket* socket) override;
  bool RemoveInputSocket(KSAssertInputEventSocket* socket) override;
  // Notifies, waits for a socket's answer polling every 1000 microseconds,
  // notifies the end. With no socket registered nobody can answer: the wait
  // is skipped and the answer is Retry. A Terminate answer stops the program.
  KSAssertResult RaiseAssert(const KSAssertEvent& event) override;

private:
  using Listeners = KSUT::KSSet<KSAssertEventListener*>;
  using Sockets = KSUT::KSSet<KSAssertInputEventSocket*>;

  // Visits every element in order; the callback may register or unregister
  // (even itself) without upsetting the walk.
  template <class Set, class Visit> static void ForEach(Set& set, Visit&& visit);
  void Notify(const KSAssertEvent& event, int32_t kind);

  Listeners listeners_;
  Sockets sockets_;
  KSKR::KSPlainLightMutex lock_;
};

} // namespace KSSY
