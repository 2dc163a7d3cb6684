#pragma once
// The two arenas of one plan execution's draw lists, so that gathering
// entities never allocates per entity. The selector buffer holds selectors,
// their entry blocks and fallback collectors in 16 KiB chunks of the system
// allocator; the item buffer hands collectors fixed-size chunks of item and
// region nodes from memory the plan execution lends it.
//
// Contract: used by the render thread while the plan is prepared and
// collected; nothing is freed piecemeal. Running out is not a crash: a
// request past the end gives null and the item buffer counts it.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/container/KSList.h"

namespace KSKR {
class KSAllocator;
}
namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

class HGDrawEntitySelectorBuffer {
public:
  static constexpr size_t kChunkSize = 16384;
  static constexpr size_t kPlacement = 128;

  // An allocator that may not hold containers stops the program.
  explicit HGDrawEntitySelectorBuffer(KSKR::KSAllocator* allocator);
  ~HGDrawEntitySelectorBuffer();
  HGDrawEntitySelectorBuffer(const HGDrawEntitySelectorBuffer&) = delete;
  HGDrawEntitySelectorBuffer& operator=(const HGDrawEntitySelectorBuffer&) = delete;
  // Not virtual: the class has no subclasses.
  KSRF::KSRuntimeClass* GetRuntimeClass() const;

  // size bytes at the next 128-byte boundary of the current chunk, or of a
  // new chunk; null when the allocator is exhausted. More than a chunk stops
  // the program: nothing the framework places comes near it.
  void* Allocate(size_t size);
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  size_t GetChunkCount() const { return chunks_.size(); }

private:
  bool AddChunk();

  KSKR::KSAllocator* allocator_;
  size_t used_ = kChunkSize;
  KSUT::KSList<void*> chunks_;
};

class HGDrawEntityItemBuffer {
public:
  HGDrawEntityItemBuffer(void* memory, size_t capacity)
      : position_(static_cast<uint8_t*>(memory)), start_(static_cast<uint8_t*>(memory)), capacity_(capacity) {}
  // Not virtual: the class has no subclasses.
  KSRF::KSRuntimeClass* GetRuntimeClass() const;

  // size bytes at the position rounded up to 8, or null (and counted) when
  // they do not fit.
  void* Carve(size_t size) {
    const size_t at = (GetUsedBytes() + 7) & ~size_t{7};
    if (at > capacity_ || size > capacity_ - at) {
      ++refused_;
      return nullptr;
    }
    position_ = start_ + at + size;
    return start_ + at;
  }
  // Up to count pieces of size bytes (size > 0) back to back from the
  // position rounded up to 8, as many as fit: the memory that as many calls
  // of Carve would give when size is a multiple of 8. carved tells how
  // many; when not even one fits, null and one refusal, as from Carve.
  void* CarveUpTo(size_t size, size_t count, size_t& carved) {
    const size_t at = (GetUsedBytes() + 7) & ~size_t{7};
    const size_t fit = at > capacity_ ? 0 : (capacity_ - at) / size;
    carved = count < fit ? count : fit;
    if (carved == 0) {
      ++refused_;
      return nullptr;
    }
    position_ = start_ + at + carved * size;
    return start_ + at;
  }
  // Gives back the last bytes carved: the position moves back by bytes (to
  // the start at most), as if they had never been asked for. For a caller
  // that carved more than it turned out to need, before anything else is
  // carved.
  void GiveBack(size_t bytes) { position_ -= bytes < GetUsedBytes() ? bytes : GetUsedBytes(); }
  size_t GetUsedBytes() const { return static_cast<size_t>(position_ - start_); }
  size_t GetCapacity() const { return capacity_; }
  uint32_t GetRefusedCount() const { return refused_; }

private:
  uint8_t* position_;
  uint8_t* start_;
  size_t capacity_;
  uint32_t refused_ = 0;
};

} // namespace KSHG
