// This file implements the checked reading of TPF packs and DDS headers, the
// format-code tables and the subresource pitch rules.
#include "engine/graphics/texture/KSTpfFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/Format.h"

namespace KSGR {
namespace gpu = platform::gpu;

bool KSTpfView::IsPack() const {
  static const uint8_t kMagic[4] = {'T', 'P', 'F', 0};
  return image_ && size_ >= KS_TPF_HEADER_SIZE && std::memcmp(image_, kMagic, 4) == 0 &&
         image_[KS_TPF_OFFSET_PLATFORM] == 0;
}

const uint8_t* KSTpfView::GetCodecHeader() const {
  if (size_ < uint64_t(KS_TPF_CODEC_HEADER_OFFSET) + KS_TPF_CODEC_HEADER_SIZE) return nullptr;
  return image_ + KS_TPF_CODEC_HEADER_OFFSET;
}

uint64_t KSTpfView::GetEntryTableOffset() const {
  return IsCompressed() ? KS_TPF_CODEC_HEADER_OFFSET + KS_TPF_CODEC_HEADER_SIZE : KS_TPF_HEADER_SIZE;
}

bool KSTpfView::ReadEntry(uint64_t at, KSTpfEntry* out, uint64_t* next) const {
  if (at + KS_TPF_ENTRY_SIZE > size_) return false;
  const uint8_t* p = image_ + at;
  out->dataOffset = KSLoadLE32(p);
  out->dataSize = KSLoadLE32(p + 4);
  out->formatCode = p[8];
  out->type = p[9];
  out->mipCount = static_cast<int8_t>(p[10]);
  out->flags = p[11];
  out->nameOffset = KSLoadLE32(p + 12);
  out->extraCount = KSLoadLE32(p + 16);
  out->record = p;
  // Each extra record holds its payload size; walk them without trusting
  // the count beyond what the image can hold.
  uint64_t cursor = at + KS_TPF_ENTRY_SIZE;
  for (uint32_t i = 0; i < out->extraCount; ++i) {
    if (cursor + KS_TPF_EXTRA_HEAD_SIZE > size_) return false;
    cursor += KS_TPF_EXTRA_HEAD_SIZE + uint64_t(KSLoadLE32(image_ + cursor + 4));
    if (cursor > size_) return false;
  }
  *next = cursor;
  return true;
}

bool KSTpfView::FindEntry(uint32_t index, KSTpfEntry* out) const {
  if (!IsPack() || index >= GetCount()) return false;
  uint64_t at = GetEntryTableOffset();
  KSTpfEntry entry;
  for (uint32_t i = 0;; ++i) {
    uint64_t next = 0;
    if (!ReadEntry(at, &entry, &next)) return false;
    if (i == index) break;
    at = next;
  }
  if (uint64_t(entry.dataOffset) + entry.dataSize > size_) return false;
  if (entry.nameOffset >= size_) return false;
  if (!std::memchr(image_ + entry.nameOffset, 0, size_ - entry.nameOffset)) return false;
  *out = entry;
  return true;
}

const char* KSTpfView::GetName(const KSTpfEntry& entry) const {
  return reinterpret_cast<const char*>(image_ + entry.nameOffset);
}

namespace {

struct FormatRow {
  gpu::Format device;
  int32_t engine;
};

constexpr uint32_t kFormatCodeCount = 39;
constexpr int32_t kUnknownEngine = 139;

constexpr FormatRow kFormatRows[kFormatCodeCount] = {
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::BC2Unorm, 2},
    {gpu::Format::BC2Unorm, 4},
    {gpu::Format::BC2Unorm, 6},
    {gpu::Format::BC3Unorm, 8},
    {gpu::Format::B5G5R5A1Unorm, 24},
    {gpu::Format::B4G4R4A4Unorm, 26},
    {gpu::Format::B5G6R5Unorm, 16},
    {gpu::Format::B8G8R8A8Unorm, 45},
    {gpu::Format::B8G8R8A8Unorm, 45},
    {gpu::Format::Unknown, 22},
    {gpu::Format::P8, kUnknownEngine},
    {gpu::Format::A8P8, kUnknownEngine},
    {gpu::Format::Unknown, kUnknownEngine},
    {gpu::Format::Unknown, kUnknownEngine},
    {gpu::Format::A8Unorm, 12},
    {gpu::Format::Unknown, kUnknownEngine},
    {gpu::Format::Unknown, 36},
    {gpu::Format::Unknown, 32},
    {gpu::Format::R32G32B32A32Float, 109},
    {gpu::Format::R32Float, 85},
    {gpu::Format::R16G16B16A16Float, 93},
    {gpu::Format::BC3Unorm, 8},
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::R8Unorm, 14},
    {gpu::Format::Unknown, 34},
    {gpu::Format::Unknown, 12},
    {gpu::Format::Unknown, kUnknownEngine},
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::BC3Unorm, 8},
    {gpu::Format::BC1Unorm, 0},
    {gpu::Format::BC3Unorm, 8},
    {gpu::Format::B8G8R8X8Unorm, 47},
    {gpu::Format::R16G16Float, kUnknownEngine},
    {gpu::Format::BC5Unorm, kUnknownEngine},
    {gpu::Format::BC6HUf16, kUnknownEngine},
    {gpu::Format::BC7Unorm, kUnknownEngine},
};

struct CubeEdgeRow {
  uint32_t formatCode;
  uint32_t dataSize;
  int32_t edge;
};

