// This file implements the light loader: header checks, the layout of the
// class blocks and tables checked against the image, byte swapping, pointer
// fix-up in place and the conversion of another data version's layout.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/runtime/stream/KSInputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/serialize/light/KSSerializeLightArchiver.h"

namespace KSSL {

namespace {

constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kHeaderWords = 6;
constexpr uint32_t kExtendedFixedBytes = 36;
constexpr uint32_t kMaxRevision = 1;
constexpr uint64_t kNullPointer = ~uint64_t{0};
constexpr uint32_t kPointerBytes = 8;
// Schemas whose embedded classes nest deeper than this are refused: a class
// that embeds itself would never end.
constexpr uint32_t kMaxEmbedDepth = 16;
constexpr size_t kMinImageAlignment = 8;

template <class T> T LoadAt(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class T> void StoreAt(uint8_t* at, T v) { std::memcpy(at, &v, sizeof v); }

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Reads exactly size bytes, however the stream splits them. Images are read
// in pieces that fit the first-level cache: each object is swapped, copied
// and fixed up while its bytes are still there.
constexpr uint64_t kReadPiece = 16 * 1024;
bool ReadExact(KSIO::KSInputStream* stream, void* buffer, uint64_t size) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const int32_t read = stream->Read(at, std::min<uint64_t>(size, kReadPiece));
    if (read <= 0) return false;
    at += read;
    size -= static_cast<uint64_t>(read);
  }
  return true;
}

// What the stream can still deliver; UINT64_MAX when it cannot tell.
uint64_t Deliverable(KSIO::KSInputStream* stream) {
  const uint64_t remaining = stream->GetRemaining();
  return remaining == 0 && stream->CanRead() ? UINT64_MAX : remaining;
}

// A block of allocator memory freed on scope exit unless released.
class ScopedBlock {
public:
  ScopedBlock() = default;
  ScopedBlock(KSKR::KSAllocator* allocator, uint64_t size, size_t alignment) { Allocate(allocator, size, alignment); }
  uint8_t* Allocate(KSKR::KSAllocator* allocator, uint64_t size, size_t alignment) {
    allocator_ = allocator;
    data_ = static_cast<uint8_t*>(allocator->AllocateAligned(size ? size : 1, alignment));
    return data_;
  }
  ~ScopedBlock() {
    if (data_) allocator_->Free(data_);
  }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  uint8_t* Get() const { return data_; }
  uint8_t* Release() { return std::exchange(data_, nullptr); }

private:
  KSKR::KSAllocator* allocator_ = nullptr;
  uint8_t* data_ = nullptr;
};

struct Block {
  const KSSerializeLightClass* registered;
  uint64_t start;    // in the stored image
  uint64_t newStart; // in a converted image
  uint32_t storedSize;
  uint32_t count;
  // The block's ranges of the flattened plans (see PointerSlot, SwapSlot).
  uint32_t firstPointer, endPointer, firstSwap, endSwap;
  int32_t sizeShift; // log2 of the stored size when it is a power of two, else -1
  uint32_t done;     // objects swapped, copied and fixed up so far
  // The object's swaps as byte shuffles of 16-byte chunks (see ShuffleChunk),
  // when they can be; otherwise the swap slots run one by one.
  uint32_t firstChunk, endChunk;
  bool shuffled;
  uint32_t Limit() const { return std::min(storedSize, registered->size); }
};

// One pointer field of a class, embedded objects flattened into it: the
// passes run over these rather than over the schema, object after object.
struct PointerSlot {
  uint32_t offset;
  uint32_t countOffset; // the extent's count field, or KS_LIGHT_NO_COUNT_FIELD
  uint32_t pointers;    // consecutive pointers at the offset
  bool named;           // the target is an object of a known class
  const void* classKey; // that class
  int32_t targetBlock;  // the block of its objects in the image, or -1
  uint64_t unit;        // the target's size per counted element (0: unknown)
  uint64_t alignMask;
};

// Values to swap: count values of size bytes from the offset.
struct SwapSlot {
  uint32_t offset;
  uint32_t size;
  uint32_t count;
};

// All swaps of an object composed into one byte shuffle per 16-byte chunk
// of the object: byte j of the chunk takes byte mask[j] of the same chunk.
struct ShuffleChunk {
  alignas(16) uint8_t mask[16];
  uint32_t offset;
  uint32_t bytes; // 16, or fewer for the object's last chunk
};

struct Region {
  uint64_t offset;
  uint64_t count;
};

// One Load: the extended header, the layout and the passes over the image.
class LightLoad {
public:
  LightLoad(const KSSerializeLightArchiver& archiver, uint32_t rootIndex)
      : archiver_(archiver), rootIndex_(rootIndex), words_(archiver.GetAllocator()), blocks_(archiver.GetAllocator()),
        pointerSlots_(archiver.GetAllocator()), swapSlots_(archiver.GetAllocator()), chunks_(archiver.GetAllocator()) {}

