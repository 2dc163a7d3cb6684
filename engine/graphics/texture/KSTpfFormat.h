#pragma once
// The layout of TPF texture packs and of the DDS images inside their
// entries, read from untrusted bytes: every offset and size is checked in 64
// bits against the image before anything is read, so a damaged pack is
// refused rather than read past its end. The texture builder and the tools
// that write packs share these constants.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

namespace KSGR {

// Pack header.
constexpr uint32_t KS_TPF_HEADER_SIZE = 16;
constexpr uint32_t KS_TPF_CODEC_HEADER_OFFSET = 16;
constexpr uint32_t KS_TPF_CODEC_HEADER_SIZE = 32;
constexpr uint32_t KS_TPF_OFFSET_DATA_SIZE = 4;
constexpr uint32_t KS_TPF_OFFSET_COUNT = 8;
constexpr uint32_t KS_TPF_OFFSET_PLATFORM = 12;
constexpr uint32_t KS_TPF_OFFSET_FLAGS = 15;
constexpr uint8_t KS_TPF_FLAG_COMPRESSED = 0x1;
// Entries.
constexpr uint32_t KS_TPF_ENTRY_SIZE = 20;
constexpr uint32_t KS_TPF_EXTRA_HEAD_SIZE = 8;
constexpr uint8_t KS_TPF_ENTRY_FLAG_DCX = 0x2;
// A compressed entry starts with its plain size and a word not read.
constexpr uint32_t KS_TPF_COMPRESSED_PREFIX = 8;
// No pack entry decodes to more than this.
constexpr uint32_t KS_TPF_MAX_DECODED_SIZE = 256u << 20;

enum KSTpfTextureType : uint8_t {
  KS_TPF_TYPE_2D = 0,
  KS_TPF_TYPE_CUBE = 1,
  KS_TPF_TYPE_VOLUME = 2,
};

// DDS images.
constexpr uint32_t KS_DDS_HEADER_SIZE = 128;
constexpr uint32_t KS_DDS_DX10_HEADER_SIZE = 148;
constexpr uint32_t KS_DDS_OFFSET_HEIGHT = 12;
constexpr uint32_t KS_DDS_OFFSET_WIDTH = 16;
constexpr uint32_t KS_DDS_OFFSET_MIP_COUNT = 28;
constexpr uint32_t KS_DDS_OFFSET_PIXEL_FLAGS = 80;
constexpr uint32_t KS_DDS_OFFSET_FOURCC = 84;
constexpr uint32_t KS_DDS_PIXEL_FOURCC = 4;
constexpr uint32_t KS_DDS_PIXEL_RGB = 64;
// Subresource limits: 13 mips of a 2D texture, 12 per cube face.
constexpr uint32_t KS_DDS_MAX_MIPS_2D = 13;
constexpr uint32_t KS_DDS_MAX_MIPS_CUBE = 12;
constexpr uint32_t KS_DDS_MAX_SUBRESOURCES = 72;
// Larger sides than the device takes are refused before any size is computed.
constexpr uint32_t KS_DDS_MAX_SIDE = 16384;

inline uint32_t KSLoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t KSLoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One entry of a pack, read and checked.
struct KSTpfEntry {
  uint32_t dataOffset;
  uint32_t dataSize;
  uint8_t formatCode;
  uint8_t type;
  int8_t mipCount;
  uint8_t flags;
  uint32_t nameOffset;
  uint32_t extraCount;
  const uint8_t* record; // the entry's first byte in the image
};

// A pack image viewed in place; nothing is copied.
class KSTpfView {
public:
  KSTpfView(const void* image, uint64_t size) : image_(static_cast<const uint8_t*>(image)), size_(size) {}

  // Magic and platform (and a whole header) present.
  bool IsPack() const;
  uint32_t GetCount() const { return KSLoadLE32(image_ + KS_TPF_OFFSET_COUNT); }
  uint8_t GetFlags() const { return image_[KS_TPF_OFFSET_FLAGS]; }
  bool IsCompressed() const { return (GetFlags() & KS_TPF_FLAG_COMPRESSED) != 0; }
  const uint8_t* GetCodecHeader() const;
  uint64_t GetEntryTableOffset() const;
  // The entry of an index below the count whose record, extra records, data
  // and zero-terminated name lie inside the image; false otherwise.
  bool FindEntry(uint32_t index, KSTpfEntry* out) const;
  const uint8_t* GetData(const KSTpfEntry& entry) const { return image_ + entry.dataOffset; }
  const char* GetName(const KSTpfEntry& entry) const;

private:
  bool ReadEntry(uint64_t at, KSTpfEntry* out, uint64_t* next) const;

  const uint8_t* image_;
  uint64_t size_;
};

// Device format of a format code (Unknown from 39 on) and the engine format
// the builder reports for it.
platform::gpu::Format KSTpfDeviceFormatOf(uint32_t formatCode);
int32_t KSTpfEngineFormatOf(uint32_t formatCode);
// Edge size of a cube entry by its format code and data size; -1 otherwise.
int32_t KSTpfCubeEdgeSize(uint32_t formatCode, uint32_t dataSize);

// The fields of a DDS header the builder reads.
struct KSDdsHeader {
  uint32_t width;
  uint32_t height;
  uint32_t mipCount; // 0 in the file is read as 1
  uint32_t pixelFlags;
  uint32_t dataOffset; // 128, or 148 after the extended header
  bool mipCountWasZero;
};

enum class KSDdsStatus : uint8_t {
  Ok,
  Truncated,   // the image does not hold its header or its slices
  TooManyMips, // above the subresource limit or the chain's length
  TooLarge,    // a side above the device limit
};

KSDdsStatus KSReadDdsHeader(const uint8_t* image, uint64_t size, uint32_t faces, KSDdsHeader* out);

// Row pitch and row count of one subresource of a DDS level.
struct KSDdsSlice {
  uint32_t rowPitch;
  uint32_t rowCount;
};
KSDdsSlice KSDdsSliceOf(platform::gpu::Format format, uint32_t width, uint32_t height);
// Bits per texel of a device format for row pitches (P8 and A8P8: 0).
uint32_t KSDdsBitsPerTexel(platform::gpu::Format format);
// Bytes of every face and mip of a header's chain by the pitch rule.
uint64_t KSDdsChainSize(const KSDdsHeader& header, platform::gpu::Format format, uint32_t faces);
// Bytes the chain takes once 24-bit texels are widened to 32 bits.
uint64_t KSDdsWidenedSize(const KSDdsHeader& header, uint32_t faces);
// Bytes a 24-bit chain takes at its padded source pitch.
uint64_t KSDdsPackedRgbSize(const KSDdsHeader& header, uint32_t faces);
// Widens 24-bit rows (source pitch (3w + 3) & ~3) to 32-bit texels with
// alpha 255; the caller has checked both sizes.
void KSDdsWidenRgb(const KSDdsHeader& header, uint32_t faces, const uint8_t* source, uint8_t* destination);

} // namespace KSGR
