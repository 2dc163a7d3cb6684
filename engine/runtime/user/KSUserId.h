#pragma once
// The identity of a local user: one unsigned 32-bit number; all bits set
// means no user.
#include <cstdint>

namespace KSUP {

class KSUserId {
public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  constexpr KSUserId() = default;
  constexpr explicit KSUserId(uint32_t value) : value_(value) {}

  constexpr uint32_t GetValue() const { return value_; }
  constexpr bool IsValid() const { return value_ != kNone; }
  friend constexpr bool operator==(KSUserId a, KSUserId b) { return a.value_ == b.value_; }
  friend constexpr bool operator!=(KSUserId a, KSUserId b) { return a.value_ != b.value_; }
  friend constexpr bool operator<(KSUserId a, KSUserId b) { return a.value_ < b.value_; }
  friend constexpr bool operator>(KSUserId a, KSUserId b) { return a.value_ > b.value_; }

  // Writes the next identity of the process (0 first) and returns it; the
  // counter wraps before it would produce "no user". Called from the thread
  // that manages users only.
  static KSUserId& Generate(KSUserId& out);

private:
  uint32_t value_ = kNone;
};

// The spelling the input layer uses.
using KSUserID = KSUserId;

} // namespace KSUP
