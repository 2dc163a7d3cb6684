#pragma once
// The graphics-device stand-in: a headless, deterministic device with real
// CPU storage behind every resource, an immediate context that performs
// copies, clears, maps and updates at once, deferred contexts that record
// into command lists, a draw log per context, and the display objects
// (factory, adapter, output, swap chain). Nothing is rasterised: a program
// runs only when a CPU routine was registered under its in-house name.
//
// Objects are reference counted (one reference on creation). The device is
// free-threaded; a context is used by one thread at a time (several threads
// in turn is fine). Contract violations a real device enforces stop the
// process with a message naming the violation; bad creation descriptors are
// refused with a result code, as the real device does.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gpu/GpuConfig.h"
#include "platform/gpu/GpuTypes.h"

namespace platform::gpu {

enum class ObjectKind : uint8_t {
  Device,
  Context,
  CommandList,
  Buffer,
  Texture1D,
  Texture2D,
  Texture3D,
  ShaderResourceView,
  RenderTargetView,
  DepthStencilView,
  UnorderedAccessView,
  SamplerState,
  BlendState,
  DepthStencilState,
  RasterizerState,
  VertexShader,
  PixelShader,
  ComputeShader,
  InputLayout,
  Query,
  Factory,
  Adapter,
  Output,
  SwapChain,
  Count,
};

const char* ObjectKindName(ObjectKind kind);

// A number per thread, never 0, naming the thread inside a context.
// Constant-initialised so that reading it is a plain thread-local load (a
// dynamically initialised one pays a guard on every call).
inline uint64_t ThreadToken() {
  static constinit std::atomic<uint64_t> next{1};
  thread_local constinit uint64_t token = 0;
  if (token == 0) token = next.fetch_add(1, std::memory_order_relaxed);
  return token;
}

// Live objects of one kind, and in total; the count is 0 after a clean
// teardown.
uint32_t LiveObjectCount(ObjectKind kind);
uint32_t LiveObjectTotal();
// Stops the process listing the live objects by kind when any is left.
void CheckNoLiveObjects();

class Object {
public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t AddRef();
  // Destroys the object when the last reference goes; a release without a
  // reference left stops the process.
  uint32_t Release();
  ObjectKind GetKind() const { return kind_; }
  // Creation order number, unique in the process; draw logs name objects by it.
  uint64_t GetSerial() const { return serial_; }

  // Objects are made and destroyed only here (Release); the memory of the
  // last ones destroyed is kept a while so that a release of one of them
  // stops with a message rather than touching freed memory.
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size);

protected:
  explicit Object(ObjectKind kind);
  virtual ~Object();

private:
  std::atomic<int32_t> references_{1};
  ObjectKind kind_;
  uint64_t serial_;
};

