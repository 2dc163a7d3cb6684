// This file implements the query wrapper.
#include "engine/graphics/device/KSQuery.h"

#include "engine/graphics/device/KSDrawDevice.h"

namespace KSGR {

bool KSQuery::Create(bool timestamp) {
  query_.Reset();
  platform::gpu::Device* device = device_ ? device_->GetD3DDevice() : nullptr;
  if (!device) return false;
  const platform::gpu::QueryKind kind =
      timestamp ? platform::gpu::QueryKind::Timestamp : platform::gpu::QueryKind::Occlusion;
  return platform::gpu::Succeeded(device->CreateQuery(kind, query_.Out()));
}

void KSQuery::Release() { query_.Reset(); }

} // namespace KSGR
