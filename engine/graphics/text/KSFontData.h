#pragma once
// Font data: what the text processor and the font renderers ask of a font
// (height, glyph metrics by character code with the previous code for
// kerning, the texture pages of raster fonts), the shared part of every
// font class (reference count, owning allocator, attached renderer), and the
// texture sets of raster fonts.
#include <cstdint>

#include "engine/graphics/device/KSSurface.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSReferenceCountObject.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"

namespace KSGR {

// Glyph metrics in font pixels before scaling.
struct KSGlyphMetrics {
  int16_t width;
  int16_t height;
  int16_t ascent;
  int16_t offset;
  int16_t advance;
  const void* glyph; // the font's own record inside its image, null for none
};

class KSDrawDevice;
class KSFontRenderer;

// Contract: counted references (any thread); queries are read-only and may
// run on several threads at once once the font is loaded. The object and
// everything it owns come from its allocator, which must not be null.
class KSFontData : public KSUT::KSReferenceCountObject {
public:
  // Runs the destructor and frees the object to its allocator.
  void Destroy() override;
  // The name the font classes give that operation.
  void Release() { Destroy(); }
  ~KSFontData() override;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual int32_t GetFontHeight() const = 0;
  virtual int32_t GetCharCodeType() const = 0;
  // False when the font has no glyph for the code.
  virtual bool GetGlyphMetrics(uint32_t code, uint32_t previous, KSGlyphMetrics* out) const = 0;

  // Destroys a renderer attached before through its allocator (when it had
  // one), then attaches this one; a null allocator attaches without owning.
  void SetRenderer(KSFontRenderer* renderer, KSKR::KSAllocator* allocator);
  KSFontRenderer* GetRenderer() const { return renderer_; }
  // A new renderer for this font made on the allocator (alignment 16), or
  // null when the font draws nothing (the unknown-letter font).
  virtual KSFontRenderer* CreateRenderer(KSDrawDevice* device, KSKR::KSAllocator* allocator,
                                         KSKR::KSAllocator* pageAllocator);
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

protected:
  explicit KSFontData(KSKR::KSAllocator* allocator);

private:
  KSFontRenderer* renderer_ = nullptr;
  KSKR::KSAllocator* rendererAllocator_ = nullptr;
  KSKR::KSAllocator* allocator_;
};

class KSRasterFontData : public KSFontData {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual int32_t GetTexturePageCount() const = 0;
  virtual int32_t GetTextureSetCount() const = 0;
  // Stores a reference to the page's texture in a set, releasing the one
  // stored before; false outside the pages or sets.
  virtual bool SetTexture(int32_t page, KSTexture2D* texture, int32_t set) = 0;
  // Replaces the reference *texture holds by a new one to the stored texture.
  virtual bool GetTexture(int32_t page, KSTexture2D** texture, int32_t set) const = 0;

protected:
  using KSFontData::KSFontData;
};

// Set-count parallel arrays of page-count texture references, on the font's
// allocator. Contract: one owner; Release drops every reference.
class KSFontTextureSets {
public:
  KSFontTextureSets() = default;
  ~KSFontTextureSets() { Release(); }
  KSFontTextureSets(const KSFontTextureSets&) = delete;
  KSFontTextureSets& operator=(const KSFontTextureSets&) = delete;

  // False when the arrays cannot be allocated (nothing is kept then).
  bool Allocate(KSKR::KSAllocator* allocator, int32_t sets, int32_t pages);
  void Release();
  bool Set(int32_t page, KSTexture2D* texture, int32_t set);
  bool Get(int32_t page, KSTexture2D** texture, int32_t set) const;

private:
  KSKR::KSAllocator* allocator_ = nullptr;
  KSTexture2D** slots_ = nullptr; // set-major
  int32_t sets_ = 0;
  int32_t pages_ = 0;
};

// Hands a counted texture reference over: *holder drops its old reference
// and takes a new one on texture.
void KSAssignTextureReference(KSTexture2D** holder, KSTexture2D* texture);

} // namespace KSGR
