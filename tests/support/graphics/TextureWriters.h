#pragma once
// Writers of DDS images and TPF packs for tests, fuzz corpora and the tool
// that makes the built-in fallback pack: stored, pack-compressed and DCX
// entries, extra records, and the small block-compressed picture of the
// fallback glyph box.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compression/KSCompressor.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSStdAllocator.h"

namespace texture_writers {

using Bytes = std::vector<uint8_t>;

inline void PutLE32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = uint8_t(value >> (8 * i));
}
inline void AppendLE32(Bytes& out, uint32_t value) {
  out.resize(out.size() + 4);
  PutLE32(out, out.size() - 4, value);
}

struct DdsSpec {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t mipCount = 1; // written as is (0 included)
  uint32_t pixelFlags = KSGR::KS_DDS_PIXEL_FOURCC;
  char fourCC[4] = {'D', 'X', 'T', '1'};
  bool cube = false;
};

// A DDS image: the 128-byte header (148 with "DX10"), then the pixels.
inline Bytes MakeDds(const DdsSpec& spec, const Bytes& pixels) {
  const bool dx10 = spec.pixelFlags == KSGR::KS_DDS_PIXEL_FOURCC && std::memcmp(spec.fourCC, "DX10", 4) == 0;
  Bytes out(dx10 ? KSGR::KS_DDS_DX10_HEADER_SIZE : KSGR::KS_DDS_HEADER_SIZE, 0);
  std::memcpy(out.data(), "DDS ", 4);
  PutLE32(out, 4, 124);
  PutLE32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
  PutLE32(out, KSGR::KS_DDS_OFFSET_HEIGHT, spec.height);
  PutLE32(out, KSGR::KS_DDS_OFFSET_WIDTH, spec.width);
  PutLE32(out, KSGR::KS_DDS_OFFSET_MIP_COUNT, spec.mipCount);
  PutLE32(out, 76, 32);
  PutLE32(out, KSGR::KS_DDS_OFFSET_PIXEL_FLAGS, spec.pixelFlags);
  std::memcpy(out.data() + KSGR::KS_DDS_OFFSET_FOURCC, spec.fourCC, 4);
  if (spec.pixelFlags == KSGR::KS_DDS_PIXEL_RGB) PutLE32(out, 88, 24);
  PutLE32(out, 108, 0x1000 | 0x8 | 0x400000);
  if (spec.cube) PutLE32(out, 112, 0x200 | 0xFC00);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Distinct bytes, so a slice read from the wrong place shows.
inline Bytes Pattern(size_t size, uint8_t seed = 1) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i)
    out[i] = uint8_t(seed + i * 7 + (i >> 8));
  return out;
}

struct TpfExtra {
  Bytes payload;
};

struct TpfEntrySpec {
  std::string name = "texture";
  uint8_t formatCode = 0;
  uint8_t type = KSGR::KS_TPF_TYPE_2D;
  int8_t mipCount = 0;
  uint8_t flags = 0;
  std::vector<TpfExtra> extras;
  Bytes data; // as stored: a DDS image, a compressed prefix + stream, or a DCX container
};

struct TpfSpec {
  uint8_t platform = 0;
  uint8_t byte13 = 1;
  uint8_t flags = 0;
  Bytes codecHeader; // 32 bytes when flag bit 0 is set
  std::vector<TpfEntrySpec> entries;
};

// The header, the codec header, the entry table, the names from the next
// 16-byte boundary, and every entry's data right after the names.
inline Bytes MakeTpf(const TpfSpec& spec) {
  Bytes out(KSGR::KS_TPF_HEADER_SIZE, 0);
  std::memcpy(out.data(), "TPF", 4);
  uint32_t dataTotal = 0;
  for (const TpfEntrySpec& e : spec.entries)
    dataTotal += uint32_t(e.data.size());
  PutLE32(out, KSGR::KS_TPF_OFFSET_DATA_SIZE, dataTotal);
  PutLE32(out, KSGR::KS_TPF_OFFSET_COUNT, uint32_t(spec.entries.size()));
  out[KSGR::KS_TPF_OFFSET_PLATFORM] = spec.platform;
  out[13] = spec.byte13;
  out[KSGR::KS_TPF_OFFSET_FLAGS] = spec.flags;
  if (spec.flags & KSGR::KS_TPF_FLAG_COMPRESSED) {
    Bytes codec = spec.codecHeader;
    codec.resize(KSGR::KS_TPF_CODEC_HEADER_SIZE, 0);
    out.insert(out.end(), codec.begin(), codec.end());
  }
  std::vector<size_t> records;
  for (const TpfEntrySpec& e : spec.entries) {
    records.push_back(out.size());
    out.resize(out.size() + KSGR::KS_TPF_ENTRY_SIZE, 0);
    const size_t at = records.back();
    out[at + 8] = e.formatCode;
    out[at + 9] = e.type;
    out[at + 10] = uint8_t(e.mipCount);
    out[at + 11] = e.flags;
    PutLE32(out, at + 16, uint32_t(e.extras.size()));
    for (const TpfExtra& extra : e.extras) {
      AppendLE32(out, 0);
      AppendLE32(out, uint32_t(extra.payload.size()));
      out.insert(out.end(), extra.payload.begin(), extra.payload.end());
    }
  }
  out.resize((out.size() + 15) & ~size_t(15), 0);
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    PutLE32(out, records[i] + 12, uint32_t(out.size()));
    const std::string& name = spec.entries[i].name;
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    PutLE32(out, records[i], uint32_t(out.size()));
    PutLE32(out, records[i] + 4, uint32_t(spec.entries[i].data.size()));
    out.insert(out.end(), spec.entries[i].data.begin(), spec.entries[i].data.end());
  }
  return out;
}

