// Implements KSDcxHeader: the records of a DCX container.
#include "engine/compression/dcx/KSDcxHeader.h"

#include <algorithm>
#include <atomic>

namespace KSCM {

namespace {
std::atomic<uint32_t> g_plainSizeLimit{KS_DCX_DEFAULT_PLAIN_SIZE_LIMIT};
} // namespace

void KSSetDcxPlainSizeLimit(uint32_t limit) { g_plainSizeLimit.store(limit, std::memory_order_relaxed); }

uint32_t KSGetDcxPlainSizeLimit() { return g_plainSizeLimit.load(std::memory_order_relaxed); }

KSProfileChunk KSProfileChunk::Make(const char (&tag)[4], uint8_t level, uint8_t seekTable, uint32_t blockSize,
                                    uint16_t alignment) {
  KSProfileChunk chunk;
  std::memset(&chunk, 0, sizeof chunk);
  std::memcpy(chunk.magic, KS_DCX_PROFILE_MAGIC, 4);
  std::memcpy(chunk.algorithm, tag, 4);
  StoreBE32(chunk.size, KS_DCX_PROFILE_CHUNK_SIZE);
  chunk.level = level;
  chunk.seekTable = seekTable;
  StoreBE32(chunk.blockSize, blockSize);
  StoreBE16(chunk.alignment, alignment);
  chunk.one = 1;
  return chunk;
}

uint32_t GetDcxHeadSize(const KSProfileChunk* profile, const KSAttributeChunkHead* attribute) {
  if (!profile) return 0;
  const uint64_t p = profile->GetSize();
  const uint64_t d = attribute ? attribute->GetSize() : KS_DCX_ATTRIBUTE_HEAD_SIZE;
  if (p < KS_DCX_PROFILE_CHUNK_SIZE || d < KS_DCX_ATTRIBUTE_HEAD_SIZE) return 0;
  const uint64_t head = AlignUp(KS_DCX_HEADER_SIZE + KS_DCX_SIZE_CHUNK_SIZE + p + d, profile->GetAlignment());
  return head > UINT32_MAX ? 0 : static_cast<uint32_t>(head);
}

uint32_t WriteDcxHead(void* out, uint64_t capacity, const KSSizeChunk& sizeChunk, const KSProfileChunk* profile,
                      const KSAttributeChunkHead* attribute) {
  const uint32_t headSize = GetDcxHeadSize(profile, attribute);
  if (headSize == 0 || !out || capacity < headSize) return 0;
  const KSAttributeChunkHead empty = KSAttributeChunkHead::MakeEmpty();
  if (!attribute) attribute = &empty;
  const uint32_t p = profile->GetSize();
  const uint32_t d = attribute->GetSize();
  const uint32_t attributeOffset = KS_DCX_HEADER_SIZE + KS_DCX_SIZE_CHUNK_SIZE + p;

  uint8_t* cursor = static_cast<uint8_t*>(out);
  KSDcxHeader header;
  std::memcpy(header.magic, KS_DCX_MAGIC, 4);
  StoreBE32(header.version, KS_DCX_VERSION);
  StoreBE32(header.sizeChunkOffset, KS_DCX_HEADER_SIZE);
  StoreBE32(header.profileChunkOffset, KS_DCX_HEADER_SIZE + KS_DCX_SIZE_CHUNK_SIZE);
  StoreBE32(header.attributeChunkOffset, attributeOffset);
  StoreBE32(header.dataOffset, headSize);
  std::memcpy(cursor, &header, sizeof header);
  std::memcpy(cursor + KS_DCX_HEADER_SIZE, &sizeChunk, sizeof sizeChunk);
  std::memcpy(cursor + KS_DCX_HEADER_SIZE + KS_DCX_SIZE_CHUNK_SIZE, profile, p);
  std::memcpy(cursor + attributeOffset, attribute, d);
  std::memset(cursor + attributeOffset + d, 0, headSize - attributeOffset - d);
  return headSize;
}

uint64_t MeasureDcxHead(const void* bytes, uint64_t have) {
  // Beyond the largest head a container may declare, a head is damage.
  constexpr uint64_t kMaxHeadSize = KS_DCX_HEADER_SIZE + KS_DCX_SIZE_CHUNK_SIZE + KS_DCX_MAX_PROFILE_CHUNK_SIZE +
                                    KS_DCX_MAX_ATTRIBUTE_CHUNK_SIZE + 0x10000;
  if (!bytes || have < 4) return KS_DCX_HEAD_UNKNOWN;
  if (HasMagic(bytes, KS_DCX_PROFILE_MAGIC)) {
    if (have < sizeof(KSProfileChunk)) return KS_DCX_HEAD_UNKNOWN;
    const auto* profile = static_cast<const KSProfileChunk*>(bytes);
    const uint32_t profileSize = profile->GetSize();
    if (profileSize < KS_DCX_PROFILE_CHUNK_SIZE || profileSize > KS_DCX_MAX_PROFILE_CHUNK_SIZE)
      return KS_DCX_HEAD_INVALID;
    return AlignUp(profileSize + KS_DCX_SIZE_CHUNK_SIZE, profile->GetAlignment());
  }
  if (HasMagic(bytes, KS_DCX_MAGIC)) {
    if (have < sizeof(KSDcxHeader)) return KS_DCX_HEAD_UNKNOWN;
    const uint64_t dataOffset = static_cast<const KSDcxHeader*>(bytes)->GetDataOffset();
    if (dataOffset > kMaxHeadSize) return KS_DCX_HEAD_INVALID;
    return std::max<uint64_t>(dataOffset, KS_DCX_MIN_CONTAINER_SIZE);
  }
  return KS_DCX_HEAD_INVALID;
}

bool InspectDcxHead(const void* bytes, uint64_t length, KSDcxHeadInfo* info) {
  if (!bytes || !info || length < KS_DCX_INSPECT_SIZE) return false;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  KSDcxHeadInfo found;
  if (HasMagic(b, KS_DCX_MAGIC)) {
    if (LoadBE32(b + 4) > KS_DCX_VERSION || !HasMagic(b + 24, KS_DCX_SIZE_MAGIC)) return false;
    found.plainSize = LoadBE32(b + 28);
    found.compressedSize = LoadBE32(b + 32);
  } else if (HasMagic(b, KS_DCX_PROFILE_MAGIC)) {
    if (!HasMagic(b + 32, KS_DCX_SIZE_MAGIC)) return false;
    const uint32_t p = LoadBE32(b + 8);
    // The size chunk was found right behind a 32-byte profile chunk; a chunk
    // claiming another size would put it elsewhere.
    if (p != KS_DCX_PROFILE_CHUNK_SIZE) return false;
    const uint32_t alignment = LoadBE16(b + 28);
    found.raw = true;
    found.plainSize = LoadBE32(b + 36);
    found.compressedSize = LoadBE32(b + 40);
    found.containerEnd = AlignUp(p + KS_DCX_SIZE_CHUNK_SIZE, alignment) + AlignUp(found.compressedSize, alignment);
  } else {
    return false;
  }
  if (found.plainSize > KSGetDcxPlainSizeLimit()) return false;
  *info = found;
  return true;
}

} // namespace KSCM