  void* Run(KSKR::KSAllocator* allocator, KSIO::KSInputStream* stream);

private:
  bool ReadHeaders(KSIO::KSInputStream* stream);
  bool PlanLayout();
  bool CheckFields(const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) const;
  bool PlanPointers(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth);
  void PlanSwaps(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth);
  bool PlanShuffles(Block& block);
  bool RegionsAfterBlocks() const;
  bool ProcessReady(uint64_t readEnd);
  bool ConvertFromStream(KSIO::KSInputStream* stream);
  void SwapObjects(const Block& block, uint8_t* first, uint32_t count);
  void SwapTables(uint8_t* image, uint64_t tailShift);
  bool InBlock(uint64_t v, int32_t block, uint64_t needed, uint64_t* index) const;
  bool MapOld(uint64_t v, uint64_t extent, int32_t block, uint64_t needed, uint64_t* target) const;
  bool FixPointer(uint8_t* slot, uint64_t extent, uint64_t alignMask, int32_t block, uint64_t needed);
  bool FixPointerTable(uint8_t* table);
  bool FixObjects(const Block& block, uint8_t* first, uint32_t count);
  template <bool kConverted> bool FixSlot(uint8_t* first, uint64_t stride, uint32_t count, const PointerSlot slot);
  uint64_t LayOutConversion();
  void ZeroGaps();
  static void CopyObjects(const Block& block, const uint8_t* source, uint8_t* target, uint32_t count);
  const KSSerializeLightClass* RegisteredAt(uint32_t fileIndex) const;

  const KSSerializeLightArchiver& archiver_;
  uint32_t rootIndex_;
  bool swapped_ = false;
  uint32_t header_[kHeaderWords] = {};
  KSUT::KSVector<uint32_t> words_;
  uint32_t classCount_ = 0;
  uint64_t imageSize_ = 0;
  KSUT::KSVector<Block> blocks_;
  uint64_t blocksEnd_ = 0;
  Region table_{};
  Region regions_[3]{};
  // The image as read, and the image being fixed up: the same block, or for
  // a conversion the new one.
  uint8_t* image_ = nullptr;
  uint8_t* base_ = nullptr;
  bool converting_ = false;
  bool swapObjects_ = false; // swap each object as it is processed
  size_t nextBlock_ = 0;     // the first block with objects not processed
  uint64_t oldTailStart_ = 0;
  uint64_t newTailStart_ = 0;
  KSUT::KSVector<PointerSlot> pointerSlots_;
  KSUT::KSVector<SwapSlot> swapSlots_;
  KSUT::KSVector<ShuffleChunk> chunks_;
};

const KSSerializeLightClass* LightLoad::RegisteredAt(uint32_t fileIndex) const {
  // The root is stored first: file class 0 and the root's position trade.
  uint32_t index = fileIndex;
  if (fileIndex == 0)
    index = rootIndex_;
  else if (fileIndex == rootIndex_)
    index = 0;
  return archiver_.GetClass(index);
}

bool LightLoad::ReadHeaders(KSIO::KSInputStream* stream) {
  uint8_t bytes[kHeaderBytes];
  if (!ReadExact(stream, bytes, kHeaderBytes)) return false;
  if ((bytes[0] != 'b' && bytes[0] != 'B') || (bytes[1] != 'w' && bytes[1] != 'W') || bytes[2] != 'S' ||
      bytes[3] != 'L')
    return false;
  swapped_ = bytes[0] == 'B';
  for (uint32_t i = 1; i < kHeaderWords; ++i) {
    header_[i] = LoadAt<uint32_t>(bytes + 4 * i);
    if (swapped_) header_[i] = Swap32(header_[i]);
  }
  if (bytes[1] != 'w') return false; // only 64-bit images
  const uint32_t revision = header_[1], version = header_[2], oldestReader = header_[3];
  if (revision > kMaxRevision || oldestReader > archiver_.GetDataVersion() ||
      version < archiver_.GetOldestDataVersion())
    return false;

  const uint32_t extendedSize = header_[4];
  if (extendedSize < kExtendedFixedBytes || (extendedSize - kExtendedFixedBytes) % 8 != 0) return false;
  if (extendedSize > Deliverable(stream)) return false;
  if (!KSKR::KSAllocationTransaction::Run([&] { words_.resize(extendedSize / 4); })) return false;
  if (!ReadExact(stream, words_.data(), extendedSize)) return false;
  if (swapped_)
    for (uint32_t& w : words_)
      w = Swap32(w);
  classCount_ = words_[0];
  if (uint64_t{classCount_} * 8 + kExtendedFixedBytes != extendedSize) return false;
  imageSize_ = header_[5];
  return imageSize_ <= Deliverable(stream);
}

bool LightLoad::CheckFields(const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) const {
  if (depth > kMaxEmbedDepth) return false;
  auto inside = [limit](const KSSerializeLightField& f, uint64_t extent) {
    if (f.offset >= limit) return true; // absent from the image
    if (f.offset + extent > limit) return false;
    return f.countOffset == KS_LIGHT_NO_COUNT_FIELD || uint64_t{f.countOffset} + 4 <= limit;
  };
  for (const KSSerializeLightField& f : record.pointers) {
    const bool array = (f.flags & KS_LIGHT_FIELD_POINTER_ARRAY) && f.countOffset == KS_LIGHT_NO_COUNT_FIELD;
    if (!inside(f, array ? uint64_t{f.count} * kPointerBytes : kPointerBytes)) return false;
  }
  for (const KSSerializeLightField& f : record.primitives)
    if (!inside(f, uint64_t{f.count} * f.elementSize)) return false;
  for (const KSSerializeLightField& f : record.embedded) {
    if (!inside(f, uint64_t{f.count} * f.elementSize)) return false;
    const KSSerializeLightClass* inner = archiver_.FindClass(f.classKey);
    if (f.offset < limit && f.count && inner && !CheckFields(*inner, f.elementSize, depth + 1)) return false;
  }
  return true;
}

bool LightLoad::PlanLayout() {
  const uint32_t processed = std::min(classCount_, archiver_.GetClassCount());
  const bool sameVersion = header_[2] == archiver_.GetDataVersion();
  uint64_t at = 0;
  for (uint32_t k = 0; k < processed; ++k) {
    const KSSerializeLightClass* registered = RegisteredAt(k);
    const uint32_t storedSize = words_[1 + 2 * k];
    const uint32_t count = words_[2 + 2 * k];
    if (sameVersion && storedSize != registered->size) return false;
    if (count != 0 && storedSize == 0) return false;
    at = AlignUp(at, registered->GetAlignment());
    const uint32_t limit = std::min(storedSize, registered->size);
    if (!CheckFields(*registered, limit, 0)) return false;
    Block block{registered, at, 0, storedSize, count,
                0,          0,  0, 0,          IsPowerOfTwo(storedSize) ? __builtin_ctz(storedSize) : -1,
                0,          0,  0, false};
    block.firstPointer = static_cast<uint32_t>(pointerSlots_.size());
    block.firstSwap = static_cast<uint32_t>(swapSlots_.size());
    bool planned = false;
    if (!KSKR::KSAllocationTransaction::Run([&] {
          planned = PlanPointers(*registered, limit, 0, 0);
          if (swapped_) PlanSwaps(*registered, limit, 0, 0);
        }) ||
        !planned)
      return false;
    block.endPointer = static_cast<uint32_t>(pointerSlots_.size());
    block.endSwap = static_cast<uint32_t>(swapSlots_.size());
    if (swapped_ && count != 0 && !PlanShuffles(block)) return false;
    if (!KSKR::KSAllocationTransaction::Run([&] { blocks_.push_back(block); })) return false;
    at += uint64_t{storedSize} * count;
    if (at > imageSize_) return false;
  }
  // A pointer to a named class leads to objects of that class's block.
  for (PointerSlot& slot : pointerSlots_)
    for (size_t b = 0; slot.named && slot.targetBlock < 0 && b < blocks_.size(); ++b)
      if (blocks_[b].registered->typeKey == slot.classKey) slot.targetBlock = static_cast<int32_t>(b);
  // The root is the first object of class 0: without it there is nothing
  // to hand out, only bytes no rule has fixed up.
  if (blocks_.empty() || blocks_[0].count == 0) return false;
  blocksEnd_ = at;
  const uint32_t* tail = &words_[2 * classCount_ + 1];
  table_ = {tail[0], tail[1]};
  // The table's place: right after the blocks, unless classes this reader
  // does not know lie between.
  if (table_.offset % 8 != 0 || table_.offset < blocksEnd_) return false;
  if (processed == classCount_ && table_.offset != AlignUp(blocksEnd_, 8)) return false;
  if (table_.offset + table_.count * kPointerBytes > imageSize_) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    regions_[i] = {tail[2 + 2 * i], tail[3 + 2 * i]};
    if (regions_[i].offset + regions_[i].count * (uint64_t{2} << i) > imageSize_) return false;
  }
  return true;
}

