#pragma once
// The interface through which textures are made from texture files: a
// builder creates the device resource on a draw device, and the texture
// class takes it with GetResource and adds its own reference.
#include <cstdint>

#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSDrawDevice;

// Contract: used by one thread at a time; the resource handed out by
// GetResource stays the builder's until the next build or its destruction.
class KSTextureBuilder {
public:
  virtual ~KSTextureBuilder() = default;
  virtual bool Build(KSDrawDevice* device) = 0;
  virtual bool BuildDefault(KSDrawDevice* device) = 0;
  virtual bool Check(KSDrawDevice* device) = 0;
  // The built resource (no new reference) and its view (none from packs).
  virtual void GetResource(platform::gpu::Resource** resource, platform::gpu::ShaderResourceView** view) = 0;
  virtual int32_t GetReserved0() { return 0; }
  virtual int32_t GetReserved1() { return 0; }

protected:
  KSTextureBuilder() = default;
  KSTextureBuilder(const KSTextureBuilder&) = delete;
  KSTextureBuilder& operator=(const KSTextureBuilder&) = delete;
};

} // namespace KSGR