// The codec header of deflate-compressed packs.
inline Bytes DeflateCodecHeader() {
  const KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  Bytes out(sizeof(profile));
  std::memcpy(out.data(), &profile, sizeof(profile));
  return out;
}

// An entry's data in a compressed pack: plain size, a word not read, the stream.
inline Bytes CompressForPack(const Bytes& plain) {
  const KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  KSCM::KSCompressor* compressor = KSCM::CreateCompressorByProfile(&profile, nullptr);
  Bytes packed(plain.size() + 1024);
  uint32_t packedSize = 0;
  if (compressor &&
      compressor->Compress(packed.data(), uint32_t(packed.size()), plain.data(), uint32_t(plain.size())) == 0) {
    KSCM::KSSizeChunk sizes;
    packedSize = compressor->GetSizeChunk(&sizes)->GetCompressedSize();
  }
  KSCM::detail::DestroyOwned(compressor, KSGetRuntimeHeapAllocator());
  Bytes out;
  AppendLE32(out, uint32_t(plain.size()));
  AppendLE32(out, 0);
  out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
  return out;
}

// A DCX container of the bytes.
inline Bytes MakeDcx(const Bytes& plain) {
  KSCM::KSSimpleCompressionUtility writer;
  Bytes out(plain.size() + 4096);
  if (!writer.SetAttribute("algorithm=deflate;level=9", nullptr) ||
      !writer.OpenBufferToBuffer(plain.data(), uint32_t(plain.size()), out.data(), uint32_t(out.size())))
    return {};
  int32_t step = 0;
  while (step == 0)
    step = writer.EncodeStep(0);
  if (step != 1) return {};
  out.resize(size_t(writer.GetContainerSize()));
  return out;
}

// Block-compressed picture of the fallback glyph: a white square outline
// two texels thick on transparent ground, halved per mip with the alpha
// averaged; colour endpoints both white, alpha on the 8-level ramp.
inline Bytes GlyphBoxBc3(uint32_t side, uint32_t mips) {
  std::vector<uint8_t> alpha(side * side);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const bool edge = x < 4 || y < 4 || x >= side - 4 || y >= side - 4;
      const bool frame = edge && x >= 2 && y >= 2 && x < side - 2 && y < side - 2;
      alpha[y * side + x] = frame ? 255 : 0;
    }
  Bytes out;
  uint32_t level = side;
  for (uint32_t mip = 0; mip < mips; ++mip) {
    const uint32_t blocks = std::max(1u, (level + 3) / 4);
    for (uint32_t by = 0; by < blocks; ++by)
      for (uint32_t bx = 0; bx < blocks; ++bx) {
        uint64_t indices = 0;
        for (uint32_t t = 0; t < 16; ++t) {
          const uint32_t x = std::min(level - 1, bx * 4 + t % 4), y = std::min(level - 1, by * 4 + t / 4);
          const uint32_t a = alpha[y * level + x];
          // Levels of a0 = 255, a1 = 0: index 0 is 255, 1 is 0, 2..7 step down by 255/7.
          const uint32_t step = (255 - a + 18) / 36; // 0..7 from opaque down
          const uint32_t index = step == 0 ? 0 : step == 7 ? 1 : step + 1;
          indices |= uint64_t(index) << (3 * t);
        }
        out.push_back(255);
        out.push_back(0);
        for (int i = 0; i < 6; ++i)
          out.push_back(uint8_t(indices >> (8 * i)));
        const uint8_t colour[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        out.insert(out.end(), colour, colour + 8);
      }
    if (level > 1) {
      const uint32_t next = level / 2;
      std::vector<uint8_t> half(next * next);
      for (uint32_t y = 0; y < next; ++y)
        for (uint32_t x = 0; x < next; ++x)
          half[y * next + x] =
              uint8_t((alpha[2 * y * level + 2 * x] + alpha[2 * y * level + 2 * x + 1] +
                       alpha[(2 * y + 1) * level + 2 * x] + alpha[(2 * y + 1) * level + 2 * x + 1] + 2) /
                      4);
      alpha.swap(half);
      level = next;
    }
  }
  return out;
}

// The built-in fallback pack: one 32 x 32 BC3 entry of 6 mips, format code
// 5, entry mip count 0, named "unknown_letter".
inline Bytes MakeUnknownLetterPack() {
  DdsSpec dds;
  dds.width = 32;
  dds.height = 32;
  dds.mipCount = 6;
  std::memcpy(dds.fourCC, "DXT5", 4);
  TpfEntrySpec entry;
  entry.name = "unknown_letter";
  entry.formatCode = 5;
  entry.data = MakeDds(dds, GlyphBoxBc3(32, 6));
  TpfSpec pack;
  pack.entries.push_back(entry);
  return MakeTpf(pack);
}

} // namespace texture_writers
