// This file implements glyph vectors.
#include "engine/graphics/text/KSGlyphVector.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

#include "engine/kernel/allocator/KSNew.h"

namespace KSGR {

KSGlyphVector* KSGlyphVector::Create(KSKR::KSAllocator* allocator) {
  void* block = KSAllocateFrom(sizeof(KSGlyphVector), 8, allocator);
  if (!block) return nullptr;
  KSGlyphVector* vector = new (block) KSGlyphVector(allocator);
  vector->Ref();
  return vector;
}

KSGlyphVector::~KSGlyphVector() {
  if (glyphs_) KSFreeTo(glyphs_, allocator_);
}

void KSGlyphVector::Destroy() {
  KSKR::KSAllocator* allocator = allocator_;
  this->~KSGlyphVector();
  KSFreeTo(this, allocator);
}

bool KSGlyphVector::Reserve(uint32_t count) {
  if (count <= capacity_) return true;
  auto* grown = static_cast<KSGlyph*>(KSAllocateFrom(size_t(count) * sizeof(KSGlyph), alignof(KSGlyph), allocator_));
  if (!grown) return false;
  if (count_) std::memcpy(grown, glyphs_, size_t(count_) * sizeof(KSGlyph));
  if (glyphs_) KSFreeTo(glyphs_, allocator_);
  glyphs_ = grown;
  capacity_ = count;
  return true;
}

bool KSGlyphVector::Grow(uint32_t extra) {
  if (count_ + extra <= capacity_) return true;
  return Reserve(std::max(count_ + extra, capacity_ + std::max(1u, capacity_ / 2)));
}

namespace {

void Move(KSGlyph* glyph, float dx, float dy) {
  for (int c = 0; c < 4; ++c) {
    glyph->x[c] += dx;
    glyph->y[c] += dy;
  }
}

} // namespace

bool KSGlyphVector::Append(const KSGlyphVector& other) {
  const uint32_t n = other.count_;
  if (!Grow(n)) return false;
  const float dx = other.originX - originX, dy = other.originY - originY;
  if (n) std::memcpy(glyphs_ + count_, other.glyphs_, size_t(n) * sizeof(KSGlyph));
  if (dx != 0 || dy != 0)
    for (uint32_t i = 0; i < n; ++i)
      Move(&glyphs_[count_ + i], dx, dy);
  count_ += n;
  return true;
}

bool KSGlyphVector::AppendShadow(const KSGlyphVector& other, float offsetX, float offsetY, uint32_t color) {
  const uint32_t n = other.count_;
  if (!Grow(n)) return false;
  const float dx = other.originX - originX + offsetX, dy = other.originY - originY + offsetY;
  for (uint32_t i = 0; i < n; ++i) {
    KSGlyph& glyph = glyphs_[count_ + i];
    glyph = other.glyphs_[i];
    Move(&glyph, dx, dy);
    glyph.color = color;
  }
  count_ += n;
  return true;
}

KSTextRect KSGlyphVector::EmptyBounds() { return {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; }

KSTextRect KSGlyphVector::GetBounds() const {
  KSTextRect r = EmptyBounds();
  for (uint32_t i = 0; i < count_; ++i)
    for (int c = 0; c < 4; ++c) {
      r.left = std::min(r.left, glyphs_[i].x[c]);
      r.top = std::min(r.top, glyphs_[i].y[c]);
      r.right = std::max(r.right, glyphs_[i].x[c]);
      r.bottom = std::max(r.bottom, glyphs_[i].y[c]);
    }
  return r;
}

} // namespace KSGR
