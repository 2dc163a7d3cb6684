#pragma once
// A counted list of positioned glyph quads with an origin the renderers add
// to every vertex; the storage grows by half its capacity and lives on the
// vector's allocator, as does the vector itself.
#include <cstdint>

#include "engine/graphics/text/KSTextTypes.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSReferenceCountObject.h"

namespace KSGR {

// Contract: built by one thread, then handed on by reference; the last
// release frees it to its allocator.
class KSGlyphVector : public KSUT::KSReferenceCountObject {
public:
  // A vector with one reference, or null when the allocator has no room.
  static KSGlyphVector* Create(KSKR::KSAllocator* allocator);

  void Destroy() override;
  void Release() { Unref(); }

  // False when the storage cannot be allocated (the glyphs stay).
  bool Reserve(uint32_t count);
  bool Push(const KSGlyph& glyph) {
    KSGlyph* slot = Add();
    if (!slot) return false;
    *slot = glyph;
    return true;
  }
  // Room for one more glyph at the end, counted already, for the caller to
  // fill in place; null when the storage cannot grow. Layout writes glyphs
  // this way: a record assembled on the stack and then copied is read back
  // before its parts have reached memory, which stalls every glyph.
  KSGlyph* Add() {
    if (count_ == capacity_ && !Grow(1)) return nullptr;
    return &glyphs_[count_++];
  }
  // The storage after the glyphs, room for *room more, for a caller to fill
  // in place and then count with CountSpare (at most *room).
  KSGlyph* Spare(uint32_t* room) {
    *room = capacity_ - count_;
    return glyphs_ + count_;
  }
  void CountSpare(uint32_t filled) { count_ += filled; }
  // The other's glyphs moved by the difference of the origins.
  bool Append(const KSGlyphVector& other);
  // The same, moved further by the offset and given the colour.
  bool AppendShadow(const KSGlyphVector& other, float offsetX, float offsetY, uint32_t color);
  // Corner extremes; an empty vector gives the inverted largest rectangle.
  KSTextRect GetBounds() const;
  static KSTextRect EmptyBounds();

  uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }
  const KSGlyph& operator[](uint32_t i) const { return glyphs_[i]; }
  float originX = 0, originY = 0;

private:
  explicit KSGlyphVector(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~KSGlyphVector() override;
  bool Grow(uint32_t extra);

  KSGlyph* glyphs_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSGR
