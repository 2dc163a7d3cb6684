// This file implements device creation and every creation call with the
// checks the real device makes of its descriptors.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/gpu/Compose.h"
#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/ProgramBlob.h"

namespace platform::gpu {

namespace {

constexpr uint32_t kMaxConstantBufferBytes = 65536;

uint32_t FullChain(uint32_t w, uint32_t h, uint32_t d) {
  return static_cast<uint32_t>(std::bit_width(std::max({w, h, d})));
}

// Usage, CPU access and the bind flags they allow, common to buffers and textures.
const char* CheckUsage(Usage usage, uint32_t bind, uint32_t cpu, bool hasInitialData) {
  switch (usage) {
  case Usage::Default:
    // Read-back structured buffers ask for default usage with CPU read; the
    // stand-in accepts that one combination and the resource keeps the flag.
    return cpu && cpu != kCpuAccessRead ? "default usage with CPU write access" : nullptr;
  case Usage::Immutable:
    if (cpu) return "immutable usage with CPU access";
    return hasInitialData ? nullptr : "immutable resource without initial data";
  case Usage::Dynamic:
    if (cpu != kCpuAccessWrite) return "dynamic usage needs CPU write access only";
    if (bind & kBindUnorderedAccess) return "unordered access on a dynamic resource";
    if (bind & (kBindRenderTarget | kBindDepthStencil)) return "dynamic render or depth target";
    return nullptr;
  case Usage::Staging:
    if (bind) return "staging resource with bind flags";
    return cpu ? nullptr : "staging resource without CPU access";
  }
  return "unknown usage";
}

const char* CheckBuffer(const BufferDesc& d, const SubresourceData* initial) {
  if (d.byteWidth == 0) return "zero-sized buffer";
  if (const char* usage = CheckUsage(d.usage, d.bindFlags, d.cpuAccessFlags, initial && initial->data)) return usage;
  if (d.bindFlags & (kBindRenderTarget | kBindDepthStencil)) return "a buffer cannot be a render or depth target";
  if (d.bindFlags & kBindConstantBuffer) {
    if (d.byteWidth % 16) return "constant buffer size not a multiple of 16";
    if (d.byteWidth > kMaxConstantBufferBytes) return "constant buffer above 65536 bytes";
    if (d.bindFlags != kBindConstantBuffer) return "constant buffer with other bind flags";
  }
  const bool structured = d.miscFlags & kMiscBufferStructured, raw = d.miscFlags & kMiscBufferAllowRawViews;
  if (structured && raw) return "buffer both structured and raw";
  if (structured && (d.structureByteStride == 0 || d.byteWidth % d.structureByteStride))
    return "structured buffer size not a multiple of its stride";
  if (raw && (d.byteWidth % 4 || !(d.bindFlags & (kBindShaderResource | kBindUnorderedAccess))))
    return "raw buffer not a multiple of 4 bytes or not viewable";
  if (d.miscFlags & kMiscTextureCube) return "cube flag on a buffer";
  return nullptr;
}

// Shared by the three texture kinds; *mips is completed when 0.
const char* CheckTexture(Format format, uint32_t w, uint32_t h, uint32_t d, uint32_t array, uint32_t* mips, Usage usage,
                         uint32_t bind, uint32_t cpu, uint32_t misc, bool hasInitialData, bool volume) {
  const FormatInfo& info = GetFormatInfo(format);
  if (info.formatClass == FormatClass::None) return "texture format unknown, P8 or A8P8";
  if (w == 0 || h == 0 || d == 0 || array == 0) return "zero-sized texture";
  const uint32_t chain = FullChain(w, h, d);
  if (*mips == 0) *mips = chain;
  if (*mips > chain) return "more mip levels than log2(largest side) + 1";
  if (const char* u = CheckUsage(usage, bind, cpu, hasInitialData)) return u;
  if (bind & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) return "buffer bind flags on a texture";
  if (info.formatClass == FormatClass::Block && (bind & (kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess)))
    return "block-compressed render target";
  if (info.formatClass == FormatClass::Depth &&
      (bind & (kBindRenderTarget | kBindShaderResource | kBindUnorderedAccess)))
    return "depth format bound as colour target or shader resource (use its typeless family)";
  if ((bind & kBindDepthStencil) && info.formatClass != FormatClass::Depth && info.formatClass != FormatClass::Typeless)
    return "depth target of a colour format";
  if ((bind & kBindDepthStencil) && volume) return "volume depth target";
  if ((bind & kBindUnorderedAccess) && (format == Format::B8G8R8A8Unorm || format == Format::B8G8R8X8Unorm))
    return "unordered access to a BGRA format";
  if ((bind & kBindRenderTarget) && (bind & kBindDepthStencil)) return "both render and depth target";
  if (misc & (kMiscBufferAllowRawViews | kMiscBufferStructured)) return "buffer flags on a texture";
  if ((misc & kMiscTextureCube) && (array % 6 || w != h)) return "cube texture not square or not six faces per cube";
  return nullptr;
}

const char* CheckInitialData(const Resource& r, const SubresourceData* initial) {
  if (!initial) return nullptr;
  for (uint32_t i = 0; i < r.GetSubresourceCount(); ++i) {
    if (!initial[i].data) return "initial data missing for a subresource";
    const SubresourceLayout& l = r.GetLayout(i);
    if (r.GetDimension() != ResourceDimension::Buffer &&
        (initial[i].rowPitch < l.rowPitch || (l.depth > 1 && initial[i].depthPitch < l.depthPitch)))
      return "initial data pitch below the level's row or slice size";
  }
  return nullptr;
}

template <class T> Result Adopt(T* object, T** out) {
  *out = object;
  return Result::Ok;
}

bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

} // namespace

Result CreateDevice(Adapter*, DriverType driver, uint32_t, const FeatureLevel* levels, uint32_t levelCount,
                    Device** device, FeatureLevel* obtained, Context** immediate) {
  if (device) *device = nullptr;
  if (immediate) *immediate = nullptr;
  if (InjectedFailure(CallKind::CreateDevice)) return Result::Failed;
  if (!GetGpuConfig().deviceAvailable || driver != DriverType::Hardware) return Result::Unavailable;
  FeatureLevel level = FeatureLevel::Level11_0;
  if (levels && levelCount) {
    const FeatureLevel* found = std::find_if(levels, levels + levelCount, [](FeatureLevel l) {
      return static_cast<uint32_t>(l) <= static_cast<uint32_t>(FeatureLevel::Level11_0);
    });
    if (found == levels + levelCount) return Result::Unavailable;
    level = *found;
  }
  if (obtained) *obtained = level;
  if (!device && !immediate) return Result::Ok; // a probe keeps nothing
  auto* made = new Device;
  if (immediate) made->GetImmediateContext(immediate);
  if (device)
    *device = made;
  else
    made->Release();
  return Result::Ok;
}

Device::Device() : Object(ObjectKind::Device), immediate_(new Context(this, ContextKind::Immediate)) {}

Device::~Device() { immediate_->Release(); }

void Device::GetImmediateContext(Context** context) {
  immediate_->AddRef();
  *context = immediate_;
}

Result Device::GetAdapter(Adapter** adapter) { return Adopt(new Adapter, adapter); }

Result Device::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** buffer) {
  *buffer = nullptr;
  if (const char* reason = CheckBuffer(desc, initial)) return Refuse(Result::InvalidArgument, reason);
  if (InjectedFailure(CallKind::CreateBuffer)) return Result::Failed;
  auto* made = new Buffer(desc);
  made->InitLayout(desc.byteWidth, 1, 1);
  made->FillStorage(initial);
  return Adopt(made, buffer);
}