constexpr CubeEdgeRow kCubeEdges[] = {
    {22, 4194416, 256}, {22, 196736, 64}, {10, 1280, 8}, {10, 18560, 32}, {10, 73856, 64}, {9, 24704, 32},
};

} // namespace

gpu::Format KSTpfDeviceFormatOf(uint32_t formatCode) {
  return formatCode < kFormatCodeCount ? kFormatRows[formatCode].device : gpu::Format::Unknown;
}

int32_t KSTpfEngineFormatOf(uint32_t formatCode) {
  return formatCode < kFormatCodeCount ? kFormatRows[formatCode].engine : kUnknownEngine;
}

int32_t KSTpfCubeEdgeSize(uint32_t formatCode, uint32_t dataSize) {
  for (const CubeEdgeRow& row : kCubeEdges)
    if (row.formatCode == formatCode && row.dataSize == dataSize) return row.edge;
  return -1;
}

namespace {

uint32_t ChainLength(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height);
  uint32_t length = 1;
  while (side > 1) {
    side >>= 1;
    ++length;
  }
  return length;
}

uint32_t LevelSide(uint32_t side, uint32_t mip) { return std::max(1u, side >> mip); }

} // namespace

KSDdsStatus KSReadDdsHeader(const uint8_t* image, uint64_t size, uint32_t faces, KSDdsHeader* out) {
  if (!image || size < KS_DDS_HEADER_SIZE) return KSDdsStatus::Truncated;
  KSDdsHeader header{};
  header.height = KSLoadLE32(image + KS_DDS_OFFSET_HEIGHT);
  header.width = KSLoadLE32(image + KS_DDS_OFFSET_WIDTH);
  header.mipCount = KSLoadLE32(image + KS_DDS_OFFSET_MIP_COUNT);
  header.pixelFlags = KSLoadLE32(image + KS_DDS_OFFSET_PIXEL_FLAGS);
  header.dataOffset = KS_DDS_HEADER_SIZE;
  if (header.pixelFlags == KS_DDS_PIXEL_FOURCC && std::memcmp(image + KS_DDS_OFFSET_FOURCC, "DX10", 4) == 0) {
    if (size < KS_DDS_DX10_HEADER_SIZE) return KSDdsStatus::Truncated;
    header.dataOffset = KS_DDS_DX10_HEADER_SIZE;
  }
  if (header.mipCount == 0) {
    header.mipCount = 1;
    header.mipCountWasZero = true;
  }
  if (header.width > KS_DDS_MAX_SIDE || header.height > KS_DDS_MAX_SIDE) return KSDdsStatus::TooLarge;
  const uint32_t limit = faces > 1 ? KS_DDS_MAX_MIPS_CUBE : KS_DDS_MAX_MIPS_2D;
  if (header.mipCount > limit || header.mipCount > ChainLength(header.width, header.height))
    return KSDdsStatus::TooManyMips;
  *out = header;
  return KSDdsStatus::Ok;
}

uint32_t KSDdsBitsPerTexel(gpu::Format format) {
  const gpu::FormatInfo& info = gpu::GetFormatInfo(format);
  if (info.formatClass == gpu::FormatClass::None) return 0;
  if (format == gpu::Format::G8R8G8B8Unorm) return 16;
  return uint32_t(info.bytes) * 8;
}

KSDdsSlice KSDdsSliceOf(gpu::Format format, uint32_t width, uint32_t height) {
  if (gpu::IsBlockCompressed(format)) {
    const uint32_t blockBytes = format == gpu::Format::BC1Unorm ? 8 : 16;
    return {blockBytes * std::max(1u, (width + 3) / 4), std::max(1u, (height + 3) / 4)};
  }
  const uint64_t bytes = uint64_t(std::max(1u, width)) * KSDdsBitsPerTexel(format) / 8;
  return {uint32_t((bytes + 3) & ~uint64_t(3)), std::max(1u, height)};
}

uint64_t KSDdsChainSize(const KSDdsHeader& header, gpu::Format format, uint32_t faces) {
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < header.mipCount; ++mip) {
    const KSDdsSlice slice = KSDdsSliceOf(format, header.width >> mip, header.height >> mip);
    total += uint64_t(slice.rowPitch) * slice.rowCount;
  }
  return total * faces;
}

uint64_t KSDdsWidenedSize(const KSDdsHeader& header, uint32_t faces) {
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < header.mipCount; ++mip)
    total += uint64_t(LevelSide(header.width, mip)) * LevelSide(header.height, mip) * 4;
  return total * faces;
}

namespace {
uint64_t SourcePitch(uint32_t width) { return (uint64_t(width) * 3 + 3) & ~uint64_t(3); }
} // namespace

uint64_t KSDdsPackedRgbSize(const KSDdsHeader& header, uint32_t faces) {
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < header.mipCount; ++mip)
    total += SourcePitch(LevelSide(header.width, mip)) * LevelSide(header.height, mip);
  return total * faces;
}

void KSDdsWidenRgb(const KSDdsHeader& header, uint32_t faces, const uint8_t* source, uint8_t* destination) {
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < header.mipCount; ++mip) {
      const uint32_t width = LevelSide(header.width, mip);
      const uint32_t height = LevelSide(header.height, mip);
      const uint64_t pitch = SourcePitch(width);
      for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* in = source + row * pitch;
        for (uint32_t x = 0; x < width; ++x) {
          destination[0] = in[0];
          destination[1] = in[1];
          destination[2] = in[2];
          destination[3] = 255;
          in += 3;
          destination += 4;
        }
      }
      source += pitch * height;
    }
  }
}

} // namespace KSGR
