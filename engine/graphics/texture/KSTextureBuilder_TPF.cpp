// This file implements the TPF texture builder: attaching a pack, the entry
// queries, obtaining an entry's DDS image and creating its texture.
#include "engine/graphics/texture/KSTextureBuilder_TPF.h"

#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "platform/os/debug/Debug.h"

namespace KSGR {
namespace gpu = platform::gpu;

// A temporary block freed to its allocator when the scope ends.
class KSTextureBuilder_TPF::ScopedBuffer {
public:
  explicit ScopedBuffer(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~ScopedBuffer() { Reset(); }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  bool Allocate(uint64_t size) {
    Reset();
    if (!allocator_ || size == 0 || size > KS_TPF_MAX_DECODED_SIZE) return false;
    data_ = static_cast<uint8_t*>(KSAllocateFrom(size, 16, allocator_));
    size_ = data_ ? size : 0;
    return data_ != nullptr;
  }
  void Reset() {
    if (data_) KSFreeTo(data_, 16, allocator_);
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* Get() const { return data_; }
  uint64_t Size() const { return size_; }

private:
  KSKR::KSAllocator* allocator_;
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// The description and per-subresource records of one texture.
struct KSTextureBuilder_TPF::Layout {
  gpu::Texture2DDesc desc;
  gpu::SubresourceData records[KS_DDS_MAX_SUBRESOURCES];
};

namespace {

// The graphics object allocator; the runtime heap before one is registered.
KSKR::KSAllocator* ObjectAllocator() {
  KSKR::KSAllocator* allocator = KSGetGraphicsObjectAllocator(KSGetGraphicsAllocatorContext());
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

uint32_t FacesOf(uint8_t type) { return type == KS_TPF_TYPE_CUBE ? 6 : 1; }

} // namespace

KSTextureBuilder_TPF::KSTextureBuilder_TPF(KSKR::KSAllocator* allocator)
    : allocator_(allocator ? allocator : ObjectAllocator()) {}

KSTextureBuilder_TPF::KSTextureBuilder_TPF(const void* image, int32_t size, KSKR::KSAllocator* allocator)
    : KSTextureBuilder_TPF(allocator) {
  Attach(image, size);
}

KSTextureBuilder_TPF::~KSTextureBuilder_TPF() {
  if (!notOwned_) ReleaseTexture();
  DestroyDecompressor();
}

bool KSTextureBuilder_TPF::IsTPF(const void* image) {
  // Without a size only the header's first 16 bytes are assumed present.
  return KSTpfView(image, KS_TPF_HEADER_SIZE).IsPack();
}

void KSTextureBuilder_TPF::DestroyDecompressor() {
  KSCM::detail::DestroyOwned(decompressor_, decompressorAllocator_);
  decompressor_ = nullptr;
}

void KSTextureBuilder_TPF::ReleaseTexture() {
  if (texture_) texture_->Release();
  texture_ = nullptr;
}

bool KSTextureBuilder_TPF::Attach(const void* image, int32_t size) {
  const KSTpfView view(image, size < 0 ? 0 : uint64_t(size));
  if (!view.IsPack()) return false;
  image_ = static_cast<const uint8_t*>(image);
  size_ = size;
  if (!view.IsCompressed()) return true;
  DestroyDecompressor();
  const uint8_t* codec = view.GetCodecHeader();
  if (codec) {
    KSCM::KSProfileChunk profile;
    std::memcpy(&profile, codec, sizeof(profile));
    decompressorAllocator_ = ObjectAllocator();
    decompressor_ = KSCM::CreateDecompressorByProfile(&profile, decompressorAllocator_);
  }
  if (!decompressor_) {
    image_ = nullptr;
    size_ = 0;
    return false;
  }
  return true;
}

bool KSTextureBuilder_TPF::FindEntry(uint32_t index, KSTpfEntry* out) const {
  return image_ && KSTpfView(image_, uint64_t(size_)).FindEntry(index, out);
}

bool KSTextureBuilder_TPF::SelectedEntry(KSTpfEntry* out) const { return FindEntry(index_, out); }

uint32_t KSTextureBuilder_TPF::GetTextureCount() const {
  return image_ ? KSTpfView(image_, uint64_t(size_)).GetCount() : 0;
}

int32_t KSTextureBuilder_TPF::GetTextureKind() const {
  KSTpfEntry entry;
  if (!SelectedEntry(&entry)) return KS_TPF_KIND_NONE;
  switch (entry.type) {
  case KS_TPF_TYPE_2D:
    return KS_TPF_KIND_2D;
  case KS_TPF_TYPE_VOLUME:
    return KS_TPF_KIND_VOLUME;
  case KS_TPF_TYPE_CUBE:
    return KS_TPF_KIND_CUBE;
  default:
    return KS_TPF_KIND_NONE;
  }
}

int32_t KSTextureBuilder_TPF::GetFormatCode() const {
  KSTpfEntry entry;
  return SelectedEntry(&entry) ? entry.formatCode : -1;
}

int32_t KSTextureBuilder_TPF::GetEngineFormat() const {
  KSTpfEntry entry;
  return SelectedEntry(&entry) ? KSTpfEngineFormatOf(entry.formatCode) : KS_TEXTURE_FORMAT_UNKNOWN;
}

int32_t KSTextureBuilder_TPF::GetCubeEdgeSize() const {
  KSTpfEntry entry;
  if (!SelectedEntry(&entry) || entry.type != KS_TPF_TYPE_CUBE) return -1;
  return KSTpfCubeEdgeSize(entry.formatCode, entry.dataSize);
}

const char* KSTextureBuilder_TPF::GetName() const {
  KSTpfEntry entry;
  return SelectedEntry(&entry) ? KSTpfView(image_, uint64_t(size_)).GetName(entry) : nullptr;
}

void KSTextureBuilder_TPF::GetResource(gpu::Resource** resource, gpu::ShaderResourceView** view) {
  if (resource) *resource = texture_;
  if (view) *view = nullptr;
}

bool KSTextureBuilder_TPF::DecodePackEntry(const KSTpfEntry& entry, ScopedBuffer* decoded) {
  if (!decompressor_ || entry.dataSize < KS_TPF_COMPRESSED_PREFIX) return false;
  const uint8_t* data = image_ + entry.dataOffset;
  const uint32_t plainSize = KSLoadLE32(data);
  if (!decoded->Allocate(plainSize)) return false;
  const int32_t result = decompressor_->Decompress(decoded->Get(), plainSize, data + KS_TPF_COMPRESSED_PREFIX,
                                                   entry.dataSize - KS_TPF_COMPRESSED_PREFIX);
  KSCM::KSSizeChunk sizes;
  if (result != KSCM::KS_CM_RESULT_OK || decompressor_->GetSizeChunk(&sizes)->GetPlainSize() != plainSize) {
    decoded->Reset();
    return false;
  }
  return true;
}

bool KSTextureBuilder_TPF::DecodeDcxEntry(const KSTpfEntry& entry, ScopedBuffer* decoded) {
  KSCM::KSSimpleDecompressionUtility utility;
  utility.SetAllocator(nullptr);
  if (!utility.OpenMemory(image_ + entry.dataOffset, entry.dataSize, nullptr)) return false;
  const uint32_t plainSize = utility.GetUncompressedSize();
  if (!decoded->Allocate(plainSize) || !utility.SetTargetBuffer(decoded->Get(), plainSize)) {
    decoded->Reset();
    return false;
  }
  int32_t step = KSCM::KS_CM_RESULT_OK;
  while (step == KSCM::KS_CM_RESULT_OK)
    step = utility.DecodeStep(0);
  // A failed step closes the utility, after which it would report finished:
  // the failure itself must fail the build, and so must a short container.
  const bool complete = step == KSCM::KS_CM_RESULT_FINISHED && utility.GetDecodedSize() == plainSize;
  utility.Reset();
  if (!complete) decoded->Reset();
  return complete;
}

bool KSTextureBuilder_TPF::Prepare(KSTpfEntry* entry, ScopedBuffer* decoded, const uint8_t** dds, uint64_t* ddsSize) {
  if (!SelectedEntry(entry)) return false;
  ReleaseTexture();
  const KSTpfView view(image_, uint64_t(size_));
  if (view.IsCompressed()) {
    if (!DecodePackEntry(*entry, decoded)) return false;
  } else if (entry->flags & KS_TPF_ENTRY_FLAG_DCX) {
    if (!DecodeDcxEntry(*entry, decoded)) return false;
  } else {
    *dds = image_ + entry->dataOffset;
    *ddsSize = entry->dataSize;
    return true;
  }
  *dds = decoded->Get();
  *ddsSize = decoded->Size();
  return true;
}

bool KSTextureBuilder_TPF::Describe(const uint8_t* dds, uint64_t ddsSize, uint8_t formatCode, uint32_t faces,
                                    ScopedBuffer* widened, Layout* out) {
  KSDdsHeader header;
  if (KSReadDdsHeader(dds, ddsSize, faces, &header) != KSDdsStatus::Ok) return false;
  if (header.mipCountWasZero)
    platform::os::DebugOutput("Error: Texture with dwMipMapCount==0 , assume dwMipMapCount=1\n");
  const gpu::Format format = KSTpfDeviceFormatOf(formatCode);
  const uint8_t* pixels = dds + header.dataOffset;
  uint64_t available = ddsSize - header.dataOffset;
  if (header.pixelFlags == KS_DDS_PIXEL_RGB) {
    if (KSDdsPackedRgbSize(header, faces) > available) return false;
    if (!widened->Allocate(KSDdsWidenedSize(header, faces))) return false;
    KSDdsWidenRgb(header, faces, pixels, widened->Get());
    pixels = widened->Get();
    available = widened->Size();
  }
  if (KSDdsChainSize(header, format, faces) > available) return false;

  gpu::Texture2DDesc& desc = out->desc;
  desc = gpu::Texture2DDesc();
  desc.width = header.width;
  desc.height = header.height;
  desc.mipLevels = header.mipCount;
  desc.arraySize = faces;
  desc.format = format;
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = gpu::kBindShaderResource;
  desc.miscFlags = faces > 1 ? uint32_t(gpu::kMiscTextureCube) : 0u;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < header.mipCount; ++mip) {
      const KSDdsSlice slice = KSDdsSliceOf(format, header.width >> mip, header.height >> mip);
      gpu::SubresourceData& record = out->records[face * header.mipCount + mip];
      record.data = pixels;
      record.rowPitch = slice.rowPitch;
      record.depthPitch = slice.rowPitch * slice.rowCount;
      pixels += record.depthPitch;
    }
  }
  return true;
}

bool KSTextureBuilder_TPF::Create(KSDrawDevice* device, const uint8_t* dds, uint64_t ddsSize, uint8_t formatCode,
                                  uint32_t faces) {
  if (ddsSize == 0) return true;
  ScopedBuffer widened(allocator_);
  Layout layout;
  if (!Describe(dds, ddsSize, formatCode, faces, &widened, &layout)) return false;
  gpu::Device* d3d = device ? device->GetD3DDevice() : nullptr;
  if (!d3d) return false;
  return d3d->CreateTexture2D(layout.desc, layout.records, &texture_) == gpu::Result::Ok;
}

bool KSTextureBuilder_TPF::Build(KSDrawDevice* device) {
  KSTpfEntry entry;
  ScopedBuffer decoded(allocator_);
  const uint8_t* dds = nullptr;
  uint64_t ddsSize = 0;
  if (!Prepare(&entry, &decoded, &dds, &ddsSize)) return false;
  switch (entry.type) {
  case KS_TPF_TYPE_2D:
  case KS_TPF_TYPE_CUBE:
    return Create(device, dds, ddsSize, entry.formatCode, FacesOf(entry.type));
  case KS_TPF_TYPE_VOLUME:
    // Volume textures are not built from packs; failing lets the texture
    // manager treat the entry as not created.
    return false;
  default:
    return true;
  }
}

bool KSTextureBuilder_TPF::Check(KSDrawDevice*) {
  KSTpfEntry entry;
  ScopedBuffer decoded(allocator_);
  const uint8_t* dds = nullptr;
  uint64_t ddsSize = 0;
  if (!Prepare(&entry, &decoded, &dds, &ddsSize)) return false;
  if (entry.type == KS_TPF_TYPE_2D) return false;
  if (entry.type != KS_TPF_TYPE_CUBE || ddsSize == 0) return true;
  ScopedBuffer widened(allocator_);
  Layout layout;
  return Describe(dds, ddsSize, entry.formatCode, FacesOf(entry.type), &widened, &layout);
}

namespace {

template <class T> T* CreateFromPack(KSDrawDevice* device, const void* image, int32_t size, int32_t kind) {
  KSTextureBuilder_TPF builder;
  if (!builder.Attach(image, size) || builder.GetTextureCount() == 0 || builder.GetTextureKind() != kind)
    return nullptr;
  T* texture = KSNewGfxObject<T>(nullptr, device);
  if (!texture) return nullptr;
  if (!texture->CreateFromBuilder(&builder)) KSReleaseGfxObject(texture);
  return texture;
}

} // namespace

KSTexture2D* KSCreateTexture2DFromTPF(KSDrawDevice* device, const void* image, int32_t size) {
  return CreateFromPack<KSTexture2D>(device, image, size, KS_TPF_KIND_2D);
}

KSTextureCube* KSCreateTextureCubeFromTPF(KSDrawDevice* device, const void* image, int32_t size) {
  return CreateFromPack<KSTextureCube>(device, image, size, KS_TPF_KIND_CUBE);
}

} // namespace KSGR
