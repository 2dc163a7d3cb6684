#pragma once
#include <atomic>
#include <cstdint>

#include "engine/runtime/KSAssertEventManager.h"

namespace KSSY {

// The default assertion listener and socket: an Abort/Retry/Ignore message
// box. The answer is kept as the socket's input until the next box, so the
// manager's wait ends at its first poll.
class KSWin32DialogAssertHandler : public KSAssertEventListener, public KSAssertInputEventSocket {
public:
  KSWin32DialogAssertHandler() = default;
  ~KSWin32DialogAssertHandler() override = default;

  // Shows the box for events of kind 0 only.
  void HandleAssertEvent(const KSAssertEvent& event) override;
  void OnWaitBegin() override {}
  void OnWaitEnd() override {}
  int32_t GetInput() override { return input_.load(std::memory_order_acquire); }

private:
  std::atomic<int32_t> input_{KS_ASSERT_INPUT_NONE};
};

} // namespace KSSY

// The one instance, created on first use and never destroyed.
KSSY::KSWin32DialogAssertHandler* KSGetWin32DialogAssertHandler();
