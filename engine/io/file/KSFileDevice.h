#pragma once
// Declares KSFileDevice: a source of files the file system can mount under a name.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSKR {
class KSAllocator;
}

namespace KSIO {

class KSFile;
class KSFileEnumeratorSPI;
class KSFileOperator;

// Media kinds of GetMediaType.
constexpr int32_t KS_MEDIA_FIXED_DISK = 0;
constexpr int32_t KS_MEDIA_OPTICAL_DISC = 1;
constexpr int32_t KS_MEDIA_OTHER = 2;

// A source of files the file system can mount under a name: the disk, an
// archive, the resource cache. A device mounted as owned is reference
// counted and goes away with its last reference; then its block must come
// from an engine heap (KSNewObject), since it is given back to the heap that
// owns its address. A device that is not counted belongs to its creator.
class KSFileDevice {
public:
  KSFileDevice() = default;
  KSFileDevice(const KSFileDevice&) = delete;
  KSFileDevice& operator=(const KSFileDevice&) = delete;
  // Waits until no subclass holds the lock.
  virtual ~KSFileDevice();

  // A new, closed operator bound to the path, or null when the device does
  // not serve it. The device may rewrite the path in place. With temporary
  // set the device makes a fresh temporary file instead.
  virtual KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSFile* owner,
                                         KSKR::KSAllocator* allocator, bool temporary) = 0;
  // Null when the device cannot list folders.
  virtual KSFileEnumeratorSPI* GetEnumeratorSPI() = 0;
  // KS_MEDIA_FIXED_DISK, KS_MEDIA_OPTICAL_DISC or KS_MEDIA_OTHER (also when
  // there is no answer).
  virtual int32_t GetMediaType(const char16_t* path, bool isOverride) = 0;
  virtual bool QueryCapability() { return false; }

  void SetCounted() { counted_ = true; }
  bool IsCounted() const { return counted_; }
  // Both do nothing unless the device is counted.
  void AddRef();
  // The last reference destroys the device.
  void Release();
  int32_t GetReferenceCount() const;

protected:
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;

private:
  bool counted_ = false;
  int32_t referenceCount_ = 0;
};

} // namespace KSIO