// Holds one reference.
template <class T> class Ref {
public:
  Ref() = default;
  Ref(T* object) : object_(object) { // takes a new reference
    if (object_) object_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ~Ref() { Reset(); }
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  // Rebinding the object already held costs nothing: no reference traffic.
  Ref& operator=(T* object) {
    if (object == object_) return *this;
    if (object) object->AddRef();
    T* old = object_;
    object_ = object;
    if (old) old->Release();
    return *this;
  }
  static Ref Adopt(T* object) { // takes over a reference the caller holds
    Ref r;
    r.object_ = object;
    return r;
  }
  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T** Out() { // for creation calls: drops the held object first
    Reset();
    return &object_;
  }

private:
  T* object_ = nullptr;
};

class Device;
class Context;

// Raw bytes of one subresource.
struct Storage {
  explicit Storage(size_t n) : bytes(new uint8_t[n]), size(n) {}
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

struct SubresourceLayout {
  uint32_t width = 1, height = 1, depth = 1; // in texels at this mip
  uint32_t rowPitch = 0;                     // bytes per row of texels or blocks
  uint32_t rowCount = 0;                     // rows of texels or blocks
  uint32_t depthPitch = 0;
  uint32_t size = 0;
};

class Resource : public Object {
public:
  ResourceDimension GetDimension() const { return dimension_; }
  Usage GetUsage() const { return usage_; }
  uint32_t GetBindFlags() const { return bindFlags_; }
  uint32_t GetCpuAccessFlags() const { return cpuAccessFlags_; }
  uint32_t GetMiscFlags() const { return miscFlags_; }
  Format GetFormat() const { return format_; } // Unknown for buffers
  uint32_t GetMipLevels() const { return mipLevels_; }
  uint32_t GetArraySize() const { return arraySize_; }
  uint32_t GetSubresourceCount() const { return static_cast<uint32_t>(subresources_.size()); }
  const SubresourceLayout& GetLayout(uint32_t subresource) const;
  // The current bytes; views into storage that a later discard replaces.
  const uint8_t* GetBytes(uint32_t subresource) const;
  // Storage a program routine may write; made private to this resource first
  // when a command list still shares it.
  uint8_t* GetWritableBytes(uint32_t subresource);

protected:
  Resource(ObjectKind kind, ResourceDimension dimension);
  // Level sizes first, so initial data can be checked against them; then the
  // storage, zeroed where no initial data is given.
  void InitLayout(uint32_t width, uint32_t height, uint32_t depth);
  void FillStorage(const SubresourceData* initial);

  ResourceDimension dimension_;
  Usage usage_ = Usage::Default;
  uint32_t bindFlags_ = 0, cpuAccessFlags_ = 0, miscFlags_ = 0;
  Format format_ = Format::Unknown;
  uint32_t mipLevels_ = 1, arraySize_ = 1;

private:
  friend class Context;
  struct Subresource {
    SubresourceLayout layout;
    std::shared_ptr<Storage> storage;
    bool mapped = false;
  };
  // Bounds-checked: an index past the resource's subresources stops.
  Subresource& At(uint32_t subresource) {
    if (subresource >= subresources_.size()) [[unlikely]]
      NoSubresource(subresource);
    return subresources_[subresource];
  }
  [[noreturn]] void NoSubresource(uint32_t subresource) const;
  std::vector<Subresource> subresources_;
};

class Buffer final : public Resource {
public:
  BufferDesc GetDesc() const { return desc_; }

private:
  friend class Device;
  explicit Buffer(const BufferDesc& desc);
  BufferDesc desc_;
};

class Texture1D final : public Resource {
public:
  Texture1DDesc GetDesc() const { return desc_; }

private:
  friend class Device;
  explicit Texture1D(const Texture1DDesc& desc);
  Texture1DDesc desc_;
};

class Texture2D final : public Resource {
public:
  Texture2DDesc GetDesc() const { return desc_; }

private:
  friend class Device;
  friend class SwapChain;
  explicit Texture2D(const Texture2DDesc& desc);
  Texture2DDesc desc_;
};

class Texture3D final : public Resource {
public:
  Texture3DDesc GetDesc() const { return desc_; }

private:
  friend class Device;
  explicit Texture3D(const Texture3DDesc& desc);
  Texture3DDesc desc_;
};

// Every view kind: the resource (one reference) and the completed descriptor.
class View : public Object {
public:
  Resource* GetResource() const { return resource_.Get(); }
  const ViewDesc& GetDesc() const { return desc_; }

protected:
  View(ObjectKind kind, Resource* resource, const ViewDesc& desc);

private:
  Ref<Resource> resource_;
  ViewDesc desc_;
};

class ShaderResourceView final : public View {
  friend class Device;
  using View::View;
};
class RenderTargetView final : public View {
  friend class Device;
  using View::View;
};
class DepthStencilView final : public View {
  friend class Device;
  using View::View;
};
class UnorderedAccessView final : public View {
  friend class Device;
  using View::View;
};

template <ObjectKind K, class Desc> class State final : public Object {
public:
  const Desc& GetDesc() const { return desc_; }

private:
  friend class Device;
  explicit State(const Desc& desc) : Object(K), desc_(desc) {}
  Desc desc_;
};
using SamplerState = State<ObjectKind::SamplerState, SamplerDesc>;
using BlendState = State<ObjectKind::BlendState, BlendDesc>;
using DepthStencilState = State<ObjectKind::DepthStencilState, DepthStencilDesc>;
using RasterizerState = State<ObjectKind::RasterizerState, RasterizerDesc>;

// One input the vertex program declares.
struct SignatureElement {
  std::string semanticName;
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
};

// A program and the bytes it was made from. Programs from the platform's
// compiled-container form have no name and never run.
class Program : public Object {
public:
  ShaderStage GetStage() const { return stage_; }
  const std::string& GetName() const { return name_; }
  bool HasSignature() const { return hasSignature_; }
  const std::vector<SignatureElement>& GetSignature() const { return signature_; }

protected:
  Program(ObjectKind kind, ShaderStage stage) : Object(kind), stage_(stage) {}

private:
  friend class Device;
  ShaderStage stage_;
  std::string name_;
  bool hasSignature_ = false;
  std::vector<SignatureElement> signature_;
};

class VertexShader final : public Program {
  friend class Device;
  VertexShader() : Program(ObjectKind::VertexShader, ShaderStage::Vertex) {}
};
class PixelShader final : public Program {
  friend class Device;
  PixelShader() : Program(ObjectKind::PixelShader, ShaderStage::Pixel) {}
};
class ComputeShader final : public Program {
  friend class Device;
  ComputeShader() : Program(ObjectKind::ComputeShader, ShaderStage::Compute) {}
};

struct InputElement {
  std::string semanticName;
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = 0;
  InputClass inputClass = InputClass::PerVertex;
  uint32_t instanceStepRate = 0;
};

class InputLayout final : public Object {
public:
  const std::vector<InputElement>& GetElements() const { return elements_; }

private:
  friend class Device;
  InputLayout() : Object(ObjectKind::InputLayout) {}
  std::vector<InputElement> elements_;
};

class Query final : public Object {
public:
  QueryKind GetQueryKind() const { return queryKind_; }

private:
  friend class Device;
  friend class Context;
  explicit Query(QueryKind kind) : Object(ObjectKind::Query), queryKind_(kind) {}
  QueryKind queryKind_;
  bool begun_ = false;
  bool ended_ = false;
  uint64_t value_ = 0;
};

// The stand-in's own program container: magic, stage, in-house name and an
// optional input signature. Later issues build their programs with it.
std::vector<uint8_t> BuildProgramBlob(ShaderStage stage, const std::string& name,
                                      const std::vector<SignatureElement>* signature);

// What a program routine sees of the draw or dispatch it runs for.
enum class DrawKind : uint8_t { Draw, DrawIndexed, Dispatch };

struct DrawCall {
  DrawKind kind = DrawKind::Draw;
  uint32_t count = 0; // vertices or indices
  uint32_t start = 0; // first vertex or index
  int32_t baseVertex = 0;
  uint32_t groups[3] = {};
};

// A CPU routine that stands in for a program: it reads what the context has
// bound and writes the bound outputs' storage.
using ProgramRoutine = std::function<void(Context& context, const DrawCall& call)>;
// Registers (or with an empty routine removes) the routine of a program name.
void RegisterProgramRoutine(const std::string& name, ProgramRoutine routine);

// One draw or dispatch as the context executed it. Objects are named by their
// serials (0 = none); byte hashes cover what the call could read.
struct DrawRecord {
  DrawCall call;
  Topology topology = Topology::Undefined;
  std::string programs[static_cast<size_t>(ShaderStage::Count)];
  uint64_t inputLayout = 0;
  std::array<uint64_t, 8> renderTargets = {};
  uint64_t depthStencil = 0;
  std::vector<uint64_t> shaderResources[static_cast<size_t>(ShaderStage::Count)]; // up to the last bound slot
  std::vector<uint64_t> samplers;                                                 // pixel stage
  std::vector<uint64_t> unorderedAccess;
  uint64_t blendState = 0, depthStencilState = 0, rasterizerState = 0;
  uint32_t stencilRef = 0;
  Viewport viewport;
  Rect scissor;
  std::vector<uint64_t> constantHashes[static_cast<size_t>(ShaderStage::Count)]; // per slot, 0 when empty
  uint64_t vertexHash = 0; // vertex bytes the call can reach, all bound streams
  uint64_t indexHash = 0;  // index bytes the call reads
};

// One call a deferred context recorded. The callable is kept inline when it
// fits, as every call the stand-in records does but binds of many slots, so
// that recording a call and dropping a list allocate nothing per call.
class RecordedCall {
public:
  template <class F> explicit RecordedCall(F&& call) {
    using Call = std::decay_t<F>;
    if constexpr (sizeof(Call) <= kInlineBytes && alignof(Call) <= kInlineAlign &&
                  std::is_nothrow_move_constructible_v<Call>) {
      ::new (storage_) Call(std::forward<F>(call));
      ops_ = &kOps<Call>;
    } else {
      ::new (storage_) Boxed<Call>{std::make_unique<Call>(std::forward<F>(call))};
      ops_ = &kOps<Boxed<Call>>;
    }
  }
  RecordedCall(RecordedCall&& other) noexcept : ops_(other.ops_) { ops_->move(other.storage_, storage_); }
  RecordedCall(const RecordedCall&) = delete;
  RecordedCall& operator=(const RecordedCall&) = delete;
  RecordedCall& operator=(RecordedCall&&) = delete;
  ~RecordedCall() { ops_->destroy(storage_); }
  void operator()(Context& context) const { ops_->call(storage_, context); }

private:
  static constexpr size_t kInlineBytes = 56;
  static constexpr size_t kInlineAlign = 8;
  template <class Call> struct Boxed {
    std::unique_ptr<Call> call;
    void operator()(Context& context) const { (*call)(context); }
  };
  struct Ops {
    void (*call)(const void* callable, Context& context);
    void (*move)(void* from, void* to); // constructs at to; from is left moved-from
    void (*destroy)(void* callable);
  };
  template <class Call>
  static constexpr Ops kOps = {
      [](const void* callable, Context& context) { (*static_cast<const Call*>(callable))(context); },
      [](void* from, void* to) { ::new (to) Call(std::move(*static_cast<Call*>(from))); },
      [](void* callable) { static_cast<Call*>(callable)->~Call(); }};

  alignas(kInlineAlign) unsigned char storage_[kInlineBytes];
  const Ops* ops_;
};

class CommandList final : public Object {
private:
  friend class Context;
  CommandList() : Object(ObjectKind::CommandList) {}
  std::vector<RecordedCall> commands_;
};

enum class ContextKind : uint8_t { Immediate, Deferred };

class Context final : public Object {
public:
  ContextKind GetContextKind() const { return kind_; }
  Device* GetDevice() const { return device_; }

  // The calls a draw loop makes for every draw have an inline path for the
  // immediate context (after Context's definition, below).
  void SetInputLayout(InputLayout* layout);
  void SetPrimitiveTopology(Topology topology);
  void SetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                        const uint32_t* offsets);
  void SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);
  void SetVertexProgram(VertexShader* program);
  void SetPixelProgram(PixelShader* program);
  void SetComputeProgram(ComputeShader* program);
  void SetConstantBuffers(ShaderStage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers);
  void SetShaderResources(ShaderStage stage, uint32_t startSlot, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(ShaderStage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers);
  void SetUnorderedAccessViews(uint32_t startSlot, uint32_t count, UnorderedAccessView* const* views);
  void SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
  void SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask);
  void SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
  void SetRasterizerState(RasterizerState* state);
  void SetViewports(uint32_t count, const Viewport* viewports);
  void SetScissorRects(uint32_t count, const Rect* rects);
  // Unbinds everything (the state a deferred context starts from).
  void ClearState();

  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void Dispatch(uint32_t x, uint32_t y, uint32_t z);

  Result Map(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped);
  void Unmap(Resource* resource, uint32_t subresource);
  // Copies rows into a default-usage resource; box null = the whole subresource.
  void UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data, uint32_t rowPitch,
                         uint32_t depthPitch);
  void CopyResource(Resource* destination, Resource* source);
  void CopySubresourceRegion(Resource* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y, uint32_t z,
                             Resource* source, uint32_t sourceSubresource, const Box* box);
  // The colour converted to the view's format, written into every texel the view covers.
  void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);

  void Begin(Query* query);
  void End(Query* query);
  // Immediate context only. data may be null to ask for readiness.
  Result GetData(Query* query, void* data, uint32_t size);

  // Deferred context only: moves what was recorded into a new list.
  Result FinishCommandList(bool restoreDeferredState, CommandList** list);
  // Immediate context only: replays the list's work into the resources and
  // this context's log, in recording order. Afterwards the bindings are those
  // before the call (restore) or cleared.
  void ExecuteCommandList(CommandList* list, bool restoreState);

  // Bound objects, for program routines and tests.
  RenderTargetView* GetRenderTarget(uint32_t slot) const;
  DepthStencilView* GetDepthStencil() const;
  ShaderResourceView* GetShaderResource(ShaderStage stage, uint32_t slot) const;
  Buffer* GetConstantBuffer(ShaderStage stage, uint32_t slot) const;
  UnorderedAccessView* GetUnorderedAccessView(uint32_t slot) const;
  Buffer* GetVertexBuffer(uint32_t slot, uint32_t* stride, uint32_t* offset) const;
  SamplerState* GetSampler(ShaderStage stage, uint32_t slot) const;
  Topology GetTopology() const { return bound_.topology; }
  InputLayout* GetInputLayout() const { return bound_.layout; }
  // The first viewport; all zero when none is set.
  const Viewport& GetViewport() const { return bound_.viewport; }

  const std::vector<DrawRecord>& GetDrawLog() const { return log_; }
  uint64_t GetDrawCount() const { return drawCount_; } // draws and dispatches, in either log mode
  // Render-target and depth-stencil clears that wrote texels here; a clear a
  // deferred context records counts on the context that executes its list.
  uint64_t GetClearCount() const { return clearCount_; }
  void ClearDrawLog();

  static constexpr uint32_t kVertexSlots = 16;
  static constexpr uint32_t kConstantSlots = 14;
  static constexpr uint32_t kResourceSlots = 32;
  static constexpr uint32_t kSamplerSlots = 16;
  static constexpr uint32_t kUavSlots = 8;
  static constexpr uint32_t kTargetSlots = 8;
  // Input layouts a context keeps a reference to while they are bound or
  // were bound since the layout slot was last emptied (see Bindings).
  static constexpr uint32_t kRetainedLayouts = 8;

