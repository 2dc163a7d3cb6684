// This file implements the game's screen-shot entity, its capture paths and
// its gamma bitmap writer.
#include "game/render/PyrnScreenShotEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnScreenShotEntity, "PyrnScreenShotEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnScreenShotEntity, KSHG::HGScreenShotEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnScreenShotEntitySeed, "PyrnScreenShotEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnScreenShotEntitySeed, KSHG::HGScreenShotEntitySeed);

namespace NS_PYRN {

namespace {

constexpr uint32_t kNameLimit = kScreenShotNameUnits - 1;

KSDateTime CurrentLocalTime() {
  KSDateTime now;
  now.GetCurrentLocal();
  return now;
}

const char16_t* FolderOf(int32_t destination, bool debugReport) {
  if (destination == 1) return u"/dev_hdd0/game/PYRN00000/capture/";
  if (destination == 2) return u"/dev_usb006/capture/";
  return debugReport ? u"cap_dbgrep:/" : u"cap_scrshot:/";
}

// A file name that stays in its folder: separators and ".." become "_".
void AppendSafeName(KSTX::KSWString& path, std::u16string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'/' || c == u'\\') {
      path += u'_';
    } else if (c == u'.' && i + 1 < name.size() && name[i + 1] == u'.') {
      path += u"__";
      ++i;
    } else {
      path += c;
    }
  }
}

void AppendNarrow(KSTX::KSWString& path, const char* text) {
  for (; *text; ++text)
    path += static_cast<char16_t>(*text);
}

struct GammaWriterState {
  uint8_t table[256];
};

void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void BuildScreenShotGammaTable(float numerator, float denominator, uint8_t table[256]) {
  const bool identity = numerator == denominator || !(denominator != 0.0f);
  const float exponent = identity ? 1.0f : numerator / denominator;
  for (int32_t i = 0; i < 256; ++i) {
    if (identity || !std::isfinite(exponent)) {
      table[i] = static_cast<uint8_t>(i);
      continue;
    }
    const float v = std::pow(static_cast<float>(i) / 255.0f, exponent) * 255.0f + 0.5f;
    table[i] = static_cast<uint8_t>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
  }
}

bool WritePyrnScreenShotBitmapTo(KSIO::KSOutputStream& out, const KSGR::KS_LOCKEDRECT& rect, int32_t format,
                                 uint32_t width, uint32_t height, const uint8_t table[256]) {
  const uint32_t pixelBytes = format == 44 ? 3u : format >= 45 && format <= 48 ? 4u : 0u;
  if (!pixelBytes || !rect.pBits) return false;
  width = width ? width : 1;
  height = height ? height : 1;
  const uint32_t imageBytes = (((width + 1) * 3) & ~3u) * height;
  uint8_t header[54] = {'B', 'M'};
  Put32(header + 2, 54 + imageBytes);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, width);
  Put32(header + 22, height);
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, imageBytes);
  Put32(header + 38, 2834);
  Put32(header + 42, 2834);
  out.Write(header, sizeof header);
  const uint64_t packed = uint64_t{width} * pixelBytes;
  const uint64_t pitch = rect.Pitch > 0 && static_cast<uint64_t>(rect.Pitch) >= packed ? rect.Pitch : packed;
  static constexpr uint8_t kPadding[3] = {};
  constexpr uint32_t kBlock = 1024;
  uint8_t staging[kBlock * 3];
  for (uint32_t row = height; row-- > 0;) {
    const uint8_t* source = static_cast<const uint8_t*>(rect.pBits) + row * pitch;
    uint32_t staged = 0;
    for (uint32_t x = 0; x < width; ++x, source += pixelBytes) {
      uint8_t* to = staging + staged * 3;
      for (uint32_t b = 0; b < 3; ++b)
        to[b] = table[source[pixelBytes == 3 ? 2 - b : b]];
      if (++staged == kBlock) {
        out.Write(staging, sizeof staging);
        staged = 0;
      }
    }
    if (staged) out.Write(staging, uint64_t{staged} * 3);
    if (width % 4) out.Write(kPadding, width % 4);
  }
  return true;
}

int32_t& PyrnScreenShotEntity::Destination() {
  static int32_t destination = 0;
  return destination;
}

KSDateTime (*&PyrnScreenShotEntity::Clock())() {
  static KSDateTime (*clock)() = &CurrentLocalTime;
  return clock;
}

KSRF::KSRuntimeClass* PyrnScreenShotEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnScreenShotEntity>::GetInstance();
}

