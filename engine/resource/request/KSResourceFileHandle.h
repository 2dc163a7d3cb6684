#pragma once
// Declares KSResourceFileHandle: the handle of a file request.
#include "engine/resource/request/KSResourceHandle.h"

namespace KSRS {

// The handle of a file request.
class KSResourceFileHandle : public KSResourceHandle {
public:
  using KSResourceHandle::KSResourceHandle;
  KSResourceFileHandle() = default;
  KSResourceFileHandle(const KSResourceFileHandle&) = default;
  KSResourceFileHandle& operator=(const KSResourceFileHandle&) = default;
  ~KSResourceFileHandle() override = default;

  void Reset() override { Drop(); }
};

} // namespace KSRS
