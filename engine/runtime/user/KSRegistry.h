#pragma once
// Per-user registries: key/value stores addressed by dotted narrow keys that
// begin with "User.", and the listener interface through which sign-in
// changes reach them. Value kinds: 0 a byte (boolean), 1 four bytes, 2 eight
// bytes, 3 a 32-bit float, 4 eight bytes, 5 a byte string of any size.
#include <cstdint>

#include "engine/runtime/stream/KSInputStream.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/user/KSUserId.h"

namespace KSUP {

class KSUserPreferenceNotifyListener {
public:
  virtual ~KSUserPreferenceNotifyListener() = default;
  // Status 1: the user signed in; 0: signed out.
  virtual void OnSigninStatusChanged(KSUserId user, int32_t status) = 0;
  virtual void OnUserNotification(KSUserId user) = 0;
  virtual void OnGlobalNotification(int32_t first, int32_t second) = 0;
};

class KSRegistry : public KSUserPreferenceNotifyListener {
public:
  // `size` is in/out: the buffer's size going in, the value's coming out. A
  // null buffer asks for the size only.
  virtual bool GetValue(const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) = 0;
  virtual bool SetValue(const KSTX::KSString& key, int32_t kind, const void* source, uint64_t size) = 0;
  virtual bool HasKey(const KSTX::KSString& key) = 0;
  // Replaces the stored values with the stream's; false, with no values
  // kept, when the stream is short or damaged or a buffer cannot be had.
  virtual bool Deserialize(KSIO::KSInputStream& stream) = 0;
  // True when every byte was written.
  virtual bool Serialize(KSIO::KSOutputStream& stream) = 0;
};

} // namespace KSUP
