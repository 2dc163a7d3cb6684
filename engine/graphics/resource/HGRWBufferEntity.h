#pragma once
// The read-write buffer entity: owns one structured GPU buffer that shaders
// read and write, and lets render-side code fill it from memory. It
// understands only the basic commands.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSGR {
class KSRWBuffer;
}

namespace KSHG {

class HGDrawContext;

// Contract: render side only. The entity owns one reference on its buffer;
// without a buffer (its allocation failed) Resize and the uploads do nothing.
class HGRWBufferEntity : public HGEntity {
public:
  // Makes the buffer for the system's draw device and creates it; the
  // entity keeps the buffer even when the creation fails.
  HGRWBufferEntity(HGSystem* system, uint32_t handle, uint32_t elementSize, uint32_t elementCount, uint32_t flags);
  // Adopts a buffer whose reference the caller hands over (may be null).
  HGRWBufferEntity(HGSystem* system, uint32_t handle, KSGR::KSRWBuffer* buffer);
  ~HGRWBufferEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  // Stores the new sizes and recreates the buffer (with flags 0); the
  // entity's own flags stay as created.
  virtual void Resize(uint32_t elementSize, uint32_t elementCount);
  void Upload(HGDrawContext* context, const void* data, uint32_t length);
  void UploadAll(HGDrawContext* context, const void* data);

  KSGR::KSRWBuffer* GetBuffer() const { return buffer_; }
  uint32_t GetTotalSize() const { return totalSize_; }
  uint32_t GetElementSize() const { return elementSize_; }
  uint32_t GetElementCount() const { return elementCount_; }
  uint32_t GetFlags() const { return flags_; }

private:
  KSGR::KSRWBuffer* buffer_ = nullptr;
  uint32_t totalSize_ = 0;
  uint32_t elementSize_ = 0;
  uint32_t elementCount_ = 0;
  uint32_t flags_ = 0;
};

class HGRWBufferEntitySeed : public HGEntitySeed {
public:
  HGRWBufferEntitySeed(uint32_t elementSize, uint32_t elementCount, uint32_t flags)
      : totalSize_(elementSize * elementCount), elementSize_(elementSize), elementCount_(elementCount), flags_(flags) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  uint32_t GetTotalSize() const { return totalSize_; }
  uint32_t GetElementSize() const { return elementSize_; }
  uint32_t GetElementCount() const { return elementCount_; }
  uint32_t GetFlags() const { return flags_; }

private:
  uint32_t totalSize_;
  uint32_t elementSize_;
  uint32_t elementCount_;
  uint32_t flags_;
};

// Hands an existing buffer (and the reference the seed holds) to a new
// entity.
class HGRWBufferEntitySeed_KSRWBuffer : public HGEntitySeed {
public:
  explicit HGRWBufferEntitySeed_KSRWBuffer(KSGR::KSRWBuffer* buffer) : buffer_(buffer) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

private:
  KSGR::KSRWBuffer* buffer_;
};

// Main thread: records the creation; the total size is the 32-bit product.
uint32_t CreateRWBufferEntity(HGSystem* system, uint32_t elementSize, uint32_t elementCount, uint32_t flags);

} // namespace KSHG
