#pragma once
// The base of every GPU resource of the device layer: the owning draw device,
// the resource kind, and whether the platform object behind it exists.
#include <cstdint>

#include "engine/graphics/device/KSGfxReferenceCountObject.h"

namespace KSGR {

class KSDrawDevice;

// What GetResourceKind answers; 6 is not used.
enum KSResourceKind : int32_t {
  KS_RESOURCE_TEXTURE_ARRAY = 0,
  KS_RESOURCE_VERTEX_BUFFER = 1,
  KS_RESOURCE_INDEX_BUFFER = 2,
  KS_RESOURCE_TEXTURE_2D = 3,
  KS_RESOURCE_TEXTURE_CUBE = 4,
  KS_RESOURCE_TEXTURE_LINE = 5,
  KS_RESOURCE_TEXTURE_VOLUME = 7,
  KS_RESOURCE_SURFACE = 8,
  KS_RESOURCE_VERTEX_DECLARATION = 9,
  KS_RESOURCE_VERTEX_SHADER = 10,
  KS_RESOURCE_PIXEL_SHADER = 11,
  KS_RESOURCE_COMPUTE_SHADER = 12,
  KS_RESOURCE_SAMPLER_STATE = 13,
  KS_RESOURCE_BLEND_STATE = 14,
  KS_RESOURCE_DEPTH_STENCIL_STATE = 15,
  KS_RESOURCE_RASTERIZER_STATE = 16,
  KS_RESOURCE_CONSTANT_BUFFER = 17,
  KS_RESOURCE_RW_BUFFER = 18,
};

// Contract: belongs to one device, which outlives it; no locks of its own.
class KSGPUResource : public KSGfxReferenceCountObject {
public:
  virtual int32_t GetResourceKind() const = 0;
  virtual bool IsValid() const = 0;
  virtual uint32_t GetMemorySize() const { return 0; }

  KSDrawDevice* GetDevice() const { return device_; }
  uint32_t GetResourceWord() const { return word_; }
  void SetResourceWord(uint32_t word) { word_ = word; }

protected:
  explicit KSGPUResource(KSDrawDevice* device) : device_(device) {}

private:
  KSDrawDevice* device_;
  uint32_t word_ = 0;
};

} // namespace KSGR
