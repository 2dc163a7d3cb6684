#pragma once
// The texture builder of TPF packs: reads a pack image in place, selects one
// entry by index, obtains its DDS image (stored, compressed with the pack's
// codec, or a DCX container) and creates its 2D or cube texture. The pack's
// bytes are untrusted: a damaged pack makes the builder answer false, never
// read outside the image.
#include <cstdint>

#include "engine/compression/KSDecompressor.h"
#include "engine/graphics/device/texture/KSTextureBase.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSGR {

// Texture kinds the texture manager creates by.
enum KSTpfTextureKind : int32_t {
  KS_TPF_KIND_NONE = -1,
  KS_TPF_KIND_2D = 0,
  KS_TPF_KIND_VOLUME = 1,
  KS_TPF_KIND_CUBE = 2,
};

// Contract: one thread at a time, no locks. The image is borrowed and must
// stay alive and unchanged while attached; the built texture holds one
// reference owned by the builder; the pack decompressor is owned.
class KSTextureBuilder_TPF : public KSTextureBuilder {
public:
  // A null allocator selects the graphics object allocator (the runtime heap
  // while none is registered).
  explicit KSTextureBuilder_TPF(KSKR::KSAllocator* allocator = nullptr);
  KSTextureBuilder_TPF(const void* image, int32_t size, KSKR::KSAllocator* allocator = nullptr);
  ~KSTextureBuilder_TPF() override;

  static bool IsTPF(const void* image);

  // False (nothing changes) for a null image, a bad magic or platform, or a
  // size below the header; a pack whose codec no back end knows is detached.
  bool Attach(const void* image, int32_t size);
  // The name the resource side gives Attach.
  bool Open(const void* image, int32_t size) { return Attach(image, size); }
  // The checked entry of an index; false without an image, for an index at
  // or above the count, or for an entry reaching outside the image.
  bool FindEntry(uint32_t index, KSTpfEntry* out) const;

  void SetIndex(uint32_t index) { index_ = index; }
  uint32_t GetIndex() const { return index_; }
  uint32_t GetTextureCount() const;
  int32_t GetTextureKind() const;
  int32_t GetFormatCode() const;
  int32_t GetEngineFormat() const;
  int32_t GetCubeEdgeSize() const;
  // The selected entry's name, null when the entry cannot be read.
  const char* GetName() const;

  bool Build(KSDrawDevice* device) override;
  bool BuildDefault(KSDrawDevice* device) override { return Build(device); }
  bool Check(KSDrawDevice* device) override;
  void GetResource(platform::gpu::Resource** resource, platform::gpu::ShaderResourceView** view) override;

  platform::gpu::Texture2D* GetTexture() const { return texture_; }
  void SetNotOwned(bool notOwned) { notOwned_ = notOwned; }

private:
  class ScopedBuffer;
  struct Layout;

  bool SelectedEntry(KSTpfEntry* out) const;
  bool Prepare(KSTpfEntry* entry, ScopedBuffer* decoded, const uint8_t** dds, uint64_t* ddsSize);
  bool DecodePackEntry(const KSTpfEntry& entry, ScopedBuffer* decoded);
  bool DecodeDcxEntry(const KSTpfEntry& entry, ScopedBuffer* decoded);
  bool Describe(const uint8_t* dds, uint64_t ddsSize, uint8_t formatCode, uint32_t faces, ScopedBuffer* widened,
                Layout* out);
  bool Create(KSDrawDevice* device, const uint8_t* dds, uint64_t ddsSize, uint8_t formatCode, uint32_t faces);
  void ReleaseTexture();
  void DestroyDecompressor();

  const uint8_t* image_ = nullptr;
  int32_t size_ = 0;
  platform::gpu::Texture2D* texture_ = nullptr;
  bool notOwned_ = false;
  KSKR::KSAllocator* allocator_;
  uint32_t index_ = 0;
  KSCM::KSDecompressor* decompressor_ = nullptr;
  KSKR::KSAllocator* decompressorAllocator_ = nullptr;
};

class KSTexture2D;
class KSTextureCube;
// A texture from entry 0 of a pack (2D, or cube for the second), made on the
// graphics object allocator with one reference; null when the pack, the
// entry's kind or any step fails.
KSTexture2D* KSCreateTexture2DFromTPF(KSDrawDevice* device, const void* image, int32_t size);
KSTextureCube* KSCreateTextureCubeFromTPF(KSDrawDevice* device, const void* image, int32_t size);

} // namespace KSGR