template <class T, class D>
Result Device::MakeTexture(const D& desc, uint32_t height, uint32_t depth, const SubresourceData* initial, T** out) {
  Ref<T> made = Ref<T>::Adopt(new T(desc));
  made->InitLayout(desc.width, height, depth);
  if (const char* reason = CheckInitialData(*made.Get(), initial)) return Refuse(Result::InvalidArgument, reason);
  made->FillStorage(initial);
  *out = made.Get();
  made->AddRef();
  return Result::Ok;
}

Result Device::CreateTexture1D(const Texture1DDesc& desc, const SubresourceData* initial, Texture1D** texture) {
  *texture = nullptr;
  Texture1DDesc d = desc;
  if (const char* reason = CheckTexture(d.format, d.width, 1, 1, d.arraySize, &d.mipLevels, d.usage, d.bindFlags,
                                        d.cpuAccessFlags, d.miscFlags, initial, false))
    return Refuse(Result::InvalidArgument, reason);
  if (d.miscFlags & kMiscTextureCube) return Refuse(Result::InvalidArgument, "cube flag on a line texture");
  if (InjectedFailure(CallKind::CreateTexture)) return Result::Failed;
  return MakeTexture(d, 1, 1, initial, texture);
}

Result Device::CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** texture) {
  *texture = nullptr;
  Texture2DDesc d = desc;
  if (const char* reason = CheckTexture(d.format, d.width, d.height, 1, d.arraySize, &d.mipLevels, d.usage, d.bindFlags,
                                        d.cpuAccessFlags, d.miscFlags, initial, false))
    return Refuse(Result::InvalidArgument, reason);
  if (d.sampleCount != 1 || d.sampleQuality != 0) return Refuse(Result::InvalidArgument, "multisampled texture");
  if (InjectedFailure(CallKind::CreateTexture)) return Result::Failed;
  return MakeTexture(d, d.height, 1, initial, texture);
}