private:
  friend class Device;
  Context(Device* device, ContextKind kind);
  ~Context() override;

  struct Bindings {
    // The bound layout is one of the retained ones: the context keeps a
    // reference to the layouts bound since the slot was last emptied (one
    // per place, the place chosen by serial), so a scene switching among a
    // handful of layouts binds them with no reference-count traffic while
    // every bound layout stays alive.
    InputLayout* layout = nullptr;
    Ref<InputLayout> retainedLayouts[kRetainedLayouts];
    Topology topology = Topology::Undefined;
    Ref<Buffer> vertexBuffers[kVertexSlots];
    uint32_t strides[kVertexSlots] = {}, offsets[kVertexSlots] = {};
    Ref<Buffer> indexBuffer;
    Format indexFormat = Format::Unknown;
    uint32_t indexOffset = 0;
    Ref<Program> programs[3];
    Ref<Buffer> constants[3][kConstantSlots];
    Ref<ShaderResourceView> resources[3][kResourceSlots];
    Ref<SamplerState> samplers[3][kSamplerSlots];
    Ref<UnorderedAccessView> uavs[kUavSlots];
    Ref<RenderTargetView> targets[kTargetSlots];
    Ref<DepthStencilView> depth;
    Ref<BlendState> blend;
    float blendFactor[4] = {};
    uint32_t sampleMask = 0xFFFFFFFF;
    Ref<DepthStencilState> depthState;
    uint32_t stencilRef = 0;
    Ref<RasterizerState> rasterizer;
    uint32_t viewportCount = 0, scissorCount = 0;
    Viewport viewport;
    Rect scissor;
  };

  // What a deferred context remembers of one resource it mapped with discard
  // in the list being recorded.
  struct Mirror {
    Ref<Resource> resource;
    uint32_t subresource = 0;
    std::shared_ptr<Storage> current;  // what the application writes into (after a
                                       // discarding unmap, the recorded bytes themselves
                                       // until the next map copies them)
    std::shared_ptr<Storage> recorded; // what the list holds so far
    MapKind mappedAs = MapKind::WriteDiscard;
    bool mapped = false;
  };

  // The slot tables of Bindings whose slots were set since the last reset.
  enum Table : uint8_t {
    kVertexBufferTable,
    kConstantTables,                       // one per stage
    kResourceTables = kConstantTables + 3, // one per stage
    kSamplerTables = kResourceTables + 3,  // one per stage
    kUavTable = kSamplerTables + 3,
    kTargetTable,
    kTableCount,
  };
  // Widens a table's extent to cover slots below end.
  void Touch(uint32_t table, uint32_t end) {
    if (extents_[table] < end) extents_[table] = static_cast<uint8_t>(end);
  }
  // Every slot of every table may hold an object.
  void TouchAll();

  class Entry;
  // Back to the cleared state: every bound object released in place, the
  // slot tables only as far as slots were set since the last reset (a frame
  // binds a handful of the hundreds of slots).
  void ResetBindings();
  // True when no other thread is inside the context. The inline paths check
  // the guard this way without taking it: each is a store or two, and any
  // thread that is inside a guarded call is still found.
  bool GuardLetsIn() const {
    const uint64_t owner = owner_.load(std::memory_order_acquire);
    return owner == 0 || owner == ThreadToken();
  }
  void SetInputLayoutGuarded(InputLayout* layout);
  void SetVertexBuffersGuarded(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                               const uint32_t* offsets);
  Result MapGuarded(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped);
  void UnmapGuarded(Resource* resource, uint32_t subresource);
  void BindLayout(InputLayout* layout);
  [[gnu::noinline]] void RecordVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers,
                                             const uint32_t* strides, const uint32_t* offsets);
  [[gnu::noinline]] void RecordDraw(const DrawCall& call);
  template <class F> void Record(F&& call) { recorded_.emplace_back(std::forward<F>(call)); }
  bool Recording() const { return kind_ == ContextKind::Deferred; }
  void Execute(const DrawCall& call);
  void FillRecord(DrawRecord& record, const DrawCall& call) const;
  void RunRoutines(const DrawCall& call);
  Result MapDeferred(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped);
  void UnmapDeferred(Resource* resource, uint32_t subresource);
  Mirror* FindMirror(const Resource* resource, uint32_t subresource);
  static void WriteRecorded(Resource* resource, uint32_t subresource, std::shared_ptr<Storage> bytes, size_t offset,
                            bool discard);

  Device* device_; // the device holds its contexts' owner; no reference kept
  ContextKind kind_;
  Bindings bound_;
  // Per table, one past the highest slot set since the last reset.
  uint8_t extents_[kTableCount] = {};
  std::vector<RecordedCall> recorded_;
  std::vector<Mirror> mirrors_;
  std::vector<DrawRecord> log_;
  uint64_t drawCount_ = 0;
  uint64_t clearCount_ = 0;
  std::atomic<uint64_t> owner_{0};
  uint32_t ownerDepth_ = 0;
};