bool PyrnScreenShotEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kPyrnCommandScreenShotGamma: {
    float pair[2] = {};
    if (reader.Read(pair, 4)) {
      gammaNumerator_ = pair[0];
      gammaDenominator_ = pair[1];
    }
    return true;
  }
  case kPyrnCommandScreenShotIndex:
    reader.Read(highQualityIndex_, 4);
    return true;
  case kPyrnCommandScreenShotName: {
    char16_t units[kScreenShotNameUnits] = {};
    if (!reader.Read(units, 2)) return true;
    size_t length = 0;
    while (length < kNameLimit && units[length])
      ++length;
    // The name holds 63 units: what does not fit is dropped.
    const size_t room = kNameLimit - debugReportName_.size();
    debugReportName_.Append(std::u16string_view(units, length < room ? length : room));
    if (debugReportName_.size() != 0) debugReportPending_ = 1;
    return true;
  }
  default:
    return HGScreenShotEntity::ExecuteCustomCommand(kind, reader);
  }
}

bool PyrnScreenShotEntity::PrepareCapture(KSHG::HGScreenShotParams* params) {
  KSTX::KSWString& path = *params->baseName;
  const int32_t destination = Destination();
  if (debugReportPending_) {
    path = FolderOf(destination, true);
    AppendSafeName(path, std::u16string_view(debugReportName_.c_str()));
    debugReportPending_ = 0;
  } else {
    path = FolderOf(destination, false);
    KSDateTime now = Clock()();
    if (highQualityIndex_ == 0) savedTime_ = now;
    if (highQualityIndex_ > 0) now = savedTime_;
    char stem[64];
    std::snprintf(stem, sizeof stem, "win_pyrn_%02d%02d%02d_%02d%02d%02d", now.GetYear() % 100, now.GetMonth(),
                  now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());
    AppendNarrow(path, stem);
    if (highQualityIndex_ >= 0) {
      std::snprintf(stem, sizeof stem, "_HQSS_%d", highQualityIndex_);
      AppendNarrow(path, stem);
    }
  }
  // The request's writer applies this entity's gamma pair.
  if (params->writer) {
    delete *params->writer;
    *params->writer = KSUT::KSMakeFunctor<void(KSGR::KS_LOCKEDRECT*, void*), KSGR::KSGfxMemoryObjectModel>(
        [numerator = gammaNumerator_, denominator = gammaDenominator_](KSGR::KS_LOCKEDRECT* rect, void* info) {
          const auto* image = static_cast<const KSHG::HGLockedImageInfo*>(info);
          if (!rect || !image || !image->texture || !image->baseName) return;
          uint8_t table[256];
          BuildScreenShotGammaTable(numerator, denominator, table);
          KSTX::KSWString file(*image->baseName);
          file += u".bmp";
          KSIO::KSFile target(file.c_str(), nullptr);
          KSIO::KSFile folder;
          target.GetParentDirectory(folder).CreateDirectory();
          KSIO::KSFileOutputStream out(&target, false, false, false, false);
          WritePyrnScreenShotBitmapTo(out, *rect, image->texture->GetFormat(), image->texture->GetWidth(),
                                      image->texture->GetHeight(), table);
          out.Close();
        });
  }
  return true;
}

void PyrnScreenShotEntity::SetGamma(KSHG::HGCommandBuffer& buffer, uint32_t handle, float numerator,
                                    float denominator) {
  const float pair[2] = {numerator, denominator};
  buffer.BeginCommand(kPyrnCommandScreenShotGamma, handle);
  buffer.Write(pair, 4);
  buffer.EndCommand();
}

void PyrnScreenShotEntity::SetHighQualityIndex(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t index) {
  buffer.BeginCommand(kPyrnCommandScreenShotIndex, handle);
  buffer.Write(index, 4);
  buffer.EndCommand();
}

void PyrnScreenShotEntity::SetDebugReportName(KSHG::HGCommandBuffer& buffer, uint32_t handle,
                                              std::u16string_view name) {
  char16_t units[kScreenShotNameUnits] = {};
  const size_t length = name.size() < kNameLimit ? name.size() : kNameLimit;
  std::memcpy(units, name.data(), length * sizeof(char16_t));
  buffer.BeginCommand(kPyrnCommandScreenShotName, handle);
  buffer.Write(units, 2);
  buffer.EndCommand();
}

KSRF::KSRuntimeClass* PyrnScreenShotEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnScreenShotEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnScreenShotEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnScreenShotEntity>(system, handle, GetTextureHandle());
}

} // namespace NS_PYRN
