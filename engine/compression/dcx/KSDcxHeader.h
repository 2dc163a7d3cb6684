#pragma once
// The records of a DCX container: a 24-byte header, the size chunk ("DCS"),
// the profile chunk ("DCP") that names the algorithm and its settings, the
// attribute chunk ("DCA") that may carry a seek table, padding up to the
// profile's alignment, then the compressed data. Every field is big-endian.
// Readers also accept the raw profile layout, which starts with the profile
// chunk followed by the size chunk and has no attribute chunk.
#include <cstdint>
#include <cstring>

#include "engine/compression/KSBigEndian.h"

namespace KSCM {

inline constexpr uint8_t KS_DCX_MAGIC[4] = {'D', 'C', 'X', 0};
inline constexpr uint8_t KS_DCX_SIZE_MAGIC[4] = {'D', 'C', 'S', 0};
inline constexpr uint8_t KS_DCX_PROFILE_MAGIC[4] = {'D', 'C', 'P', 0};
inline constexpr uint8_t KS_DCX_ATTRIBUTE_MAGIC[4] = {'D', 'C', 'A', 0};

inline constexpr char KS_DCX_ALGORITHM_DEFLATE[4] = {'D', 'F', 'L', 'T'};
inline constexpr char KS_DCX_ALGORITHM_PS4ZLIB[4] = {'P', 'S', '4', 'D'};
inline constexpr char KS_DCX_ALGORITHM_EDGE[4] = {'E', 'D', 'G', 'E'};

// Versions up to this one are read.
constexpr uint32_t KS_DCX_VERSION = 0x00011000;
constexpr uint32_t KS_DCX_HEADER_SIZE = 24;
constexpr uint32_t KS_DCX_SIZE_CHUNK_SIZE = 12;
constexpr uint32_t KS_DCX_PROFILE_CHUNK_SIZE = 32;
constexpr uint32_t KS_DCX_ATTRIBUTE_HEAD_SIZE = 8;
// Header, size chunk, profile chunk and an empty attribute chunk.
constexpr uint32_t KS_DCX_MIN_CONTAINER_SIZE = 76;
// A stream shorter than this cannot hold either layout's head.
constexpr uint32_t KS_DCX_MIN_STREAM_SIZE = 44;
// What the in-memory head check needs to see.
constexpr uint32_t KS_DCX_INSPECT_SIZE = 48;

// Limits on what a container may ask a reader to allocate. A profile chunk
// longer than this carries nothing a reader uses; a seek table this large
// indexes a million blocks.
constexpr uint32_t KS_DCX_MAX_PROFILE_CHUNK_SIZE = 4096;
constexpr uint32_t KS_DCX_MAX_ATTRIBUTE_CHUNK_SIZE = 16u << 20;
// Containers declaring a larger plain size are refused, so that a caller who
// sizes its destination from the declared size cannot be made to allocate
// without limit. Adjustable process-wide.
constexpr uint32_t KS_DCX_DEFAULT_PLAIN_SIZE_LIMIT = 1u << 30;
void KSSetDcxPlainSizeLimit(uint32_t limit);
uint32_t KSGetDcxPlainSizeLimit();

inline bool HasMagic(const void* bytes, const uint8_t (&magic)[4]) { return std::memcmp(bytes, magic, 4) == 0; }

// Rounds up to a multiple of the alignment; 0 and 1 both mean none.
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

struct KSDcxHeader {
  uint8_t magic[4];
  uint8_t version[4];
  uint8_t sizeChunkOffset[4];
  uint8_t profileChunkOffset[4];
  uint8_t attributeChunkOffset[4];
  uint8_t dataOffset[4];

  uint32_t GetVersion() const { return LoadBE32(version); }
  uint32_t GetAttributeChunkOffset() const { return LoadBE32(attributeChunkOffset); }
  uint32_t GetDataOffset() const { return LoadBE32(dataOffset); }
  bool IsValid() const { return HasMagic(magic, KS_DCX_MAGIC) && GetVersion() <= KS_DCX_VERSION; }
};

struct KSSizeChunk {
  uint8_t magic[4];
  uint8_t plainSize[4];
  uint8_t compressedSize[4];

