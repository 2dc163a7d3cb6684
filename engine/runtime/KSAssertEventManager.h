#pragma once
// Assertion handling: whoever finds a failed assertion hands an event to the
// runtime's assertion event manager, which tells every listener (a message
// box, a debugger-output line), then polls the input sockets (the same box, a
// pad, a remote console) until one answers, telling the listeners while it
// waits and once more when the wait ends. Builds on the engine containers, the
// sync objects, threads (for the poll interval) and the runtime object.
#include <cstdint>

namespace KSSY {

enum KSAssertEventKind : int32_t {
  KS_ASSERT_EVENT_RAISED = 0,
  KS_ASSERT_EVENT_ENDED = 1,
  KS_ASSERT_EVENT_WAITING = 2,
};

// What listeners receive. The texts belong to the raiser.
struct KSAssertEvent {
  int32_t kind = KS_ASSERT_EVENT_RAISED;
  const char16_t* message = nullptr;
  const char16_t* file = nullptr;
  int32_t line = 0;
};

// The answers sockets give.
enum KSAssertInput : int32_t {
  KS_ASSERT_INPUT_NONE = 0,
  KS_ASSERT_INPUT_ABORT = 1,     // start the debugger
  KS_ASSERT_INPUT_IGNORE = 2,    // continue, do not report this assertion again
  KS_ASSERT_INPUT_RETRY = 3,     // continue
  KS_ASSERT_INPUT_TERMINATE = 4, // stop the program
};

// What the raiser receives: Ignore sets suppress, Abort invokeDebugger, Retry
// neither.
struct KSAssertResult {
  bool suppress = false;
  bool invokeDebugger = false;
};

class KSAssertEventListener {
public:
  virtual void HandleAssertEvent(const KSAssertEvent& event) = 0;
  virtual ~KSAssertEventListener() = default;
};

class KSAssertInputEventSocket {
public:
  virtual void OnWaitBegin() = 0;
  virtual void OnWaitEnd() = 0;
  // A KSAssertInput code; KS_ASSERT_INPUT_NONE while there is no answer.
  virtual int32_t GetInput() = 0;
  virtual ~KSAssertInputEventSocket() = default;
};

// The manager does not own what is registered; each pointer is held once.
class KSAssertEventManager {
public:
  virtual bool AddListener(KSAssertEventListener* listener) = 0;
  virtual bool RemoveListener(KSAssertEventListener* listener) = 0;
  virtual bool AddInputSocket(KSAssertInputEventSocket* socket) = 0;
  virtual bool RemoveInputSocket(KSAssertInputEventSocket* socket) = 0;
  virtual KSAssertResult RaiseAssert(const KSAssertEvent& event) = 0;
  virtual ~KSAssertEventManager() = default;
};

} // namespace KSSY
