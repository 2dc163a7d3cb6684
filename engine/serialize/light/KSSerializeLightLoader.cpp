// This file implements the light loader: header checks, the layout of the
// class blocks and tables checked against the image, byte swapping, pointer
// fix-up in place and the conversion of another data version's layout.
#include <algorithm>
#include <cstring>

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

// Reads exactly size bytes, however the stream splits them. In pieces: a
// large copy bypasses the caches, and the passes over the image follow at once.
constexpr uint64_t kReadPiece = 64 * 1024;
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
  ScopedBlock(KSKR::KSAllocator* allocator, uint64_t size, size_t alignment)
      : allocator_(allocator), data_(static_cast<uint8_t*>(allocator->AllocateAligned(size ? size : 1, alignment))) {}
  ~ScopedBlock() {
    if (data_) allocator_->Free(data_);
  }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  uint8_t* Get() const { return data_; }
  uint8_t* Release() { return std::exchange(data_, nullptr); }

private:
  KSKR::KSAllocator* allocator_;
  uint8_t* data_;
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

struct Region {
  uint64_t offset;
  uint64_t count;
};

// One Load: the extended header, the layout and the passes over the image.
class LightLoad {
public:
  LightLoad(const KSSerializeLightArchiver& archiver, uint32_t rootIndex)
      : archiver_(archiver), rootIndex_(rootIndex), words_(archiver.GetAllocator()), blocks_(archiver.GetAllocator()),
        pointerSlots_(archiver.GetAllocator()), swapSlots_(archiver.GetAllocator()) {}

  void* Run(KSKR::KSAllocator* allocator, KSIO::KSInputStream* stream);

private:
  bool ReadHeaders(KSIO::KSInputStream* stream);
  bool PlanLayout();
  bool CheckFields(const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) const;
  bool PlanPointers(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth);
  void PlanSwaps(const KSSerializeLightClass& record, uint32_t limit, uint32_t base, uint32_t depth);
  void SwapImage(uint8_t* image);
  bool InBlock(uint64_t v, int32_t block, uint64_t needed, uint64_t* index) const;
  bool MapOld(uint64_t v, uint64_t extent, int32_t block, uint64_t needed, uint64_t* target) const;
  bool FixPointer(uint8_t* slot, uint64_t extent, uint64_t alignMask, int32_t block, uint64_t needed);
  bool FixPointerTable(uint8_t* table);
  bool FixBlocks(uint8_t* image, bool converted);
  template <bool kConverted> bool FixSlot(uint8_t* first, uint64_t stride, uint32_t count, const PointerSlot slot);
  uint8_t* Convert(KSKR::KSAllocator* allocator, const uint8_t* source, uint64_t* newSize);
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
  // During fix-up: the image being fixed and, for a conversion, the old one.
  uint8_t* base_ = nullptr;
  bool converting_ = false;
  uint64_t oldTailStart_ = 0;
  uint64_t newTailStart_ = 0;
  KSUT::KSVector<PointerSlot> pointerSlots_;
  KSUT::KSVector<SwapSlot> swapSlots_;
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
                0,          0,  0, 0,          IsPowerOfTwo(storedSize) ? __builtin_ctz(storedSize) : -1};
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

