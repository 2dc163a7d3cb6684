#pragma once
// The base every texture class shares: the device resource and its
// shader-resource view, and what is read back from the resource's
// description after each creation (engine format, array size, mip count,
// width, height) with the bind kind it was made for. Also the records that
// texture uploads, locks and read-backs hand to their callers, and the
// interface through which a texture builder delivers a resource it made.
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "engine/graphics/device/KSTextureFormat.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSDrawContext;

// Creation options; only the bind kind (the fourth word) is read.
struct KSTextureOptions {
  uint32_t reserved[3];
  int32_t bindKind;
};

// Bind kinds of 2D and cube textures.
enum KSTextureBindKind : int32_t {
  KS_BIND_SHADER_RESOURCE = 0,
  KS_BIND_RENDER_TARGET = 32,
  KS_BIND_DEPTH_STENCIL = 64,
  KS_BIND_UNORDERED_ACCESS = 128, // 2D only
  KS_BIND_DYNAMIC = 512,
};

// Bind kinds of line and volume textures (shader resource and dynamic are as
// above).
enum KSTextureBindKindSmall : int32_t {
  KS_BIND_SMALL_RENDER_TARGET = 1,
  KS_BIND_SMALL_DEPTH_STENCIL = 2,
};

// A locked or read-back image: the row pitch and the first texel.
struct KS_LOCKEDRECT {
  int32_t Pitch;
  void* pBits;
};

// Fills an upload buffer: rowCount rows of rect.Pitch bytes at rect.pBits.
struct KSTextureUploadCallback {
  void (*fill)(const KS_LOCKEDRECT& rect, uint32_t rowCount, void* argument);
  void* argument;
};

// The callbacks of one upload; uploads take exactly one.
struct KSTextureUploadRecord {
  uint32_t count;
  const KSTextureUploadCallback* callbacks;
};

// The images of one lock; locks take exactly one entry.
struct KSTextureLockRecord {
  uint32_t count;
  KS_LOCKEDRECT* rects;
};

// Hands a read-back image and the caller's argument to the caller.
using KSReadBackCallback = void (*)(KS_LOCKEDRECT* rect, void* argument);

// What makes a texture's resource outside the texture classes (texture packs).
// The builder keeps the reference on what it built; GetResource lends it.
class KSTextureBuilder {
public:
  virtual ~KSTextureBuilder() = default;
  virtual bool Build(KSDrawDevice* device) = 0;
  virtual bool BuildDefault(KSDrawDevice* device) = 0;
  virtual bool Check(KSDrawDevice* device) = 0;
  // The resource built last (no new reference) and its view (may be null).
  virtual void GetResource(platform::gpu::Resource** resource, platform::gpu::ShaderResourceView** view) = 0;
};

// Contract: made and released on the render thread; no locks.
class KSTextureBase : public KSGPUResource {
public:
  ~KSTextureBase() override { ReleaseResource(); }
  bool IsValid() const override { return static_cast<bool>(resource_); }

  platform::gpu::Resource* GetD3DResource() const { return resource_.Get(); }
  platform::gpu::ShaderResourceView* GetShaderResourceView() const { return view_.Get(); }
  int32_t GetFormat() const { return format_; }
  uint32_t GetArraySize() const { return arraySize_; }
  uint32_t GetMipCount() const { return mipCount_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  int32_t GetBindKind() const { return bindKind_; }

protected:
  explicit KSTextureBase(KSDrawDevice* device) : KSGPUResource(device) {}

  platform::gpu::Device* D3DDevice() const;
  // Usage, bind flags and CPU access of a bind kind; the render-target and
  // depth kinds are the large ones (32, 64) or the small ones (1, 2).
  struct Binding {
    platform::gpu::Usage usage;
    uint32_t bindFlags;
    uint32_t cpuAccess;
  };
  static Binding BindingOf(int32_t bindKind, bool smallKinds);
  // Reads format, array size, mips, width and height from the resource.
  void ReadDescription();
  // Asks the builder to build and takes a new reference on what it made when
  // it has the dimension wanted. False (nothing taken) otherwise.
  bool TakeBuilt(KSTextureBuilder* builder, platform::gpu::ResourceDimension dimension);
  bool MakeShaderResourceView(const platform::gpu::ViewDesc& desc);
  // Lets the callback fill a buffer from the texture-upload allocator with
  // the subresource's rows and writes them into it.
  bool UploadSubresource(KSDrawContext* context, uint32_t subresource, const KSTextureUploadRecord* record);
  // Bytes per row and rows of a mip in the layout uploads use (rows padded
  // to four bytes, blocks counted as rows of four texels).
  uint32_t UploadRowPitch(uint32_t mip) const;
  uint32_t UploadRowCount(uint32_t mip) const;
  // Releases view and resource and resets what was read back.
  void ReleaseResource();

  platform::gpu::Ref<platform::gpu::Resource> resource_;
  platform::gpu::Ref<platform::gpu::ShaderResourceView> view_;
  int32_t format_ = KS_TEXTURE_FORMAT_UNKNOWN;
  uint32_t arraySize_ = 0;
  uint32_t mipCount_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t bindKind_ = 0;
};

} // namespace KSGR
