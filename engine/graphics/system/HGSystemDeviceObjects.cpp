// This file implements the graphics system's device-object factories and the
// installation of its frame-hook entity.
#include "engine/graphics/device/KSConstantBuffer.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/graphics/system/HGSystem.h"

namespace KSHG {

namespace {

template <class T> T* NewDeviceObject(KSGR::KSDrawDevice* device) {
  return device ? KSGR::KSNewGfxObject<T>(nullptr, device) : nullptr;
}

} // namespace

KSGR::KSTexture2D* HGSystem::NewTexture2D() { return NewDeviceObject<KSGR::KSTexture2D>(drawDevice_); }
KSGR::KSTextureCube* HGSystem::NewTextureCube() { return NewDeviceObject<KSGR::KSTextureCube>(drawDevice_); }
KSGR::KSSurface* HGSystem::NewSurface() { return NewDeviceObject<KSGR::KSSurface>(drawDevice_); }
KSGR::KSVertexShader* HGSystem::NewVertexShader() { return NewDeviceObject<KSGR::KSVertexShader>(drawDevice_); }
KSGR::KSPixelShader* HGSystem::NewPixelShader() { return NewDeviceObject<KSGR::KSPixelShader>(drawDevice_); }
KSGR::KSComputeShader* HGSystem::NewComputeShader() { return NewDeviceObject<KSGR::KSComputeShader>(drawDevice_); }

KSGR::KSConstantBuffer* HGSystem::NewConstantBuffer(int32_t size) {
  KSGR::KSConstantBuffer* buffer = NewDeviceObject<KSGR::KSConstantBuffer>(drawDevice_);
  if (buffer) buffer->Create(size);
  return buffer;
}

void HGSystem::SetCommandDispatcherCustomEntity(HGCommandDispatcherCustomEntity* entity) {
  if (entity) entity->AddRef();
  HGCommandDispatcherCustomEntity* installed = customEntity_;
  customEntity_ = entity;
  if (installed) installed->Release();
}

} // namespace KSHG
