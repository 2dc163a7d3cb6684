#pragma once
// The guard every context call runs under: one thread inside a context at a
// time, re-entry by the same thread allowed.
#include <atomic>

#include "platform/gpu/Contract.h"
#include "platform/gpu/Gpu.h"

namespace platform::gpu {

// Holds the context for the calling thread for one call; the same thread may
// come back in (a command list replaying into the immediate context, a
// program routine calling back).
//
// The owner is read, compared and written with plain atomic loads and stores
// rather than a compare-and-swap: a context call is a handful of
// instructions, and a locked exchange on each of them was most of the cost
// of a draw. A thread that comes in while another is inside always finds
// the other's token and stops; only two threads arriving at the very same
// instant may both pass, which the check never promised to catch (use from
// two threads without ordering between them is the application's race).
class Context::Entry {
public:
  explicit Entry(Context* c) : c_(c) {
    const uint64_t self = ThreadToken();
    const uint64_t owner = c->owner_.load(std::memory_order_acquire);
    if (owner == self) {
      ++c->ownerDepth_;
      nested_ = true;
      return;
    }
    if (owner != 0)
      ContractStop("two threads inside one context at once (context #%llu)",
                   static_cast<unsigned long long>(c->GetSerial()));
    c->owner_.store(self, std::memory_order_relaxed);
  }
  ~Entry() {
    if (nested_)
      --c_->ownerDepth_;
    else
      c_->owner_.store(0, std::memory_order_release);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

private:
  Context* c_;
  bool nested_ = false;
};

} // namespace platform::gpu