// Re-binding a layout the context already holds: one store.
inline void Context::SetInputLayout(InputLayout* layout) {
  if (layout && kind_ == ContextKind::Immediate && GuardLetsIn() &&
      bound_.retainedLayouts[layout->GetSerial() % kRetainedLayouts].Get() == layout) {
    bound_.layout = layout;
    return;
  }
  SetInputLayoutGuarded(layout);
}

// Moving the one stream of a buffer already bound in that slot (a ring
// advancing): no reference changes hands.
inline void Context::SetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers,
                                      const uint32_t* strides, const uint32_t* offsets) {
  if (count == 1 && startSlot < kVertexSlots && buffers && strides && offsets && kind_ == ContextKind::Immediate &&
      bound_.vertexBuffers[startSlot].Get() == buffers[0] && GuardLetsIn()) {
    Touch(kVertexBufferTable, startSlot + 1);
    bound_.strides[startSlot] = strides[0];
    bound_.offsets[startSlot] = offsets[0];
    return;
  }
  SetVertexBuffersGuarded(startSlot, count, buffers, strides, offsets);
}

// A draw that only counts: no log record, no program routine to run.
inline void Context::Draw(uint32_t vertexCount, uint32_t startVertex) {
  if (kind_ == ContextKind::Immediate && gHotSwitches.countOnly.load(std::memory_order_relaxed) &&
      gHotSwitches.routineCount.load(std::memory_order_acquire) == 0 && GuardLetsIn()) {
    ++drawCount_;
    return;
  }
  DrawCall call;
  call.kind = DrawKind::Draw;
  call.count = vertexCount;
  call.start = startVertex;
  Execute(call);
}