void LightLoad::SwapImage(uint8_t* image) {
  for (const Block& block : blocks_) {
    for (uint32_t s = block.firstSwap; s != block.endSwap; ++s) {
      const SwapSlot slot = swapSlots_[s]; // a local copy, as in FixBlocks
      uint8_t* at = image + block.start + slot.offset;
      if (slot.size == 2)
        SwapColumn<uint16_t>(at, block.storedSize, block.count, slot.count);
      else if (slot.size == 4)
        SwapColumn<uint32_t>(at, block.storedSize, block.count, slot.count);
      else
        SwapColumn<uint64_t>(at, block.storedSize, block.count, slot.count);
    }
  }
  SwapRun(image + table_.offset, kPointerBytes, table_.count);
  for (uint32_t i = 0; i < 3; ++i)
    SwapRun(image + regions_[i].offset, 2u << i, regions_[i].count);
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

bool LightLoad::FixBlocks(uint8_t* image, bool converted) {
  for (const Block& block : blocks_) {
    const uint64_t start = converted ? block.newStart : block.start;
    const uint64_t stride = converted ? block.registered->size : block.storedSize;
    for (uint32_t s = block.firstPointer; s != block.endPointer; ++s) {
      // One field across all objects of the block, from a local copy: the
      // stores into the image could alias anything reached through memory.
      const PointerSlot slot = pointerSlots_[s];
      if (converted ? !FixSlot<true>(image + start, stride, block.count, slot)
                    : !FixSlot<false>(image + start, stride, block.count, slot))
        return false;
    }
  }
  return true;
}

template <bool kConverted>
bool LightLoad::FixSlot(uint8_t* first, uint64_t stride, uint32_t count, const PointerSlot slot) {
  const uint64_t size = imageSize_;
  uint8_t* const base = base_;
  struct {
    bool shiftable = false;
    uint64_t start = 0, mask = 0, count = 0;
    int32_t shift = 0;
  } target;
  if (slot.named && slot.targetBlock >= 0) {
    const Block& b = blocks_[static_cast<size_t>(slot.targetBlock)];
    target = {b.sizeShift >= 0, b.start, uint64_t{b.storedSize} - 1, b.count, std::max(b.sizeShift, 0)};
  }
  uint8_t* object = first;
  for (uint32_t i = 0; i < count; ++i, object += stride) {
    uint64_t extent = slot.unit, needed = slot.named ? 1 : 0;
    if (slot.countOffset != KS_LIGHT_NO_COUNT_FIELD) {
      const uint64_t n = LoadAt<uint32_t>(object + slot.countOffset);
      if (slot.named) needed = std::max<uint64_t>(n, 1);
      extent = slot.unit * (slot.named ? needed : n);
    }
    uint8_t* at = object + slot.offset;
    for (uint32_t p = 0; p < slot.pointers; ++p, at += kPointerBytes) {
      if (kConverted || (slot.named && !target.shiftable)) {
        if (!FixPointer(at, extent, slot.alignMask, slot.targetBlock, needed)) return false;
        continue;
      }
      const uint64_t v = LoadAt<uint64_t>(at);
      if (v == kNullPointer) {
        StoreAt<uint64_t>(at, 0);
        continue;
      }
      if (slot.named) {
        // InBlock for a block of power-of-two objects, kept in registers.
        const uint64_t distance = v - target.start;
        if (v < target.start || (distance & target.mask) || (distance >> target.shift) >= target.count ||
            needed > target.count - (distance >> target.shift) || (v & slot.alignMask))
          return false;
      } else if (v >= size || extent > size - v || (v & slot.alignMask)) {
        return false;
      }
      StoreAt<uint64_t>(at, reinterpret_cast<uint64_t>(base + v));
    }
  }
  return true;
}

// Lays the blocks out at the registered sizes, copies each object's stored
// bytes (cut at the registered size) and the tail, which keeps its phase
// modulo 8 so that the pointer table and the arrays stay aligned.
uint8_t* LightLoad::Convert(KSKR::KSAllocator* allocator, const uint8_t* source, uint64_t* newSize) {
  uint64_t at = 0;
  size_t alignment = kMinImageAlignment;
  for (Block& block : blocks_) {
    at = AlignUp(at, block.registered->GetAlignment());
    block.newStart = at;
    at += uint64_t{block.registered->size} * block.count;
    alignment = std::max<size_t>(alignment, block.registered->GetAlignment());
  }
  oldTailStart_ = blocksEnd_;
  newTailStart_ = at + ((oldTailStart_ - at) & 7);
  *newSize = newTailStart_ + (imageSize_ - oldTailStart_);
  auto* image = static_cast<uint8_t*>(allocator->AllocateAligned(*newSize ? *newSize : 1, alignment));
  if (!image) return nullptr;
  std::memset(image, 0, *newSize);
  for (const Block& block : blocks_) {
    if (block.storedSize == block.registered->size) {
      std::memcpy(image + block.newStart, source + block.start, uint64_t{block.storedSize} * block.count);
      continue;
    }
    for (uint64_t i = 0; i < block.count; ++i)
      std::memcpy(image + block.newStart + i * block.registered->size, source + block.start + i * block.storedSize,
                  block.Limit());
  }
  std::memcpy(image + newTailStart_, source + oldTailStart_, imageSize_ - oldTailStart_);
  return image;
}

void* LightLoad::Run(KSKR::KSAllocator* allocator, KSIO::KSInputStream* stream) {
  if (!ReadHeaders(stream) || !PlanLayout()) return nullptr;
  const bool sameVersion = header_[2] == archiver_.GetDataVersion();
  size_t alignment = std::max<size_t>(kMinImageAlignment, archiver_.GetClass(rootIndex_)->GetAlignment());
  for (const Block& block : blocks_)
    alignment = std::max<size_t>(alignment, block.registered->GetAlignment());

  ScopedBlock image(sameVersion ? allocator : archiver_.GetAllocator(), imageSize_, alignment);
  if (!image.Get() || !ReadExact(stream, image.Get(), imageSize_)) return nullptr;
  if (swapped_) SwapImage(image.Get());

  if (sameVersion) {
    base_ = image.Get();
    if (!FixBlocks(image.Get(), false) || !FixPointerTable(image.Get() + table_.offset)) return nullptr;
    return image.Release();
  }
  uint64_t newSize = 0;
  uint8_t* converted = Convert(allocator, image.Get(), &newSize);
  if (!converted) return nullptr;
  base_ = converted;
  converting_ = true;
  if (!FixBlocks(converted, true) || !FixPointerTable(converted + (table_.offset - oldTailStart_) + newTailStart_)) {
    allocator->Free(converted);
    return nullptr;
  }
  return converted;
}

} // namespace

void* KSSerializeLightLoader::Load(KSKR::KSAllocator* allocator, const void* rootKey, KSIO::KSInputStream* stream) {
  const uint32_t rootIndex = GetClassIndex(rootKey);
  if (rootIndex == 0xFFFFFFFFu || !stream) return nullptr;
  LightLoad load(*this, rootIndex);
  return load.Run(allocator, stream);
}

} // namespace KSSL
