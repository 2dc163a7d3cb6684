#pragma once
// A device query: a timestamp (the GPU performance markers) or an occlusion
// count, made on the owning draw device.
#include <cstdint>

#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSDrawDevice;

// Contract: used on the render thread; no locks.
class KSQuery : public KSGfxReferenceCountObject {
public:
  explicit KSQuery(KSDrawDevice* device) : device_(device) {}
  ~KSQuery() override { Release(); }
  // A timestamp query when the flag is set, else an occlusion query; answers
  // whether the device made it.
  bool Create(bool timestamp);
  void Release();
  platform::gpu::Query* GetD3DObject() const { return query_.Get(); }
  KSDrawDevice* GetDevice() const { return device_; }

private:
  KSDrawDevice* device_;
  platform::gpu::Ref<platform::gpu::Query> query_;
  uint8_t flag_ = 0;
  uint32_t word_ = 0;
};

} // namespace KSGR