// A no-overwrite map of a dynamic buffer whose bytes nobody else shares (a
// ring being appended to), and the unmap of a mapped subresource.
inline Result Context::Map(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped) {
  if (kind == MapKind::WriteNoOverwrite && resource && mapped && kind_ == ContextKind::Immediate &&
      resource->GetDimension() == ResourceDimension::Buffer && resource->GetUsage() == Usage::Dynamic &&
      subresource < resource->subresources_.size() && !gHotSwitches.anyFailurePlanned.load(std::memory_order_relaxed) &&
      GuardLetsIn()) {
    Resource::Subresource& sub = resource->subresources_[subresource];
    if (!sub.mapped && sub.storage.use_count() == 1) {
      sub.mapped = true;
      *mapped = MappedSubresource{sub.storage->bytes.get(), sub.layout.rowPitch, sub.layout.depthPitch};
      return Result::Ok;
    }
  }
  return MapGuarded(resource, subresource, kind, mapped);
}

inline void Context::Unmap(Resource* resource, uint32_t subresource) {
  if (resource && kind_ == ContextKind::Immediate && subresource < resource->subresources_.size() &&
      resource->subresources_[subresource].mapped && GuardLetsIn()) {
    resource->subresources_[subresource].mapped = false;
    return;
  }
  UnmapGuarded(resource, subresource);
}

