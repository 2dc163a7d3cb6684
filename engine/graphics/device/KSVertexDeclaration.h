#pragma once
// Vertex declarations and static vertex and index buffers. A declaration is
// a list of engine vertex elements; since a device input layout is tied to
// the inputs a vertex program declares, the declaration builds one layout per
// vertex shader it is drawn with, on first use, and keeps it.
#include <atomic>
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSContainers.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSDrawContext;
class KSVertexShader;

// The 28-byte record callers hand to KSVertexDeclaration::Create.
struct KSVertexElement {
  uint32_t inputSlot;
  uint32_t byteOffset;
  uint32_t formatId;
  uint32_t semanticId;
  uint32_t semanticIndex;
  uint8_t perInstance; // 0 per-vertex data, anything else per-instance
  uint8_t padding[3];
  uint32_t instanceStepRate;
};
static_assert(sizeof(KSVertexElement) == 28);

// Semantic name of a semantic id, null outside the table.
const char* KSVertexSemanticName(uint32_t semanticId);
// Device format of a format id, Unknown outside the table.
platform::gpu::Format KSVertexElementFormat(uint32_t formatId);

// Contract: made on the render thread; one declaration may be drawn on two
// workers at once. The first layouts sit in a small array that drawing
// threads search without a lock (entries are published once, with release
// order, and never change); building a layout, and any layout past the
// array, takes the cache lock. Clear and destruction run while no thread
// draws with the declaration. The cache is keyed by the shader's serial,
// never its address, so a freed shader's address reused by a new one cannot
// find the old layout.
class KSVertexDeclaration : public KSGPUResource {
public:
  // The device's limit on input elements; a skinned model layout with two
  // UV sets and its eight per-instance elements needs 17.
  static constexpr int32_t kMaxElements = 32;

  explicit KSVertexDeclaration(KSDrawDevice* device) : KSGPUResource(device) {}
  ~KSVertexDeclaration() override { Clear(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_VERTEX_DECLARATION; }
  bool IsValid() const override { return count_ != 0; }

  // Copies the elements. Refused (false, nothing kept) for more than 32
  // elements, an unknown semantic or format id, or no memory for the copy.
  bool Create(const KSVertexElement* elements, int32_t count);
  // Binds the layout of this declaration for the shader on the context,
  // building it on first use; a layout the device refused is kept as none.
  bool GetInputLayout(platform::gpu::Context* context, const KSVertexShader* shader) {
    platform::gpu::InputLayout* layout = nullptr;
    if (shader && !FindInline(shader->GetSerial(), &layout)) layout = FindOrBuild(shader);
    if (context && context->GetInputLayout() != layout) context->SetInputLayout(layout);
    return true;
  }
  void Clear();

  int32_t GetElementCount() const { return count_; }
  const KSVertexElement* GetElements() const { return elements_; }
  size_t GetCachedLayoutCount();
  // The layout built for the shader; null when none was built or the device
  // refused it.
  platform::gpu::InputLayout* GetCachedLayout(const KSVertexShader* shader);

private:
  static constexpr uint32_t kInlineLayouts = 8;
  // Slots are filled once (layout first, then the serial with release
  // order) and probed from the serial's own slot; 0 marks an empty slot.
  struct LayoutEntry {
    std::atomic<uint64_t> serial{0};
    platform::gpu::InputLayout* layout = nullptr;
  };

  platform::gpu::InputLayout* FindOrBuild(const KSVertexShader* shader);
  bool FindInline(uint64_t serial, platform::gpu::InputLayout** layout) const {
    for (uint32_t probe = 0; probe < kInlineLayouts; ++probe) {
      const LayoutEntry& entry = inline_[(serial + probe) % kInlineLayouts];
      const uint64_t found = entry.serial.load(std::memory_order_acquire);
      if (found == serial) {
        *layout = entry.layout;
        return true;
      }
      if (found == 0) return false;
    }
    return false;
  }
  platform::gpu::InputLayout* BuildLayout(const KSVertexShader* shader);

  LayoutEntry inline_[kInlineLayouts];
  uint32_t inlineCount_ = 0;                                   // under the cache lock
  KSUT::KSMap<uint64_t, platform::gpu::InputLayout*> layouts_; // past the inline array
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> cacheLock_;
  KSVertexElement* elements_ = nullptr;
  int32_t count_ = 0;
};

// Contract: made on the render thread; updates run on the thread owning the
// context passed in.
class KSVertexBuffer : public KSGPUResource {
public:
  // Rewrites the CPU copy before it is uploaded again.
  using UpdateCallback = void (*)(void* copy, void* argument, uint32_t byteWidth);

  explicit KSVertexBuffer(KSDrawDevice* device) : KSGPUResource(device) {}
  ~KSVertexBuffer() override;
  int32_t GetResourceKind() const override { return KS_RESOURCE_VERTEX_BUFFER; }
  bool IsValid() const override { return static_cast<bool>(buffer_); }

  // With noCopy set the contents are not kept; otherwise as CreateWithCopy.
  bool Create(const void* data, uint32_t byteSize, bool noCopy);
  // Keeps a copy from the shader-bytecode allocator (the allocator argument
  // is not used); false when the copy or the buffer cannot be made.
  bool CreateWithCopy(const void* data, uint32_t byteSize, KSKR::KSAllocator* unused);
  // A copy is kept only when a copy allocator is named.
  bool CreatePacked(const void* data, uint32_t byteSize, KSKR::KSAllocator*, KSKR::KSAllocator* copyAllocator) {
    return copyAllocator ? CreateWithCopy(data, byteSize, copyAllocator) : Create(data, byteSize, true);
  }
  // False without a copy; else lets the callback rewrite it and uploads it.
  bool Update(platform::gpu::Context* context, UpdateCallback callback, void* argument);
  // The range form: the callback gets the whole copy and the size, then only
  // the bytes from offset to offset + size are uploaded. False, with nothing
  // called, without a copy, without a context or for a range outside the
  // buffer. The mode word means nothing here.
  bool UpdateFromCopy(KSDrawContext* context, uint32_t offset, uint32_t size, int32_t mode, UpdateCallback callback,
                      void* argument);

  platform::gpu::Buffer* GetD3DObject() const { return buffer_.Get(); }
  const void* GetCopy() const { return copy_; }

private:
  bool MakeBuffer(const void* data, uint32_t byteSize);
  void FreeCopy();
  platform::gpu::Ref<platform::gpu::Buffer> buffer_;
  void* copy_ = nullptr;
};

class KSIndexBuffer : public KSGPUResource {
public:
  explicit KSIndexBuffer(KSDrawDevice* device) : KSGPUResource(device) {}
  int32_t GetResourceKind() const override { return KS_RESOURCE_INDEX_BUFFER; }
  bool IsValid() const override { return static_cast<bool>(buffer_); }
  bool Create(const void* data, uint32_t byteSize);
  // Format, flag and allocator mean nothing here: 16-bit indices either way.
  bool Create(const void* data, uint32_t byteSize, int32_t, bool) { return Create(data, byteSize); }
  bool CreatePacked(const void* data, uint32_t byteSize, int32_t, KSKR::KSAllocator*, bool) {
    return Create(data, byteSize);
  }
  platform::gpu::Buffer* GetD3DObject() const { return buffer_.Get(); }

private:
  platform::gpu::Ref<platform::gpu::Buffer> buffer_;
};

} // namespace KSGR
