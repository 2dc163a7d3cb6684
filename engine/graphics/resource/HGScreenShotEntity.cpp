// This file implements the screen-shot entity, its seed and the bitmap writer.
#include "engine/graphics/resource/HGScreenShotEntity.h"

#include <cstring>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGScreenShotEntity, "HGScreenShotEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGScreenShotEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGScreenShotEntitySeed, "HGScreenShotEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGScreenShotEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsPerMetre = 2834;
constexpr uint32_t kStagingPixels = 1024;

void PutU16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
void PutU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t SourcePixelBytes(int32_t format) {
  switch (format) {
  case kHGScreenShotFormatBGRA:
  case kHGScreenShotFormatBGRX:
    return 4;
  case kHGScreenShotFormatBGR:
    return 3;
  default:
    return 0;
  }
}

void WriteHeaders(KSIO::KSOutputStream& out, uint32_t width, uint32_t height, uint32_t imageBytes) {
  out.Write("B", 1);
  out.Write("M", 1);
  uint8_t file[kFileHeaderBytes - 2] = {};
  PutU32(file, kFileHeaderBytes + kInfoHeaderBytes + imageBytes);
  PutU32(file + 8, kFileHeaderBytes + kInfoHeaderBytes);
  out.Write(file, sizeof file);
  uint8_t info[kInfoHeaderBytes] = {};
  PutU32(info, kInfoHeaderBytes);
  PutU32(info + 4, width);
  PutU32(info + 8, height);
  PutU16(info + 12, 1);
  PutU16(info + 14, 24);
  PutU32(info + 20, imageBytes);
  PutU32(info + 24, kPixelsPerMetre);
  PutU32(info + 28, kPixelsPerMetre);
  out.Write(info, sizeof info);
}

// Converts rows bottom-up into blue-green-red triples through a staging
// buffer of 1,024 pixels, written whenever it is full and at each row end.
void WriteRows(KSIO::KSOutputStream& out, const uint8_t* bits, uint64_t pitch, uint32_t pixelBytes, uint32_t width,
               uint32_t height) {
  static constexpr uint8_t kPadding[3] = {};
  uint8_t staging[kStagingPixels * 3];
  for (uint32_t row = height; row-- > 0;) {
    const uint8_t* source = bits + row * pitch;
    uint32_t staged = 0;
    for (uint32_t x = 0; x < width; ++x, source += pixelBytes) {
      std::memcpy(staging + staged * 3, source, 3);
      if (++staged == kStagingPixels) {
        out.Write(staging, sizeof staging);
        staged = 0;
      }
    }
    if (staged) out.Write(staging, uint64_t{staged} * 3);
    if (width % 4) out.Write(kPadding, width % 4);
  }
}

} // namespace

KSRF::KSRuntimeClass* HGScreenShotEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGScreenShotEntity>::GetInstance();
}

bool HGScreenShotEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind != kHGCommandSetScreenShotTexture) return HGEntity::ExecuteBasicCommand(kind, reader);
  HGCommandPayload<kHGCommandSetScreenShotTexture>::Values values;
  if (!HGCommandPayload<kHGCommandSetScreenShotTexture>::Read(reader, values)) return false;
  texture_ = std::get<0>(values);
  return true;
}

bool HGScreenShotEntity::PrepareCapture(HGScreenShotParams*) { return true; }
void HGScreenShotEntity::PerformCapture(HGScreenShotParams*) {}

void HGScreenShotEntity::Capture() {
  if (!texture_) return;
  KSTX::KSWString name(u"ScreenShot");
  HGBitmapWriter* writer = MakeScreenShotBitmapWriter();
  HGTextureEntity* entity = HGFindEntity<HGTextureEntity>(GetSystem(), texture_);
  HGScreenShotParams params = {entity ? entity->GetTexture2D() : nullptr, &name, &writer, 0};
  if (PrepareCapture(&params)) PerformCapture(&params);
  delete writer;
}

KSRF::KSRuntimeClass* HGScreenShotEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGScreenShotEntitySeed>::GetInstance();
}

HGEntity* HGScreenShotEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGScreenShotEntity>(system, handle, GetTextureHandle());
}

uint32_t CreateScreenShotEntity(HGSystem* system, uint32_t texture) {
  return HGRecordCreate<HGScreenShotEntitySeed>(system, {}, texture);
}

void RecordSetScreenShotTexture(HGCommandBuffer& buffer, uint32_t handle, uint32_t texture) {
  HGRecordCommand<kHGCommandSetScreenShotTexture>(buffer, handle, texture);
}

HGBitmapWriter* MakeScreenShotBitmapWriter() {
  return KSUT::KSMakeFunctor<void(KSGR::KS_LOCKEDRECT*, void*), KSGR::KSGfxMemoryObjectModel>(&WriteScreenShotBitmap);
}

bool WriteScreenShotBitmapTo(KSIO::KSOutputStream& out, const KSGR::KS_LOCKEDRECT& rect, int32_t format, uint32_t width,
                             uint32_t height) {
  const uint32_t pixelBytes = SourcePixelBytes(format);
  if (!pixelBytes) return false;
  width = width ? width : 1;
  height = height ? height : 1;
  const uint32_t rowBytes = ((width + 1) * 3) & ~3u;
  const uint64_t packed = uint64_t{width} * pixelBytes;
  const uint64_t pitch = rect.Pitch > 0 && static_cast<uint64_t>(rect.Pitch) >= packed ? rect.Pitch : packed;
  WriteHeaders(out, width, height, rowBytes * height);
  WriteRows(out, static_cast<const uint8_t*>(rect.pBits), pitch, pixelBytes, width, height);
  return true;
}

void WriteScreenShotBitmap(KSGR::KS_LOCKEDRECT* rect, void* info) {
  const HGLockedImageInfo* image = static_cast<const HGLockedImageInfo*>(info);
  const KSGR::KSTextureBase* texture = image ? image->texture : nullptr;
  if (!rect || !texture || !SourcePixelBytes(texture->GetFormat())) return;
  KSTX::KSWString path(*image->baseName);
  path += u".bmp";
  KSIO::KSFile file(path.c_str(), nullptr);
  KSIO::KSFileOutputStream out(&file, false, false, false, false);
  WriteScreenShotBitmapTo(out, *rect, texture->GetFormat(), texture->GetWidth(), texture->GetHeight());
  out.Close();
}

} // namespace KSHG