Result Device::CreateTexture3D(const Texture3DDesc& desc, const SubresourceData* initial, Texture3D** texture) {
  *texture = nullptr;
  Texture3DDesc d = desc;
  if (const char* reason = CheckTexture(d.format, d.width, d.height, d.depth, 1, &d.mipLevels, d.usage, d.bindFlags,
                                        d.cpuAccessFlags, d.miscFlags, initial, true))
    return Refuse(Result::InvalidArgument, reason);
  if (d.miscFlags & kMiscTextureCube) return Refuse(Result::InvalidArgument, "cube flag on a volume texture");
  if (InjectedFailure(CallKind::CreateTexture)) return Result::Failed;
  return MakeTexture(d, d.height, d.depth, initial, texture);
}

namespace {

ObjectKind ViewKindBind(ObjectKind kind, uint32_t* bind) {
  switch (kind) {
  case ObjectKind::ShaderResourceView:
    *bind = kBindShaderResource;
    break;
  case ObjectKind::RenderTargetView:
    *bind = kBindRenderTarget;
    break;
  case ObjectKind::DepthStencilView:
    *bind = kBindDepthStencil;
    break;
  default:
    *bind = kBindUnorderedAccess;
    break;
  }
  return kind;
}

// The view a null descriptor stands for.
const char* DefaultView(const Resource& r, ObjectKind kind, ViewDesc* d) {
  if (r.GetDimension() == ResourceDimension::Buffer) return "a buffer view needs a descriptor";
  if (IsTypeless(r.GetFormat())) return "typeless resource viewed without a format";
  d->format = r.GetFormat();
  d->arraySize = r.GetArraySize();
  const bool array = r.GetArraySize() > 1;
  switch (r.GetDimension()) {
  case ResourceDimension::Texture1D:
    d->dimension = array ? ViewDimension::Texture1DArray : ViewDimension::Texture1D;
    break;
  case ResourceDimension::Texture2D:
    if ((r.GetMiscFlags() & kMiscTextureCube) && kind == ObjectKind::ShaderResourceView) {
      d->dimension = r.GetArraySize() > 6 ? ViewDimension::TextureCubeArray : ViewDimension::TextureCube;
      d->arraySize = r.GetArraySize() / 6;
    } else {
      d->dimension = array ? ViewDimension::Texture2DArray : ViewDimension::Texture2D;
    }
    break;
  default:
    d->dimension = ViewDimension::Texture3D;
    break;
  }
  return nullptr;
}

const char* CheckBufferView(const Buffer& b, ObjectKind kind, const ViewDesc& d) {
  const BufferDesc desc = b.GetDesc();
  const bool rawView = (d.dimension == ViewDimension::BufferEx && (d.flags & kBufferExRaw)) ||
                       (kind == ObjectKind::UnorderedAccessView && (d.flags & kUavBufferRaw));
  uint32_t stride = 0;
  if (rawView) {
    if (!(desc.miscFlags & kMiscBufferAllowRawViews)) return "raw view of a buffer that allows none";
    if (d.format != Format::R32Typeless) return "raw view not of the 32-bit typeless format";
    stride = 4;
  } else if (desc.miscFlags & kMiscBufferStructured) {
    if (d.format != Format::Unknown) return "structured buffer viewed with a typed format";
    stride = desc.structureByteStride;
  } else {
    const FormatInfo& info = GetFormatInfo(d.format);
    if (info.formatClass != FormatClass::Color) return "typed buffer view without a colour format";
    stride = info.bytes;
  }
  if (d.elementCount == 0) return "buffer view of no elements";
  if (static_cast<uint64_t>(d.firstElement) + d.elementCount > desc.byteWidth / stride)
    return "buffer view beyond the buffer";
  return nullptr;
}

bool DimensionFits(const Resource& r, ObjectKind kind, ViewDimension v) {
  switch (v) {
  case ViewDimension::Buffer:
    return r.GetDimension() == ResourceDimension::Buffer && kind != ObjectKind::RenderTargetView &&
           kind != ObjectKind::DepthStencilView;
  case ViewDimension::BufferEx:
    return r.GetDimension() == ResourceDimension::Buffer && kind == ObjectKind::ShaderResourceView;
  case ViewDimension::Texture1D:
  case ViewDimension::Texture1DArray:
    return r.GetDimension() == ResourceDimension::Texture1D;
  case ViewDimension::Texture2D:
  case ViewDimension::Texture2DArray:
    return r.GetDimension() == ResourceDimension::Texture2D;
  case ViewDimension::TextureCube:
  case ViewDimension::TextureCubeArray:
    return r.GetDimension() == ResourceDimension::Texture2D && (r.GetMiscFlags() & kMiscTextureCube) &&
           kind == ObjectKind::ShaderResourceView;
  case ViewDimension::Texture3D:
    return r.GetDimension() == ResourceDimension::Texture3D && kind != ObjectKind::DepthStencilView;
  }
  return false;
}

const char* CheckTextureView(const Resource& r, ObjectKind kind, ViewDesc* d) {
  if (d->format == Format::Unknown) d->format = r.GetFormat();
  if (IsTypeless(d->format)) return "typeless view format";
  if (!ViewFormatFits(r.GetFormat(), d->format)) return "view format outside the resource's family";
  const FormatClass c = GetFormatInfo(d->format).formatClass;
  if (kind == ObjectKind::DepthStencilView ? c != FormatClass::Depth : c == FormatClass::Depth)
    return "depth format in a colour view, or a colour format in a depth view";
  const uint32_t mips = r.GetMipLevels();
  if (kind == ObjectKind::ShaderResourceView) {
    if (d->mostDetailedMip >= mips) return "view mip beyond the resource";
    if (d->mipLevels == 0xFFFFFFFF) d->mipLevels = mips - d->mostDetailedMip;
    if (d->mipLevels == 0 || d->mostDetailedMip + d->mipLevels > mips) return "view mip range beyond the resource";
  } else if (d->mipSlice >= mips) {
    return "view mip beyond the resource";
  }
  uint32_t slices = r.GetArraySize(), first = d->firstArraySlice, count = std::max(1u, d->arraySize);
  switch (d->dimension) {
  case ViewDimension::Texture1D:
  case ViewDimension::Texture2D:
  case ViewDimension::Texture3D:
    first = 0;
    count = 1;
    break;
  case ViewDimension::TextureCube:
    first = 0;
    count = 6;
    break;
  case ViewDimension::TextureCubeArray:
    count *= 6;
    break;
  default:
    break;
  }
  if (static_cast<uint64_t>(first) + count > slices) return "view array range beyond the resource";
  d->firstArraySlice = first;
  d->arraySize = d->dimension == ViewDimension::TextureCubeArray ? count / 6 : count;
  return nullptr;
}

} // namespace

