// This file implements reference counting, the live-object registry, resource
// storage and views.
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace platform::gpu {

namespace {

struct LiveRegistry {
  std::mutex lock;
  uint32_t total = 0;
  uint32_t counts[static_cast<size_t>(ObjectKind::Count)] = {};
  uint64_t nextSerial = 1;
};

LiveRegistry& Live() {
  static LiveRegistry* registry = new LiveRegistry; // immortal: objects may die at exit
  return *registry;
}

// The reference count a destroyed object is left with: far below zero, so
// that a release after the last one finds it whatever else it does.
constexpr int32_t kDestroyedCount = INT32_MIN / 2;

// The memory of the last objects destroyed, kept (its count marked
// destroyed) before it goes back to the heap: a release of an object that
// is gone reads our own memory and stops, and needs no look-up of live
// objects on every release. Under the address sanitizer the kept bytes are
// poisoned but for the count, so any other use is still reported.
class Graveyard {
public:
  void Bury(void* memory, size_t size, size_t countOffset) {
    Poison(memory, size);
    Unpoison(static_cast<uint8_t*>(memory) + countOffset, sizeof(int32_t));
    Grave evicted;
    {
      std::lock_guard lock(lock_);
      evicted = graves_[next_];
      graves_[next_] = Grave{memory, size};
      next_ = (next_ + 1) % kGraves;
    }
    if (!evicted.memory) return;
    Unpoison(evicted.memory, evicted.size);
    ::operator delete(evicted.memory);
  }

private:
  static constexpr size_t kGraves = 512;
#if defined(__SANITIZE_ADDRESS__)
  static void Poison(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
  static void Unpoison(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
  static void Poison(const void*, size_t) {}
  static void Unpoison(const void*, size_t) {}
#endif
  struct Grave {
    void* memory = nullptr;
    size_t size = 0;
  };
  std::mutex lock_;
  Grave graves_[kGraves] = {};
  size_t next_ = 0;
};

Graveyard& Graves() {
  static Graveyard* graves = new Graveyard; // immortal, as the registry
  return *graves;
}

const char* const kKindNames[] = {
    "Device",
    "Context",
    "CommandList",
    "Buffer",
    "Texture1D",
    "Texture2D",
    "Texture3D",
    "ShaderResourceView",
    "RenderTargetView",
    "DepthStencilView",
    "UnorderedAccessView",
    "SamplerState",
    "BlendState",
    "DepthStencilState",
    "RasterizerState",
    "VertexShader",
    "PixelShader",
    "ComputeShader",
    "InputLayout",
    "Query",
    "Factory",
    "Adapter",
    "Output",
    "SwapChain",
};
static_assert(std::size(kKindNames) == static_cast<size_t>(ObjectKind::Count));

} // namespace

const char* ObjectKindName(ObjectKind kind) {
  size_t i = static_cast<size_t>(kind);
  return i < std::size(kKindNames) ? kKindNames[i] : "?";
}

uint32_t LiveObjectCount(ObjectKind kind) {
  LiveRegistry& live = Live();
  std::lock_guard lock(live.lock);
  return live.counts[static_cast<size_t>(kind)];
}

uint32_t LiveObjectTotal() {
  LiveRegistry& live = Live();
  std::lock_guard lock(live.lock);
  return live.total;
}

void CheckNoLiveObjects() {
  LiveRegistry& live = Live();
  std::string list;
  {
    std::lock_guard lock(live.lock);
    for (size_t i = 0; i < std::size(live.counts); ++i)
      if (live.counts[i]) list += " " + std::string(kKindNames[i]) + "=" + std::to_string(live.counts[i]);
  }
  if (!list.empty()) ContractStop("objects still alive at teardown:%s", list.c_str());
}

Object::Object(ObjectKind kind) : kind_(kind) {
  LiveRegistry& live = Live();
  std::lock_guard lock(live.lock);
  serial_ = live.nextSerial++;
  ++live.total;
  ++live.counts[static_cast<size_t>(kind)];
}

Object::~Object() {
  {
    LiveRegistry& live = Live();
    std::lock_guard lock(live.lock);
    --live.total;
    --live.counts[static_cast<size_t>(kind_)];
  }
  references_.store(kDestroyedCount, std::memory_order_release);
}

void* Object::operator new(size_t size) { return ::operator new(size); }

void Object::operator delete(void* memory, size_t size) {
  // Every object kind derives from Object alone, so the object starts where
  // its memory does.
  const auto* object = static_cast<const Object*>(memory);
  const size_t countOffset =
      static_cast<size_t>(reinterpret_cast<const uint8_t*>(&object->references_) - static_cast<const uint8_t*>(memory));
  Graves().Bury(memory, size, countOffset);
}

uint32_t Object::AddRef() { return static_cast<uint32_t>(references_.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t Object::Release() {
  const int32_t before = references_.fetch_sub(1, std::memory_order_acq_rel);
  // An object already destroyed still has its memory kept, and its count
  // says so; nothing else of it is read.
  if (before <= kDestroyedCount / 2)
    ContractStop("Release of an object with no reference left (reference count below zero)");
  if (before <= 0)
    ContractStop("%s #%llu: reference count below zero", ObjectKindName(kind_),
                 static_cast<unsigned long long>(serial_));
  if (before == 1) delete this;
  return static_cast<uint32_t>(before - 1);
}

Resource::Resource(ObjectKind kind, ResourceDimension dimension) : Object(kind), dimension_(dimension) {}

void Resource::InitLayout(uint32_t width, uint32_t height, uint32_t depth) {
  const bool buffer = dimension_ == ResourceDimension::Buffer;
  subresources_.resize(static_cast<size_t>(mipLevels_) * arraySize_);
  for (uint32_t i = 0; i < subresources_.size(); ++i) {
    const uint32_t mip = i % mipLevels_;
    SubresourceLayout& l = subresources_[i].layout;
    l.width = std::max(1u, width >> mip);
    l.height = std::max(1u, height >> mip);
    l.depth = std::max(1u, depth >> mip);
    l.rowPitch = buffer ? width : RowPitch(format_, l.width);
    l.rowCount = buffer ? 1 : RowCount(format_, l.height);
    l.depthPitch = l.rowPitch * l.rowCount;
    l.size = l.depthPitch * l.depth;
  }
}

void Resource::FillStorage(const SubresourceData* initial) {
  const bool buffer = dimension_ == ResourceDimension::Buffer;
  for (uint32_t i = 0; i < subresources_.size(); ++i) {
    Subresource& sub = subresources_[i];
    const SubresourceLayout& l = sub.layout;
    sub.storage = std::make_shared<Storage>(l.size);
    uint8_t* out = sub.storage->bytes.get();
    const SubresourceData* data = initial ? &initial[i] : nullptr;
    if (!data || !data->data) {
      std::memset(out, 0, l.size);
      continue;
    }
    const auto* in = static_cast<const uint8_t*>(data->data);
    if (buffer) {
      std::memcpy(out, in, l.size);
      continue;
    }
    for (uint32_t z = 0; z < l.depth; ++z)
      for (uint32_t row = 0; row < l.rowCount; ++row)
        std::memcpy(out + static_cast<size_t>(z) * l.depthPitch + static_cast<size_t>(row) * l.rowPitch,
                    in + static_cast<size_t>(z) * data->depthPitch + static_cast<size_t>(row) * data->rowPitch,
                    l.rowPitch);
  }
}

void Resource::NoSubresource(uint32_t subresource) const {
  ContractStop("%s #%llu has no subresource %u", ObjectKindName(GetKind()),
               static_cast<unsigned long long>(GetSerial()), subresource);
}

const SubresourceLayout& Resource::GetLayout(uint32_t subresource) const {
  return const_cast<Resource*>(this)->At(subresource).layout;
}

const uint8_t* Resource::GetBytes(uint32_t subresource) const {
  return const_cast<Resource*>(this)->At(subresource).storage->bytes.get();
}

uint8_t* Resource::GetWritableBytes(uint32_t subresource) {
  Subresource& sub = At(subresource);
  if (sub.storage.use_count() > 1) {
    auto own = std::make_shared<Storage>(sub.storage->size);
    std::memcpy(own->bytes.get(), sub.storage->bytes.get(), own->size);
    sub.storage = std::move(own);
  }
  return sub.storage->bytes.get();
}

Buffer::Buffer(const BufferDesc& desc) : Resource(ObjectKind::Buffer, ResourceDimension::Buffer), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccessFlags_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
}

Texture1D::Texture1D(const Texture1DDesc& desc)
    : Resource(ObjectKind::Texture1D, ResourceDimension::Texture1D), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccessFlags_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  format_ = desc.format;
  mipLevels_ = desc.mipLevels;
  arraySize_ = desc.arraySize;
}

Texture2D::Texture2D(const Texture2DDesc& desc)
    : Resource(ObjectKind::Texture2D, ResourceDimension::Texture2D), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccessFlags_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  format_ = desc.format;
  mipLevels_ = desc.mipLevels;
  arraySize_ = desc.arraySize;
}

Texture3D::Texture3D(const Texture3DDesc& desc)
    : Resource(ObjectKind::Texture3D, ResourceDimension::Texture3D), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccessFlags_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  format_ = desc.format;
  mipLevels_ = desc.mipLevels;
}

View::View(ObjectKind kind, Resource* resource, const ViewDesc& desc)
    : Object(kind), resource_(resource), desc_(desc) {}

} // namespace platform::gpu