bool LightLoad::PlanPointers(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth) {
  if (depth > kMaxEmbedDepth) return false;
  for (const KSSerializeLightField& f : record.pointers) {
    if (f.offset >= limit) continue; // absent from the image
    const bool counted = f.countOffset != KS_LIGHT_NO_COUNT_FIELD;
    if (!counted && !(f.flags & KS_LIGHT_FIELD_POINTER_ARRAY)) continue; // holds nothing to fix up
    PointerSlot slot{base + f.offset,
                     counted ? base + f.countOffset : KS_LIGHT_NO_COUNT_FIELD,
                     counted ? 1u : f.count,
                     false,
                     nullptr,
                     -1,
                     0,
                     0};
    if (f.classKey) {
      if (const KSSerializeLightClass* target = archiver_.FindClass(f.classKey)) {
        slot.named = true;
        slot.classKey = f.classKey;
        slot.unit = target->size;
        if (IsPowerOfTwo(target->GetAlignment())) slot.alignMask = target->GetAlignment() - 1;
      }
    } else if (counted) {
      slot.unit = f.elementSize;
      if (f.elementSize <= 8 && IsPowerOfTwo(f.elementSize)) slot.alignMask = f.elementSize - 1;
    }
    pointerSlots_.push_back(slot);
  }
  for (const KSSerializeLightField& f : record.embedded) {
    if (f.offset >= limit || f.count == 0) continue;
    const KSSerializeLightClass* inner = archiver_.FindClass(f.classKey);
    if (!inner) continue;
    for (uint32_t i = 0; i < f.count; ++i)
      if (!PlanPointers(*inner, f.elementSize, base + f.offset + i * f.elementSize, depth + 1)) return false;
  }
  return true;
}

void LightLoad::PlanSwaps(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth) {
  for (const KSSerializeLightField& f : record.embedded) {
    if (f.offset >= limit || f.count == 0) continue;
    const KSSerializeLightClass* inner = archiver_.FindClass(f.classKey);
    if (!inner) continue;
    for (uint32_t i = 0; i < f.count; ++i)
      PlanSwaps(*inner, f.elementSize, base + f.offset + i * f.elementSize, depth + 1);
  }
  for (const KSSerializeLightField& f : record.primitives) {
    if (f.offset >= limit || f.elementSize == 1) continue;
    if (f.elementSize != 2 && f.elementSize != 4 && f.elementSize != 8)
      KS_PANIC("KSSerializeLight", __LINE__, "Unexpected primitive size!");
    swapSlots_.push_back({base + f.offset, f.elementSize, f.count});
  }
  for (size_t p = 0; p < record.pointers.size(); ++p) {
    const KSSerializeLightField& f = record.pointers[p];
    if (f.offset >= limit) continue;
    const bool counted = f.countOffset != KS_LIGHT_NO_COUNT_FIELD;
    const uint32_t pointers = counted ? 1 : ((f.flags & KS_LIGHT_FIELD_POINTER_ARRAY) ? f.count : 0);
    if (pointers) swapSlots_.push_back({base + f.offset, kPointerBytes, pointers});
    if (!counted) continue;
    // A count field shared by several pointers is swapped once.
    bool seen = false;
    for (size_t q = 0; q < p; ++q)
      seen = seen || (record.pointers[q].offset < limit && record.pointers[q].countOffset == f.countOffset);
    if (!seen) swapSlots_.push_back({base + f.countOffset, 4, 1});
  }
}