Result Device::FinishView(Resource* resource, const ViewDesc* desc, ObjectKind kind, ViewDesc* completed) {
  if (!resource) return Refuse(Result::InvalidArgument, "view of no resource");
  uint32_t bind = 0;
  ViewKindBind(kind, &bind);
  if (!(resource->GetBindFlags() & bind))
    return Refuse(Result::InvalidArgument, "view kind the resource is not bound for");
  *completed = desc ? *desc : ViewDesc();
  if (!desc)
    if (const char* reason = DefaultView(*resource, kind, completed)) return Refuse(Result::InvalidArgument, reason);
  if (!DimensionFits(*resource, kind, completed->dimension))
    return Refuse(Result::InvalidArgument, "view dimension incompatible with the resource");
  const char* reason = resource->GetDimension() == ResourceDimension::Buffer
                           ? CheckBufferView(*static_cast<Buffer*>(resource), kind, *completed)
                           : CheckTextureView(*resource, kind, completed);
  if (reason) return Refuse(Result::InvalidArgument, reason);
  if (InjectedFailure(CallKind::CreateView)) return Result::Failed;
  return Result::Ok;
}

Result Device::CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** view) {
  *view = nullptr;
  ViewDesc d;
  Result r = FinishView(resource, desc, ObjectKind::ShaderResourceView, &d);
  return Succeeded(r) ? Adopt(new ShaderResourceView(ObjectKind::ShaderResourceView, resource, d), view) : r;
}

