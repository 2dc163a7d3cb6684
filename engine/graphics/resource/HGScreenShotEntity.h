#pragma once
// The screen-shot entity: captures the contents of a texture entity when a
// draw plan's ScreenShot command calls Capture. The base prepares what a
// capture needs (the device texture, the base file name "ScreenShot" and a
// writer that turns a locked image into a 24-bit bottom-up BMP file) and
// hands it to two hooks; the base hooks capture nothing, a derived entity
// supplies the read-back.
#include <cstdint>

#include "engine/graphics/device/texture/KSTextureBase.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/resource/KSGfxMemoryObjectModel.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/runtime/container/KSFunctor.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {
class KSOutputStream;
}

namespace KSHG {

template <> struct HGCommandPayload<kHGCommandSetScreenShotTexture> : HGPayloadLayout<HGField<uint32_t, 4>> {};

using HGBitmapWriter = KSUT::KSFunctor<void(KSGR::KS_LOCKEDRECT*, void*), KSGR::KSGfxMemoryObjectModel>;

// What a read-back hands the writer as its user pointer.
struct HGLockedImageInfo {
  KSGR::KSTextureBase* texture;
  const KSTX::KSWString* baseName;
};

struct HGScreenShotParams {
  KSGR::KSTextureBase* texture;
  KSTX::KSWString* baseName;
  // A hook that takes the writer over sets the pointed-to pointer to null.
  HGBitmapWriter** writer;
  uint64_t userValue;
};

// Engine texture formats the writer accepts.
constexpr int32_t kHGScreenShotFormatBGR = 44;
constexpr int32_t kHGScreenShotFormatBGRA = 45;
constexpr int32_t kHGScreenShotFormatBGRX = 47;

// Contract: render thread only. Holds no reference on the texture entity; a
// handle that names no live texture entity gives the hooks no texture.
class HGScreenShotEntity : public HGEntity {
public:
  HGScreenShotEntity(HGSystem* system, uint32_t handle, uint32_t texture)
      : HGEntity(system, handle), texture_(texture) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Kind 71 replaces the texture handle.
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;

  virtual bool PrepareCapture(HGScreenShotParams* params);
  virtual void PerformCapture(HGScreenShotParams* params);
  // Nothing for texture handle 0; otherwise builds the parameters and calls
  // PrepareCapture, then (when it agrees) PerformCapture.
  virtual void Capture();

  uint32_t GetTextureHandle() const { return texture_; }

private:
  uint32_t texture_;
};

class HGScreenShotEntitySeed : public HGEntitySeed {
public:
  explicit HGScreenShotEntitySeed(uint32_t texture) : texture_(texture) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  virtual uint32_t GetTextureHandle() const { return texture_; }

private:
  uint32_t texture_;
};

// Main thread.
uint32_t CreateScreenShotEntity(HGSystem* system, uint32_t texture);
void RecordSetScreenShotTexture(HGCommandBuffer& buffer, uint32_t handle, uint32_t texture);

// A writer handler from the graphics memory-model allocator; null when it has
// no memory.
HGBitmapWriter* MakeScreenShotBitmapWriter();
// The writer's target: info is an HGLockedImageInfo; the file is the base name
// followed by ".bmp". Another format than 44, 45 or 47 creates no file.
void WriteScreenShotBitmap(KSGR::KS_LOCKEDRECT* rect, void* info);
// The bitmap into a stream: width and height of 0 count as 1; row r of the
// image starts at r times the pitch (or the packed row size, when the pitch
// is smaller). False, with nothing written, for another format.
bool WriteScreenShotBitmapTo(KSIO::KSOutputStream& out, const KSGR::KS_LOCKEDRECT& rect, int32_t format, uint32_t width,
                             uint32_t height);

} // namespace KSHG