template <class T> void SwapValues(uint8_t* at, uint64_t count) {
  if constexpr (sizeof(T) < 8) {
    // Long runs eight bytes at a time, which the compiler turns into vector
    // code; two 32-bit values are one 64-bit swap and a rotation.
    for (; count >= 8 / sizeof(T); count -= 8 / sizeof(T), at += 8) {
      uint64_t v;
      std::memcpy(&v, at, 8);
      if constexpr (sizeof(T) == 2)
        v = ((v >> 8) & 0x00FF00FF00FF00FFu) | ((v & 0x00FF00FF00FF00FFu) << 8);
      else
        v = std::rotl(__builtin_bswap64(v), 32);
      std::memcpy(at, &v, 8);
    }
  }
  for (uint64_t i = 0; i < count; ++i, at += sizeof(T)) {
    T v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (sizeof(T) == 2)
      v = __builtin_bswap16(v);
    else if constexpr (sizeof(T) == 4)
      v = __builtin_bswap32(v);
    else
      v = __builtin_bswap64(v);
    std::memcpy(at, &v, sizeof v);
  }
}

// The same values in every object of a block.
template <class T> void SwapColumn(uint8_t* at, uint64_t stride, uint32_t objects, uint32_t count) {
  if (count == 1) {
    // Most fields are one value: no inner loop.
    for (uint32_t i = 0; i < objects; ++i, at += stride)
      SwapValues<T>(at, 1);
    return;
  }
  for (uint32_t i = 0; i < objects; ++i, at += stride)
    SwapValues<T>(at, count);
}

void SwapRun(uint8_t* at, uint32_t size, uint64_t count) {
  if (size == 2)
    SwapValues<uint16_t>(at, count);
  else if (size == 4)
    SwapValues<uint32_t>(at, count);
  else
    SwapValues<uint64_t>(at, count);
}

#if defined(__x86_64__)
bool CanShuffle() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

// The masks and offsets live in registers: loaded through the chunk table
// after each store, which may alias anything, they would cost more than the
// shuffles.
template <uint32_t kChunks>
__attribute__((target("ssse3"))) inline void ShuffleWhole(uint8_t* first, uint64_t stride, uint32_t count,
                                                          const ShuffleChunk* chunks) {
  __m128i masks[kChunks];
  uint32_t offsets[kChunks];
  for (uint32_t c = 0; c < kChunks; ++c) {
    masks[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(chunks[c].mask));
    offsets[c] = chunks[c].offset;
  }
  for (uint32_t i = 0; i < count; ++i, first += stride)
    for (uint32_t c = 0; c < kChunks; ++c) {
      auto* at = reinterpret_cast<__m128i*>(first + offsets[c]);
      _mm_storeu_si128(at, _mm_shuffle_epi8(_mm_loadu_si128(at), masks[c]));
    }
}

__attribute__((target("ssse3"))) void ShuffleObjects(uint8_t* first, uint64_t stride, uint32_t count,
                                                     const ShuffleChunk* chunks, uint32_t chunkCount) {
  const bool whole = std::all_of(chunks, chunks + chunkCount, [](const ShuffleChunk& c) { return c.bytes == 16; });
  if (whole && chunkCount == 1) return ShuffleWhole<1>(first, stride, count, chunks);
  if (whole && chunkCount == 2) return ShuffleWhole<2>(first, stride, count, chunks);
  if (whole && chunkCount == 3) return ShuffleWhole<3>(first, stride, count, chunks);
  if (whole && chunkCount == 4) return ShuffleWhole<4>(first, stride, count, chunks);
  for (uint32_t i = 0; i < count; ++i, first += stride) {
    for (uint32_t c = 0; c < chunkCount; ++c) {
      const ShuffleChunk& chunk = chunks[c];
      const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(chunk.mask));
      uint8_t* at = first + chunk.offset;
      if (chunk.bytes == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), mask));
        continue;
      }
      // The object's last bytes: a whole chunk would reach past it.
      alignas(16) uint8_t part[16] = {};
      std::memcpy(part, at, chunk.bytes);
      _mm_store_si128(reinterpret_cast<__m128i*>(part),
                      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(part)), mask));
      std::memcpy(at, part, chunk.bytes);
    }
  }
}
#else
bool CanShuffle() { return false; }
void ShuffleObjects(uint8_t*, uint64_t, uint32_t, const ShuffleChunk*, uint32_t) {}
#endif

constexpr uint32_t kMaxShuffledSize = 256;