class Adapter;

// The free-threaded device: every creation call. Outputs are references the
// caller owns; on failure the output is left null.
class Device final : public Object {
public:
  FeatureLevel GetFeatureLevel() const { return FeatureLevel::Level11_0; }
  // The immediate context, with a new reference.
  void GetImmediateContext(Context** context);
  Result GetAdapter(Adapter** adapter);

  Result CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** buffer);
  Result CreateTexture1D(const Texture1DDesc& desc, const SubresourceData* initial, Texture1D** texture);
  Result CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** texture);
  Result CreateTexture3D(const Texture3DDesc& desc, const SubresourceData* initial, Texture3D** texture);
  // desc null = a view of the whole resource in its own format.
  Result CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** view);
  Result CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** view);
  Result CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** view);
  Result CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** view);
  Result CreateSamplerState(const SamplerDesc& desc, SamplerState** state);
  Result CreateBlendState(const BlendDesc& desc, BlendState** state);
  Result CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** state);
  Result CreateRasterizerState(const RasterizerDesc& desc, RasterizerState** state);
  Result CreateVertexShader(const void* bytecode, size_t length, VertexShader** program);
  Result CreatePixelShader(const void* bytecode, size_t length, PixelShader** program);
  Result CreateComputeShader(const void* bytecode, size_t length, ComputeShader** program);
  // Checked against the vertex program's declared signature: every declared
  // input needs an element of that semantic.
  Result CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* bytecode, size_t length,
                           InputLayout** layout);
  Result CreateQuery(QueryKind kind, Query** query);
  Result CreateDeferredContext(Context** context);