Result Device::CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** view) {
  *view = nullptr;
  ViewDesc d;
  Result r = FinishView(resource, desc, ObjectKind::RenderTargetView, &d);
  return Succeeded(r) ? Adopt(new RenderTargetView(ObjectKind::RenderTargetView, resource, d), view) : r;
}

Result Device::CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** view) {
  *view = nullptr;
  ViewDesc d;
  Result r = FinishView(resource, desc, ObjectKind::DepthStencilView, &d);
  return Succeeded(r) ? Adopt(new DepthStencilView(ObjectKind::DepthStencilView, resource, d), view) : r;
}

Result Device::CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** view) {
  *view = nullptr;
  ViewDesc d;
  Result r = FinishView(resource, desc, ObjectKind::UnorderedAccessView, &d);
  return Succeeded(r) ? Adopt(new UnorderedAccessView(ObjectKind::UnorderedAccessView, resource, d), view) : r;
}

namespace {

template <class E> bool InRange(E value) { return static_cast<uint32_t>(value) < static_cast<uint32_t>(E::Count); }

bool Valid(const SamplerDesc& d) {
  return InRange(d.filter) && InRange(d.addressU) && InRange(d.addressV) && InRange(d.addressW) &&
         InRange(d.comparison) && d.maxAnisotropy >= 1 && d.maxAnisotropy <= 16 && !(d.minLod > d.maxLod);
}

bool Valid(const BlendDesc& d) {
  for (const RenderTargetBlendDesc& t : d.renderTargets)
    if (t.blendEnable && !(InRange(t.srcBlend) && InRange(t.destBlend) && InRange(t.blendOp) &&
                           InRange(t.srcBlendAlpha) && InRange(t.destBlendAlpha) && InRange(t.blendOpAlpha)))
      return false;
  return true;
}

bool Valid(const StencilFaceDesc& f) {
  return InRange(f.failOp) && InRange(f.depthFailOp) && InRange(f.passOp) && InRange(f.func);
}

bool Valid(const DepthStencilDesc& d) { return InRange(d.depthFunc) && Valid(d.frontFace) && Valid(d.backFace); }

bool Valid(const RasterizerDesc& d) { return InRange(d.fillMode) && InRange(d.cullMode); }

} // namespace

template <class S, class D> Result Device::MakeState(const D& desc, S** state) {
  *state = nullptr;
  if (!Valid(desc)) return Refuse(Result::InvalidArgument, "state descriptor value out of range");
  if (InjectedFailure(CallKind::CreateState)) return Result::Failed;
  return Adopt(new S(desc), state);
}