// Composes the block's swaps, in their planned order, into one permutation
// of the object's bytes and cuts it into 16-byte shuffles; objects whose
// swaps move bytes across a chunk boundary keep the slot-by-slot swaps.
bool LightLoad::PlanShuffles(Block& block) {
  block.firstChunk = block.endChunk = static_cast<uint32_t>(chunks_.size());
  if (!CanShuffle() || block.storedSize > kMaxShuffledSize) return true;
  uint8_t from[kMaxShuffledSize];
  for (uint32_t i = 0; i < block.storedSize; ++i)
    from[i] = static_cast<uint8_t>(i);
  for (uint32_t s = block.firstSwap; s != block.endSwap; ++s) {
    const SwapSlot slot = swapSlots_[s];
    if (uint64_t{slot.offset} + uint64_t{slot.size} * slot.count > block.storedSize) return true;
    for (uint32_t k = 0; k < slot.count; ++k)
      std::reverse(from + slot.offset + k * slot.size, from + slot.offset + (k + 1) * slot.size);
  }
  for (uint32_t offset = 0; offset < block.storedSize; offset += 16) {
    ShuffleChunk chunk{{}, offset, std::min<uint32_t>(16, block.storedSize - offset)};
    bool moved = false;
    for (uint32_t j = 0; j < 16; ++j) {
      if (j >= chunk.bytes) {
        chunk.mask[j] = 0x80; // zero: not written back
        continue;
      }
      const uint32_t source = from[offset + j];
      if (source < offset || source >= offset + chunk.bytes) {
        chunks_.resize(block.firstChunk);
        return true;
      }
      chunk.mask[j] = static_cast<uint8_t>(source - offset);
      moved = moved || source != offset + j;
    }
    if (moved && !KSKR::KSAllocationTransaction::Run([&] { chunks_.push_back(chunk); })) return false;
  }
  block.endChunk = static_cast<uint32_t>(chunks_.size());
  block.shuffled = true;
  return true;
}

// The values of `count` objects of a block from `first`.
void LightLoad::SwapObjects(const Block& block, uint8_t* first, uint32_t count) {
  if (block.shuffled) {
    ShuffleObjects(first, block.storedSize, count, chunks_.data() + block.firstChunk,
                   block.endChunk - block.firstChunk);
    return;
  }
  for (uint32_t s = block.firstSwap; s != block.endSwap; ++s) {
    const SwapSlot slot = swapSlots_[s]; // a local copy, as in FixObjects
    uint8_t* at = first + slot.offset;
    if (slot.size == 2)
      SwapColumn<uint16_t>(at, block.storedSize, count, slot.count);
    else if (slot.size == 4)
      SwapColumn<uint32_t>(at, block.storedSize, count, slot.count);
    else
      SwapColumn<uint64_t>(at, block.storedSize, count, slot.count);
  }
}

// The pointer table and the three value regions, which lie in the tail:
// `tailShift` is where the tail moved to in the image.
void LightLoad::SwapTables(uint8_t* image, uint64_t tailShift) {
  SwapRun(image + table_.offset + tailShift, kPointerBytes, table_.count);
  for (uint32_t i = 0; i < 3; ++i)
    SwapRun(image + regions_[i].offset + tailShift, 2u << i, regions_[i].count);
}

// Whether v starts object `index` of the block with `needed` objects from
// there inside the block.
bool LightLoad::InBlock(uint64_t v, int32_t block, uint64_t needed, uint64_t* index) const {
  if (block < 0) return false;
  const Block& b = blocks_[static_cast<size_t>(block)];
  if (b.count == 0 || v < b.start) return false; // an empty block may have no size
  const uint64_t distance = v - b.start;
  // Object sizes are mostly powers of two: a shift, not a division.
  if (b.sizeShift >= 0) {
    if (distance & (b.storedSize - 1)) return false;
    *index = distance >> b.sizeShift;
  } else {
    if (distance % b.storedSize != 0) return false;
    *index = distance / b.storedSize;
  }
  return *index < b.count && needed <= b.count - *index;
}

// In a conversion: an object start (of the named class's block when the
// pointer names one) with its counted objects inside the block, or a place in
// the tail with its whole extent; nothing else maps.
bool LightLoad::MapOld(uint64_t v, uint64_t extent, int32_t block, uint64_t needed, uint64_t* target) const {
  uint64_t index = 0;
  if (needed != 0) {
    if (!InBlock(v, block, needed, &index)) return false;
    const Block& b = blocks_[static_cast<size_t>(block)];
    *target = b.newStart + index * b.registered->size;
    return true;
  }
  if (v >= oldTailStart_) {
    if (extent > imageSize_ - v) return false;
    *target = newTailStart_ + (v - oldTailStart_);
    return true;
  }
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (InBlock(v, static_cast<int32_t>(b), extent ? 1 : 0, &index)) {
      // Values counted from an object start stay inside its block.
      const Block& found = blocks_[b];
      *target = found.newStart + index * found.registered->size;
      return extent <= found.newStart + uint64_t{found.registered->size} * found.count - *target;
    }
  return false;
}

// Turns one stored offset into an address, or refuses it: a pointer to a
// named class leads to `needed` objects of its block; any other has its whole
// extent inside; the target is aligned.
inline bool LightLoad::FixPointer(uint8_t* slot, uint64_t extent, uint64_t alignMask, int32_t block, uint64_t needed) {
  const uint64_t v = LoadAt<uint64_t>(slot);
  if (v == kNullPointer) {
    StoreAt<uint64_t>(slot, 0);
    return true;
  }
  if (v >= imageSize_) return false;
  uint64_t target = v, index = 0;
  if (converting_) {
    if (!MapOld(v, extent, block, needed, &target)) return false;
  } else if (needed != 0 ? !InBlock(v, block, needed, &index) : extent > imageSize_ - v) {
    return false;
  }
  if (target & alignMask) return false;
  StoreAt<uint64_t>(slot, reinterpret_cast<uint64_t>(base_ + target));
  return true;
}

bool LightLoad::FixPointerTable(uint8_t* table) {
  for (uint64_t i = 0; i < table_.count; ++i)
    if (!FixPointer(table + i * kPointerBytes, 0, 0, -1, 0)) return false;
  return true;
}

