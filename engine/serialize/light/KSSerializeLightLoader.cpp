// This file implements the light loader: header checks, the layout of the
// class blocks and tables checked against the image, byte swapping, pointer
// fix-up in place and the conversion of another data version's layout.
#include <algorithm>
#include <cstring>

#include "engine/io/stream/KSInputStream.h"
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

void SwapBytes(uint8_t* at, uint32_t size) { std::reverse(at, at + size); }

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Reads exactly size bytes, however the stream splits them.
bool ReadExact(KSIO::KSInputStream* stream, void* buffer, uint64_t size) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const int32_t read = stream->Read(at, std::min<uint64_t>(size, 1u << 30));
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
  uint32_t Limit() const { return std::min(storedSize, registered->size); }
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
        objectMap_(archiver.GetAllocator()) {}

  void* Run(KSKR::KSAllocator* allocator, KSIO::KSInputStream* stream);

private:
  bool ReadHeaders(KSIO::KSInputStream* stream);
  bool PlanLayout();
  bool CheckFields(const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) const;
  void SwapImage(uint8_t* image);
  void SwapObject(uint8_t* object, const KSSerializeLightClass& record, uint32_t limit, uint32_t depth);
  void SwapRange(uint8_t* image, const Region& region, uint32_t size);
  bool FixObject(uint8_t* object, const KSSerializeLightClass& record, uint32_t limit, uint32_t depth);
  bool FixPointer(uint8_t* slot, const KSSerializeLightField* field, uint64_t extentCount);
  bool FixPointerTable(uint8_t* table);
  bool FixBlocks(uint8_t* image, bool converted);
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
  KSUT::KSVector<std::pair<uint64_t, uint64_t>> objectMap_;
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
    if (!CheckFields(*registered, std::min(storedSize, registered->size), 0)) return false;
    if (!KSKR::KSAllocationTransaction::Run([&] { blocks_.push_back({registered, at, 0, storedSize, count}); }))
      return false;
    at += uint64_t{storedSize} * count;
    if (at > imageSize_) return false;
  }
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

void LightLoad::SwapObject(uint8_t* object, const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) {
  for (const KSSerializeLightField& f : record.embedded) {
    if (f.offset >= limit || f.count == 0) continue;
    const KSSerializeLightClass* inner = archiver_.FindClass(f.classKey);
    if (!inner) continue;
    for (uint32_t i = 0; i < f.count; ++i)
      SwapObject(object + f.offset + uint64_t{i} * f.elementSize, *inner, f.elementSize, depth + 1);
  }
  for (const KSSerializeLightField& f : record.primitives) {
    if (f.offset >= limit || f.elementSize == 1) continue;
    if (f.elementSize != 2 && f.elementSize != 4 && f.elementSize != 8)
      KS_PANIC("KSSerializeLight", __LINE__, "Unexpected primitive size!");
    for (uint32_t i = 0; i < f.count; ++i)
      SwapBytes(object + f.offset + uint64_t{i} * f.elementSize, f.elementSize);
  }
  // A count field shared by several pointers is swapped once.
  for (size_t p = 0; p < record.pointers.size(); ++p) {
    const KSSerializeLightField& f = record.pointers[p];
    if (f.offset >= limit) continue;
    const bool array = (f.flags & KS_LIGHT_FIELD_POINTER_ARRAY) && f.countOffset == KS_LIGHT_NO_COUNT_FIELD;
    const uint32_t pointers = array ? f.count : (f.countOffset != KS_LIGHT_NO_COUNT_FIELD ? 1 : 0);
    for (uint32_t i = 0; i < pointers; ++i)
      SwapBytes(object + f.offset + uint64_t{i} * kPointerBytes, kPointerBytes);
    if (f.countOffset == KS_LIGHT_NO_COUNT_FIELD) continue;
    bool seen = false;
    for (size_t q = 0; q < p; ++q)
      seen = seen || (record.pointers[q].offset < limit && record.pointers[q].countOffset == f.countOffset);
    if (!seen) SwapBytes(object + f.countOffset, 4);
  }
}

void LightLoad::SwapRange(uint8_t* image, const Region& region, uint32_t size) {
  for (uint64_t i = 0; i < region.count; ++i)
    SwapBytes(image + region.offset + i * size, size);
}

void LightLoad::SwapImage(uint8_t* image) {
  for (const Block& block : blocks_)
    for (uint32_t i = 0; i < block.count; ++i)
      SwapObject(image + block.start + uint64_t{i} * block.storedSize, *block.registered, block.Limit(), 0);
  SwapRange(image, table_, kPointerBytes);
  for (uint32_t i = 0; i < 3; ++i)
    SwapRange(image, regions_[i], 2u << i);
}