Result Device::CreateSamplerState(const SamplerDesc& desc, SamplerState** state) { return MakeState(desc, state); }
Result Device::CreateBlendState(const BlendDesc& desc, BlendState** state) { return MakeState(desc, state); }
Result Device::CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** state) {
  return MakeState(desc, state);
}
Result Device::CreateRasterizerState(const RasterizerDesc& desc, RasterizerState** state) {
  return MakeState(desc, state);
}

template <class P> Result Device::CreateProgram(ShaderStage stage, const void* bytecode, size_t length, P** program) {
  *program = nullptr;
  ParsedProgram parsed;
  if (!ParseProgram(bytecode, length, &parsed)) return Refuse(Result::InvalidArgument, "not a program");
  if (!parsed.compiledContainer && parsed.stage != stage)
    return Refuse(Result::InvalidArgument, "program of another stage");
  if (InjectedFailure(CallKind::CreateProgram)) return Result::Failed;
  if (IsComposeProgram(parsed.name)) RegisterComposeRoutines();
  auto* made = new P;
  made->name_ = std::move(parsed.name);
  made->hasSignature_ = parsed.hasSignature;
  made->signature_ = std::move(parsed.signature);
  return Adopt(made, program);
}

Result Device::CreateVertexShader(const void* bytecode, size_t length, VertexShader** program) {
  return CreateProgram(ShaderStage::Vertex, bytecode, length, program);
}
Result Device::CreatePixelShader(const void* bytecode, size_t length, PixelShader** program) {
  return CreateProgram(ShaderStage::Pixel, bytecode, length, program);
}
Result Device::CreateComputeShader(const void* bytecode, size_t length, ComputeShader** program) {
  return CreateProgram(ShaderStage::Compute, bytecode, length, program);
}

Result Device::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* bytecode, size_t length,
                                 InputLayout** layout) {
  *layout = nullptr;
  ParsedProgram parsed;
  if (!ParseProgram(bytecode, length, &parsed) || (!parsed.compiledContainer && parsed.stage != ShaderStage::Vertex))
    return Refuse(Result::InvalidArgument, "input layout for bytes that are not a vertex program");
  if (count > 32 || (count && !elements)) return Refuse(Result::InvalidArgument, "input layout element count");
  std::vector<InputElement> made;
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    if (!e.semanticName || !*e.semanticName || GetFormatInfo(e.format).formatClass != FormatClass::Color ||
        e.inputSlot >= Context::kVertexSlots)
      return Refuse(Result::InvalidArgument, "input element without name, with a non-vertex format or slot");
    made.push_back({e.semanticName, e.semanticIndex, e.format, e.inputSlot, e.alignedByteOffset, e.inputClass,
                    e.instanceStepRate});
  }
  for (const SignatureElement& s : parsed.signature) {
    if (s.semanticName.size() > 3 && SameName(s.semanticName.substr(0, 3), "SV_")) continue; // made by the device
    bool found = std::any_of(made.begin(), made.end(), [&](const InputElement& e) {
      return e.semanticIndex == s.semanticIndex && SameName(s.semanticName, e.semanticName.c_str());
    });
    if (!found) return Refuse(Result::InvalidArgument, "input layout lacks an input the program declares");
  }
  if (InjectedFailure(CallKind::CreateInputLayout)) return Result::Failed;
  auto* result = new InputLayout;
  result->elements_ = std::move(made);
  return Adopt(result, layout);
}

Result Device::CreateQuery(QueryKind kind, Query** query) {
  *query = nullptr;
  if (static_cast<uint32_t>(kind) > static_cast<uint32_t>(QueryKind::Occlusion))
    return Refuse(Result::InvalidArgument, "query kind");
  if (InjectedFailure(CallKind::CreateQuery)) return Result::Failed;
  return Adopt(new Query(kind), query);
}

Result Device::CreateDeferredContext(Context** context) {
  *context = nullptr;
  if (InjectedFailure(CallKind::CreateDeferredContext)) return Result::Failed;
  return Adopt(new Context(this, ContextKind::Deferred), context);
}

} // namespace platform::gpu