// The objects of a block of power-of-two objects that links lead to.
struct LinkTarget {
  uint64_t start;     // in the stored image
  uint64_t lastIndex; // of its objects
  uint64_t newStart;  // in a converted image
  uint64_t newSize;
  uint64_t base; // the address of the image being built
  int shift;     // log2 of the stored size
};

// One link per object, `count` objects `stride` apart, each -1 or the start
// of a target object (InBlock for one object: rotated right by the size's
// bits, a distance that is no multiple of the size becomes larger than any
// index). On its own, so that everything stays in registers: stores through
// byte pointers may alias anything in memory.
template <bool kConverted>
__attribute__((noinline)) bool FixLinks(uint8_t* at, uint64_t stride, uint32_t count, const LinkTarget target) {
  for (uint32_t i = 0; i < count; ++i, at += stride) {
    const uint64_t v = LoadAt<uint64_t>(at);
    if (v == kNullPointer) {
      StoreAt<uint64_t>(at, 0);
      continue;
    }
    const uint64_t index = std::rotr(v - target.start, target.shift);
    if (index > target.lastIndex) return false;
    StoreAt<uint64_t>(at, target.base + (kConverted ? target.newStart + index * target.newSize : v));
  }
  return true;
}

// Fixes up `count` objects of a block from `first`, wherever they lie: the
// addresses stored are those of the image being built.
bool LightLoad::FixObjects(const Block& block, uint8_t* first, uint32_t count) {
  const uint64_t stride = converting_ ? block.registered->size : block.storedSize;
  for (uint32_t s = block.firstPointer; s != block.endPointer; ++s) {
    // One field across the objects, from a local copy: the stores into the
    // image could alias anything reached through memory.
    const PointerSlot slot = pointerSlots_[s];
    if (converting_ ? !FixSlot<true>(first, stride, count, slot) : !FixSlot<false>(first, stride, count, slot))
      return false;
  }
  return true;
}

template <bool kConverted>
bool LightLoad::FixSlot(uint8_t* first, uint64_t stride, uint32_t count, const PointerSlot slot) {
  uint8_t* const base = base_;
  const uint64_t alignMask = slot.alignMask;
  // Pointers with a fixed extent (no count field) run through tight loops
  // that keep their bounds in registers. A refused image is thrown away
  // whole, so what was stored before the refusal does not matter.
  if (slot.countOffset == KS_LIGHT_NO_COUNT_FIELD && slot.named && slot.targetBlock >= 0) {
    const Block& b = blocks_[static_cast<size_t>(slot.targetBlock)];
    // Objects of a block aligned for their class are aligned when the size
    // is a multiple of the alignment; otherwise the general loop checks.
    const uint64_t startAlign = kConverted ? b.newStart | b.registered->size : b.start | b.storedSize;
    if (b.sizeShift >= 0 && b.count != 0 && (startAlign & alignMask) == 0) {
      const LinkTarget target{b.start,
                              uint64_t{b.count} - 1,
                              b.newStart,
                              b.registered->size,
                              reinterpret_cast<uint64_t>(base),
                              static_cast<int>(b.sizeShift)};
      uint8_t* at = first + slot.offset;
      for (uint32_t p = 0; p < slot.pointers; ++p, at += kPointerBytes)
        if (!FixLinks<kConverted>(at, stride, count, target)) return false;
      return true;
    }
  }
  const uint64_t size = imageSize_;
  if (!kConverted && slot.countOffset == KS_LIGHT_NO_COUNT_FIELD && !slot.named && slot.unit <= size) {
    // Anywhere with the whole extent inside the image. Refusals are gathered
    // and the address is formed as a number: v may be anything here.
    const uint64_t highest = slot.unit == 0 ? size - 1 : size - slot.unit;
    const auto baseAddress = reinterpret_cast<uint64_t>(base);
    uint64_t refused = 0;
    for (uint32_t i = 0; i < count; ++i, first += stride) {
      uint8_t* at = first + slot.offset;
      for (uint32_t p = 0; p < slot.pointers; ++p, at += kPointerBytes) {
        const uint64_t v = LoadAt<uint64_t>(at);
        if (v == kNullPointer) {
          StoreAt<uint64_t>(at, 0);
          continue;
        }
        refused |= static_cast<uint64_t>(v > highest) | (v & alignMask);
        StoreAt<uint64_t>(at, baseAddress + v);
      }
    }
    return refused == 0;
  }
  for (uint32_t i = 0; i < count; ++i, first += stride) {
    uint64_t extent = slot.unit, needed = slot.named ? 1 : 0;
    if (slot.countOffset != KS_LIGHT_NO_COUNT_FIELD) {
      const uint64_t n = LoadAt<uint32_t>(first + slot.countOffset);
      if (slot.named) needed = std::max<uint64_t>(n, 1);
      extent = slot.unit * (slot.named ? needed : n);
    }
    uint8_t* at = first + slot.offset;
    for (uint32_t p = 0; p < slot.pointers; ++p, at += kPointerBytes)
      if (!FixPointer(at, extent, alignMask, slot.targetBlock, needed)) return false;
  }
  return true;
}

// The converted layout: blocks at the registered sizes, the tail after them
// keeping its phase modulo 8 so that the pointer table and the arrays stay
// aligned.
uint64_t LightLoad::LayOutConversion() {
  uint64_t at = 0;
  for (Block& block : blocks_) {
    at = AlignUp(at, block.registered->GetAlignment());
    block.newStart = at;
    at += uint64_t{block.registered->size} * block.count;
  }
  oldTailStart_ = blocksEnd_;
  newTailStart_ = at + ((oldTailStart_ - at) & 7);
  return newTailStart_ + (imageSize_ - oldTailStart_);
}