private:
  friend Result CreateDevice(Adapter*, DriverType, uint32_t, const FeatureLevel*, uint32_t, Device**, FeatureLevel*,
                             Context**);
  Device();
  ~Device() override;
  template <class P> Result CreateProgram(ShaderStage stage, const void* bytecode, size_t length, P** program);
  template <class S, class D> static Result MakeState(const D& desc, S** state);
  template <class T, class D>
  static Result MakeTexture(const D& desc, uint32_t height, uint32_t depth, const SubresourceData* initial, T** out);
  Result FinishView(Resource* resource, const ViewDesc* desc, ObjectKind kind, ViewDesc* completed);

  Context* immediate_;
};

// Creates a device at feature level 11_0 on the hardware driver. With every
// output null it is a probe: it answers whether a device could be made and
// keeps nothing.
Result CreateDevice(Adapter* adapter, DriverType driver, uint32_t flags, const FeatureLevel* levels,
                    uint32_t levelCount, Device** device, FeatureLevel* obtained, Context** immediate);

class Output;
class SwapChain;

class Factory final : public Object {
public:
  Result EnumAdapters(uint32_t index, Adapter** adapter);
  Result CreateSwapChain(Device* device, const SwapChainDesc& desc, SwapChain** swapChain);
  Result MakeWindowAssociation(WindowHandle window, uint32_t flags);
  WindowHandle GetAssociatedWindow() const { return window_; }
  uint32_t GetAssociationFlags() const { return associationFlags_; }

private:
  friend Result CreateFactory(Factory**);
  Factory() : Object(ObjectKind::Factory) {}
  WindowHandle window_ = nullptr;
  uint32_t associationFlags_ = 0;
};

