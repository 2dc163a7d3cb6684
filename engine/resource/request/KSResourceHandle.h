#pragma once
// Declares KSResourceHandle: a counted reference to a resource info, held by clients and events.
#include <cstdint>

#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/request/KSResourceKey.h"

namespace KSRS {

// A counted reference to a resource info, held by clients and events. Copies
// share the info and raise its count; the last one to go hands the info back
// (which cancels a load still under way). Every operation on an empty handle
// is harmless and answers null, 0 or false.
class KSResourceHandle {
public:
  KSResourceHandle() = default;
  explicit KSResourceHandle(KSResourceInfo* info);
  KSResourceHandle(const KSResourceHandle& other);
  KSResourceHandle& operator=(const KSResourceHandle& other);
  virtual ~KSResourceHandle();

  virtual void Reset() = 0;

  bool IsValid() const { return info_ != nullptr; }
  KSResourceInfo* GetInfo() const { return info_; }
  bool operator==(const KSResourceHandle& other) const { return info_ == other.info_; }
  bool operator!=(const KSResourceHandle& other) const { return info_ != other.info_; }

  // Mode KS_RESOURCE_BUFFER_IF_LOADED: null unless loaded. Mode
  // KS_RESOURCE_BUFFER_ANY: no check. Any other mode waits, polling every
  // millisecond, until the load is done, without limit: a request that never
  // got a task never becomes done. Then locks the buffer and answers it
  // (null when the load failed without data).
  void* GetBuffer(int32_t mode);
  void ReleaseBuffer();
  uint64_t GetBufferSize() const;
  KSResourceKey GetKey() const;
  uint8_t GetTypeByte() const;
  bool HasData() const;
  void Cancel();

  // Takes over a reference already counted for this handle (as
  // KSResourceInfoOwner::FindResourceInfo hands out), releasing the info held
  // before.
  void Adopt(KSResourceInfo* info);

protected:
  // Releases the info and empties the handle.
  void Drop();

private:
  KSResourceInfo* info_ = nullptr;
};

} // namespace KSRS