// Zeroes what no object and no tail byte will cover: the padding before
// each block and before the tail.
void LightLoad::ZeroGaps() {
  uint64_t at = 0;
  for (const Block& block : blocks_) {
    std::memset(base_ + at, 0, block.newStart - at);
    at = block.newStart + uint64_t{block.registered->size} * block.count;
  }
  std::memset(base_ + at, 0, newTailStart_ - at);
}

// Each object's stored bytes cut at the registered size; fields the
// registered layout adds stay zero.
// One object's first `limit` bytes, and zeros up to `size`, in stores of 16
// bytes where the sizes allow (a call per small object, or stores of single
// words, cost more than the copy). The zeros come first: the last of their
// stores may reach below `limit`, where the copy then writes.
inline void CopyCut(uint8_t* target, const uint8_t* source, uint32_t limit, uint32_t size) {
  constexpr uint32_t kWide = 16;
  if (size > limit && size >= kWide) {
    for (uint32_t b = limit; b + kWide <= size; b += kWide)
      std::memset(target + b, 0, kWide);
    std::memset(target + size - kWide, 0, kWide);
  } else {
    for (uint32_t b = limit; b < size; ++b)
      target[b] = 0;
  }
  if (limit >= kWide) {
    for (uint32_t b = 0; b + kWide <= limit; b += kWide)
      std::memcpy(target + b, source + b, kWide);
    std::memcpy(target + limit - kWide, source + limit - kWide, kWide);
  } else {
    for (uint32_t b = 0; b < limit; ++b)
      target[b] = source[b];
  }
}

// CopyCut with the stores' offsets worked out once for all objects: kZero
// zeroing stores (the last one may reach below the limit), then kCopy copies
// (the last one may overlap the one before).
template <uint32_t kZero, uint32_t kCopy>
void CopyCutObjects(const uint8_t* source, uint8_t* target, uint32_t count, uint32_t stored, uint32_t limit,
                    uint32_t size) {
  constexpr uint32_t kWide = 16;
  uint32_t zeroAt[kZero > 0 ? kZero : 1], copyAt[kCopy];
  for (uint32_t z = 0; z < kZero; ++z)
    zeroAt[z] = std::min(limit + z * kWide, size - kWide);
  for (uint32_t c = 0; c < kCopy; ++c)
    copyAt[c] = std::min(c * kWide, limit - kWide);
  for (uint32_t i = 0; i < count; ++i, source += stored, target += size) {
    for (uint32_t z = 0; z < kZero; ++z)
      std::memset(target + zeroAt[z], 0, kWide);
    for (uint32_t c = 0; c < kCopy; ++c)
      std::memcpy(target + copyAt[c], source + copyAt[c], kWide);
  }
}

template <uint32_t kZero>
bool CopyCutObjectsOf(uint32_t copies, const uint8_t* source, uint8_t* target, uint32_t count, uint32_t stored,
                      uint32_t limit, uint32_t size) {
  switch (copies) {
  case 1:
    CopyCutObjects<kZero, 1>(source, target, count, stored, limit, size);
    return true;
  case 2:
    CopyCutObjects<kZero, 2>(source, target, count, stored, limit, size);
    return true;
  case 3:
    CopyCutObjects<kZero, 3>(source, target, count, stored, limit, size);
    return true;
  case 4:
    CopyCutObjects<kZero, 4>(source, target, count, stored, limit, size);
    return true;
  default:
    return false;
  }
}

void LightLoad::CopyObjects(const Block& block, const uint8_t* source, uint8_t* target, uint32_t count) {
  const uint32_t size = block.registered->size, limit = block.Limit();
  if (block.storedSize == size) {
    std::memcpy(target, source, uint64_t{size} * count);
    return;
  }
  // Objects of up to 64 bytes take fixed runs of wide stores.
  constexpr uint32_t kWide = 16;
  if (limit >= kWide) {
    const uint32_t copies = (limit + kWide - 1) / kWide, zeros = (size - limit + kWide - 1) / kWide;
    if (zeros == 0 && CopyCutObjectsOf<0>(copies, source, target, count, block.storedSize, limit, size)) return;
    if (zeros == 1 && CopyCutObjectsOf<1>(copies, source, target, count, block.storedSize, limit, size)) return;
    if (zeros == 2 && CopyCutObjectsOf<2>(copies, source, target, count, block.storedSize, limit, size)) return;
  }
  for (uint32_t i = 0; i < count; ++i, source += block.storedSize, target += size)
    CopyCut(target, source, limit, size);
}

// Swaps (when the objects are swapped as they come), copies (conversion) and
// fixes up every object whose bytes lie below `readEnd` in the image as read
// and were not processed yet; the blocks come in image order.
bool LightLoad::ProcessReady(uint64_t readEnd) {
  for (; nextBlock_ < blocks_.size(); ++nextBlock_) {
    Block& block = blocks_[nextBlock_];
    uint32_t ready = block.count;
    if (block.start + uint64_t{block.storedSize} * block.count > readEnd)
      ready = readEnd > block.start ? static_cast<uint32_t>((readEnd - block.start) / block.storedSize) : 0;
    if (ready > block.done) {
      const uint32_t objects = ready - block.done;
      uint8_t* first = image_ + block.start + uint64_t{block.done} * block.storedSize;
      if (swapObjects_) SwapObjects(block, first, objects);
      if (converting_) {
        uint8_t* target = base_ + block.newStart + uint64_t{block.done} * block.registered->size;
        CopyObjects(block, first, target, objects);
        first = target;
      }
      if (!FixObjects(block, first, objects)) return false;
      block.done = ready;
    }
    if (block.done < block.count) return true;
  }
  return true;
}