Result CreateFactory(Factory** factory);

class Adapter final : public Object {
public:
  Result GetParent(Factory** factory); // the factory the adapter belongs to
  Result EnumOutputs(uint32_t index, Output** output);

private:
  friend class Device;
  friend class Factory;
  Adapter() : Object(ObjectKind::Adapter) {}
};

class Output final : public Object {
public:
  // modes null: the count of modes of the format. Otherwise fills up to
  // *count modes and answers MoreData when the list is longer.
  Result GetDisplayModeList(Format format, uint32_t flags, uint32_t* count, DisplayModeDesc* modes);

private:
  friend class Adapter;
  Output() : Object(ObjectKind::Output) {}
};

class SwapChain final : public Object {
public:
  Result GetBuffer(uint32_t index, Texture2D** buffer);
  // Counts the present; with vsync emulation on and a sync interval above 0
  // it waits on the clock for that many vertical blanks of the refresh rate.
  Result Present(uint32_t syncInterval, uint32_t flags);
  // Refused while the application still holds a reference to a back buffer.
  Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags);
  Result SetFullscreenState(bool fullscreen, Output* target);
  Result GetFullscreenState(bool* fullscreen, Output** target);
  Result ResizeTarget(const DisplayModeDesc& mode);
  SwapChainDesc GetDesc() const { return desc_; }
  uint64_t GetPresentCount() const { return presents_; }
  const DisplayModeDesc& GetLastTarget() const { return target_; }

private:
  friend class Factory;
  SwapChain(Device* device, const SwapChainDesc& desc);
  ~SwapChain() override;
  Ref<Device> device_;
  SwapChainDesc desc_;
  Texture2D* backBuffer_ = nullptr; // the swap chain's own reference
  bool fullscreen_ = false;
  DisplayModeDesc target_;
  uint64_t presents_ = 0;
};

} // namespace platform::gpu