// Turns one stored offset into an address, or refuses it. The extent of the
// target is known for a count field (count x element size) and for a named
// class; there the whole target must lie inside and be aligned.
bool LightLoad::FixPointer(uint8_t* slot, const KSSerializeLightField* field, uint64_t extentCount) {
  const uint64_t v = LoadAt<uint64_t>(slot);
  if (v == kNullPointer) {
    StoreAt<uint64_t>(slot, 0);
    return true;
  }
  if (v >= imageSize_) return false;
  uint64_t extent = 0, alignment = 1;
  if (field && field->classKey) {
    if (const KSSerializeLightClass* target = archiver_.FindClass(field->classKey)) {
      extent = uint64_t{target->size} * std::max<uint64_t>(extentCount, 1);
      alignment = target->GetAlignment();
    }
  } else if (field && field->countOffset != KS_LIGHT_NO_COUNT_FIELD) {
    extent = extentCount * field->elementSize;
    if (field->elementSize <= 8 && IsPowerOfTwo(field->elementSize)) alignment = field->elementSize;
  }
  uint64_t target = v;
  if (converting_) {
    if (v >= oldTailStart_) {
      if (v + extent > imageSize_) return false;
      target = newTailStart_ + (v - oldTailStart_);
    } else {
      // Only the start of a copied object maps; its extent is the block's.
      auto found = std::lower_bound(objectMap_.begin(), objectMap_.end(), std::make_pair(v, uint64_t{0}));
      if (found == objectMap_.end() || found->first != v) return false;
      target = found->second;
    }
  } else if (v + extent > imageSize_) {
    return false;
  }
  if (target % alignment != 0) return false;
  StoreAt<uint64_t>(slot, reinterpret_cast<uint64_t>(base_ + target));
  return true;
}

bool LightLoad::FixObject(uint8_t* object, const KSSerializeLightClass& record, uint32_t limit, uint32_t depth) {
  for (const KSSerializeLightField& f : record.pointers) {
    if (f.offset >= limit) continue;
    if (f.countOffset != KS_LIGHT_NO_COUNT_FIELD) {
      if (!FixPointer(object + f.offset, &f, LoadAt<uint32_t>(object + f.countOffset))) return false;
    } else if (f.flags & KS_LIGHT_FIELD_POINTER_ARRAY) {
      for (uint32_t i = 0; i < f.count; ++i)
        if (!FixPointer(object + f.offset + uint64_t{i} * kPointerBytes, &f, 1)) return false;
    }
  }
  for (const KSSerializeLightField& f : record.embedded) {
    if (f.offset >= limit || f.count == 0) continue;
    const KSSerializeLightClass* inner = archiver_.FindClass(f.classKey);
    if (!inner) continue;
    for (uint32_t i = 0; i < f.count; ++i)
      if (!FixObject(object + f.offset + uint64_t{i} * f.elementSize, *inner, f.elementSize, depth + 1)) return false;
  }
  return true;
}

bool LightLoad::FixPointerTable(uint8_t* table) {
  for (uint64_t i = 0; i < table_.count; ++i)
    if (!FixPointer(table + i * kPointerBytes, nullptr, 0)) return false;
  return true;
}

bool LightLoad::FixBlocks(uint8_t* image, bool converted) {
  for (const Block& block : blocks_) {
    const uint64_t start = converted ? block.newStart : block.start;
    const uint64_t stride = converted ? block.registered->size : block.storedSize;
    for (uint32_t i = 0; i < block.count; ++i)
      if (!FixObject(image + start + i * stride, *block.registered, block.Limit(), 0)) return false;
  }
  return true;
}

// Lays the blocks out at the registered sizes, copies each object's stored
// bytes (cut at the registered size) and the tail, which keeps its phase
// modulo 8 so that the pointer table and the arrays stay aligned.
uint8_t* LightLoad::Convert(KSKR::KSAllocator* allocator, const uint8_t* source, uint64_t* newSize) {
  uint64_t at = 0, objects = 0;
  for (Block& block : blocks_) {
    at = AlignUp(at, block.registered->GetAlignment());
    block.newStart = at;
    at += uint64_t{block.registered->size} * block.count;
    objects += block.count;
  }
  oldTailStart_ = blocksEnd_;
  newTailStart_ = at + ((oldTailStart_ - at) & 7);
  *newSize = newTailStart_ + (imageSize_ - oldTailStart_);
  if (!KSKR::KSAllocationTransaction::Run([&] { objectMap_.reserve(objects); })) return nullptr;
  size_t alignment = kMinImageAlignment;
  for (const Block& block : blocks_)
    alignment = std::max<size_t>(alignment, block.registered->GetAlignment());
  auto* image = static_cast<uint8_t*>(allocator->AllocateAligned(*newSize ? *newSize : 1, alignment));
  if (!image) return nullptr;
  std::memset(image, 0, *newSize);
  for (const Block& block : blocks_) {
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t from = block.start + i * block.storedSize;
      const uint64_t to = block.newStart + i * block.registered->size;
      std::memcpy(image + to, source + from, block.Limit());
      objectMap_.push_back({from, to});
    }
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