// A conversion without a copy of the whole image: each block is read whole
// objects at a time, straight to its new place when its objects keep their
// size, otherwise through a small buffer from which each object is copied to
// its place. The tail is read straight to its new place.
bool LightLoad::ConvertFromStream(KSIO::KSInputStream* stream) {
  uint64_t bufferSize = kReadPiece;
  for (const Block& block : blocks_)
    bufferSize = std::max<uint64_t>(bufferSize, block.storedSize);
  ScopedBlock buffer(archiver_.GetAllocator(), bufferSize, 16);
  if (!buffer.Get()) return false;
  uint64_t at = 0;
  for (const Block& block : blocks_) {
    for (uint64_t gap = block.start - at; gap > 0;) {
      const uint64_t piece = std::min(gap, bufferSize);
      if (!ReadExact(stream, buffer.Get(), piece)) return false;
      gap -= piece;
    }
    const uint32_t size = block.registered->size;
    const bool inPlace = block.storedSize == size;
    const uint64_t perPiece = bufferSize / std::max<uint64_t>(block.storedSize, 1);
    for (uint32_t done = 0; done < block.count;) {
      const auto objects = static_cast<uint32_t>(std::min<uint64_t>(perPiece, block.count - done));
      uint8_t* target = base_ + block.newStart + uint64_t{done} * size;
      uint8_t* read = inPlace ? target : buffer.Get();
      if (!ReadExact(stream, read, uint64_t{objects} * block.storedSize)) return false;
      if (swapped_) SwapObjects(block, read, objects);
      if (!inPlace) CopyObjects(block, read, target, objects);
      if (!FixObjects(block, target, objects)) return false;
      done += objects;
    }
    at = block.start + uint64_t{block.storedSize} * block.count;
  }
  if (!ReadExact(stream, base_ + newTailStart_, imageSize_ - oldTailStart_)) return false;
  if (swapped_) SwapTables(base_, newTailStart_ - oldTailStart_);
  return true;
}

// Byte swapping may run object by object, as the bytes come in, unless a
// value region reaches into the blocks: then everything is swapped first,
// in the order of whole passes, before anything is fixed up.
bool LightLoad::RegionsAfterBlocks() const {
  for (const Region& region : regions_)
    if (region.count != 0 && region.offset < blocksEnd_) return false;
  return true;
}

void* LightLoad::Run(KSKR::KSAllocator* allocator, KSIO::KSInputStream* stream) {
  if (!ReadHeaders(stream) || !PlanLayout()) return nullptr;
  const bool sameVersion = header_[2] == archiver_.GetDataVersion();
  size_t alignment = std::max<size_t>(kMinImageAlignment, archiver_.GetClass(rootIndex_)->GetAlignment());
  for (const Block& block : blocks_)
    alignment = std::max<size_t>(alignment, block.registered->GetAlignment());
  const bool passesInOrder = swapped_ && !RegionsAfterBlocks();

  if (sameVersion) {
    ScopedBlock image(allocator, imageSize_, alignment);
    if (!image.Get()) return nullptr;
    image_ = base_ = image.Get();
    if (passesInOrder) {
      if (!ReadExact(stream, image_, imageSize_)) return nullptr;
      for (const Block& block : blocks_)
        SwapObjects(block, image_ + block.start, block.count);
      SwapTables(image_, 0);
      if (!ProcessReady(imageSize_)) return nullptr;
    } else {
      // Piece by piece, each object swapped and fixed up while its bytes
      // are still in the cache.
      swapObjects_ = swapped_;
      for (uint64_t at = 0; at < imageSize_;) {
        const uint64_t piece = std::min(kReadPiece, imageSize_ - at);
        if (!ReadExact(stream, image_ + at, piece)) return nullptr;
        at += piece;
        if (!ProcessReady(at)) return nullptr;
      }
      if (swapped_) SwapTables(image_, 0);
    }
    return FixPointerTable(image_ + table_.offset) ? image.Release() : nullptr;
  }

  // Another data version: the image is rebuilt in the registered layout.
  converting_ = true;
  const uint64_t newSize = LayOutConversion();
  ScopedBlock converted(allocator, newSize, alignment);
  if (!converted.Get()) return nullptr;
  base_ = converted.Get();
  ZeroGaps();
  if (passesInOrder) {
    // The whole image as read first, in a temporary copy.
    ScopedBlock image(archiver_.GetAllocator(), imageSize_, alignment);
    if (!image.Get() || !ReadExact(stream, image.Get(), imageSize_)) return nullptr;
    image_ = image.Get();
    for (const Block& block : blocks_)
      SwapObjects(block, image_ + block.start, block.count);
    SwapTables(image_, 0);
    if (!ProcessReady(imageSize_)) return nullptr;
    std::memcpy(base_ + newTailStart_, image_ + oldTailStart_, imageSize_ - oldTailStart_);
  } else if (!ConvertFromStream(stream)) {
    return nullptr;
  }
  if (!FixPointerTable(base_ + (table_.offset - oldTailStart_) + newTailStart_)) return nullptr;
  return converted.Release();
}

} // namespace

void* KSSerializeLightLoader::Load(KSKR::KSAllocator* allocator, const void* rootKey, KSIO::KSInputStream* stream) {
  const uint32_t rootIndex = GetClassIndex(rootKey);
  if (rootIndex == 0xFFFFFFFFu || !stream) return nullptr;
  LightLoad load(*this, rootIndex);
  return load.Run(allocator, stream);
}

} // namespace KSSL