  static KSSizeChunk Make(uint32_t plain, uint32_t compressed) {
    KSSizeChunk chunk;
    std::memcpy(chunk.magic, KS_DCX_SIZE_MAGIC, 4);
    StoreBE32(chunk.plainSize, plain);
    StoreBE32(chunk.compressedSize, compressed);
    return chunk;
  }
  bool IsValid() const { return HasMagic(magic, KS_DCX_SIZE_MAGIC); }
  uint32_t GetPlainSize() const { return LoadBE32(plainSize); }
  uint32_t GetCompressedSize() const { return LoadBE32(compressedSize); }
};

// The 32-byte head of a profile chunk; a chunk whose size field is larger
// carries further bytes behind it.
struct KSProfileChunk {
  uint8_t magic[4];
  char algorithm[4];
  uint8_t size[4];
  uint8_t level;
  uint8_t seekTable;
  uint8_t reserved0[2];
  uint8_t blockSize[4];
  uint8_t reserved1[8];
  uint8_t alignment[2];
  uint8_t one;
  uint8_t zero;

  // Zeroed, with magic, tag and the given fields; size 32, bytes 30..31 = 1, 0.
  static KSProfileChunk Make(const char (&tag)[4], uint8_t level, uint8_t seekTable, uint32_t blockSize,
                             uint16_t alignment);
  bool HasMagic() const { return KSCM::HasMagic(magic, KS_DCX_PROFILE_MAGIC); }
  bool IsAlgorithm(const char (&tag)[4]) const { return std::memcmp(algorithm, tag, 4) == 0; }
  uint32_t GetSize() const { return LoadBE32(size); }
  uint32_t GetBlockSize() const { return LoadBE32(blockSize); }
  uint16_t GetAlignment() const { return LoadBE16(alignment); }
};

struct KSAttributeChunkHead {
  uint8_t magic[4];
  uint8_t size[4];

  static KSAttributeChunkHead MakeEmpty() {
    KSAttributeChunkHead head;
    std::memcpy(head.magic, KS_DCX_ATTRIBUTE_MAGIC, 4);
    StoreBE32(head.size, KS_DCX_ATTRIBUTE_HEAD_SIZE);
    return head;
  }
  bool HasMagic() const { return KSCM::HasMagic(magic, KS_DCX_ATTRIBUTE_MAGIC); }
  uint32_t GetSize() const { return LoadBE32(size); }
  // The payload, which starts right behind the head.
  const uint8_t* GetPayload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(KSAttributeChunkHead); }
};

static_assert(sizeof(KSDcxHeader) == 24 && sizeof(KSSizeChunk) == 12 && sizeof(KSProfileChunk) == 32 &&
              sizeof(KSAttributeChunkHead) == 8);

// Bytes before the compressed data of a DCX container with these chunks
// (the data offset); 0 when a chunk's size field is below its head size or
// the head would not fit 32 bits. A null attribute chunk stands for the empty
// 8-byte one.
uint32_t GetDcxHeadSize(const KSProfileChunk* profile, const KSAttributeChunkHead* attribute);

// Writes the header, the three chunks (each as long as its size field says)
// and the zero padding; answers the bytes written, or 0 (nothing written) when
// the head does not fit the capacity or GetDcxHeadSize refuses the chunks.
uint32_t WriteDcxHead(void* out, uint64_t capacity, const KSSizeChunk& sizeChunk, const KSProfileChunk* profile,
                      const KSAttributeChunkHead* attribute);

// What the first bytes of a file say about it as a container.
struct KSDcxHeadInfo {
  bool raw = false;       // the raw profile layout
  uint32_t plainSize = 0; // declared plain size
  uint32_t compressedSize = 0;
  // Raw layout: where its data ends; the decoder is given the file up to
  // there. DCX: 0, the decoder is given the whole file.
  uint64_t containerEnd = 0;
};

// The in-memory check of the resource pipeline over the first
// KS_DCX_INSPECT_SIZE bytes: false when they are not a container's head, or a
// head declaring a plain size beyond the limit.
bool InspectDcxHead(const void* bytes, uint64_t length, KSDcxHeadInfo* info);

// What MeasureDcxHead answers when the bytes so far cannot tell, and when they
// are no container's head (or one declaring a head beyond any real one).
constexpr uint64_t KS_DCX_HEAD_UNKNOWN = 0;
constexpr uint64_t KS_DCX_HEAD_INVALID = UINT64_MAX;
// Enough first bytes for MeasureDcxHead to answer for either layout.
constexpr uint64_t KS_DCX_HEAD_PROBE_SIZE = 32;

// The bytes a container's head takes (everything before its compressed
// data), as far as the first `have` bytes tell: for a reader that receives a
// file in chunks and must gather the whole head before it can open it.
uint64_t MeasureDcxHead(const void* bytes, uint64_t have);

} // namespace KSCM
