#pragma once
// The guard every context call runs under: one thread inside a context at a
// time, re-entry by the same thread allowed.
#include <atomic>

#include "platform/gpu/Contract.h"
#include "platform/gpu/Gpu.h"

namespace platform::gpu {

inline uint64_t ThreadToken() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t token = next.fetch_add(1);
  return token;
}

// Holds the context for the calling thread for one call; the same thread may
// come back in (a command list replaying into the immediate context, a
// program routine calling back).
class Context::Entry {
public:
  explicit Entry(Context* c) : c_(c) {
    const uint64_t self = ThreadToken();
    if (c->owner_.load(std::memory_order_relaxed) == self) {
      ++c->ownerDepth_;
      nested_ = true;
      return;
    }
    uint64_t expected = 0;
    if (!c->owner_.compare_exchange_strong(expected, self, std::memory_order_acquire))
      ContractStop("two threads inside one context at once (context #%llu)",
                   static_cast<unsigned long long>(c->GetSerial()));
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
