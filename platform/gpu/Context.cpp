// This file implements the device contexts: bindings, draws and their log,
// maps, updates, copies, clears and queries, and the one-thread-at-a-time
// check. Recording into command lists is in CommandList.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/gpu/ContextEntry.h"
#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/ProgramBlob.h"
#include "platform/os/time/Clock.h"

namespace platform::gpu {

namespace {

constexpr uint64_t kHashSeed = 0xcbf29ce484222325ull;

uint64_t Hash(const uint8_t* p, size_t n, uint64_t h = kHashSeed) {
  for (size_t i = 0; i < n; ++i)
    h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

uint64_t Serial(const Object* o) { return o ? o->GetSerial() : 0; }

template <class T, size_t N> std::vector<uint64_t> Serials(const Ref<T> (&slots)[N]) {
  size_t last = N;
  while (last > 0 && !slots[last - 1])
    --last;
  std::vector<uint64_t> out(last);
  for (size_t i = 0; i < last; ++i)
    out[i] = Serial(slots[i].Get());
  return out;
}

} // namespace

Context::Context(Device* device, ContextKind kind) : Object(ObjectKind::Context), device_(device), kind_(kind) {
  if (kind_ == ContextKind::Deferred) device_->AddRef(); // the device owns the immediate context instead
}

Context::~Context() {
  ResetBindings();
  recorded_.clear();
  mirrors_.clear();
  if (kind_ == ContextKind::Deferred) device_->Release();
}

void Context::SetInputLayoutGuarded(InputLayout* layout) {
  Entry e(this);
  if (Recording()) Record([l = Ref<InputLayout>(layout)](Context& c) { c.SetInputLayout(l.Get()); });
  BindLayout(layout);
}

void Context::BindLayout(InputLayout* layout) {
  Bindings& b = bound_;
  if (!layout) {
    // Emptying the slot lets go of every layout held for it.
    b.layout = nullptr;
    for (Ref<InputLayout>& held : b.retainedLayouts)
      held.Reset();
    return;
  }
  // Each layout has one place among the held ones, by its serial; a layout
  // found there is held already, otherwise it takes the place over (the
  // one it replaces may be the layout bound until now, which this
  // unbinds anyway).
  Ref<InputLayout>& held = b.retainedLayouts[layout->GetSerial() % kRetainedLayouts];
  if (held.Get() != layout) held = layout;
  b.layout = layout;
}

void Context::SetPrimitiveTopology(Topology topology) {
  Entry e(this);
  if (Recording()) Record([topology](Context& c) { c.SetPrimitiveTopology(topology); });
  bound_.topology = topology;
}

void Context::SetVertexBuffersGuarded(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                      const uint32_t* offsets) {
  Entry e(this);
  if (start + count > kVertexSlots) ContractStop("vertex buffer slot %u beyond %u", start + count, kVertexSlots);
  if (count && (!buffers || !strides || !offsets))
    ContractStop("SetVertexBuffers without buffer, stride or offset arrays");
  if (Recording()) RecordVertexBuffers(start, count, buffers, strides, offsets);
  Touch(kVertexBufferTable, start + count);
  for (uint32_t i = 0; i < count; ++i) {
    bound_.vertexBuffers[start + i] = buffers[i];
    bound_.strides[start + i] = strides[i];
    bound_.offsets[start + i] = offsets[i];
  }
}

// Apart from the binding itself: the copies it makes would otherwise cost
// every immediate bind a large frame.
void Context::RecordVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                  const uint32_t* offsets) {
  std::vector<Ref<Buffer>> b(buffers, buffers + count);
  std::vector<uint32_t> s(strides, strides + count), o(offsets, offsets + count);
  Record([start, count, b = std::move(b), s = std::move(s), o = std::move(o)](Context& c) {
    Buffer* raw[kVertexSlots] = {};
    for (uint32_t i = 0; i < count; ++i)
      raw[i] = b[i].Get();
    c.SetVertexBuffers(start, count, raw, s.data(), o.data());
  });
}

void Context::SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  Entry e(this);
  if (buffer && format != Format::R16Uint && format != Format::R32Uint)
    ContractStop("index format neither 16- nor 32-bit unsigned");
  if (Recording())
    Record([b = Ref<Buffer>(buffer), format, offset](Context& c) { c.SetIndexBuffer(b.Get(), format, offset); });
  bound_.indexBuffer = buffer;
  bound_.indexFormat = format;
  bound_.indexOffset = offset;
}

void Context::SetVertexProgram(VertexShader* program) {
  Entry e(this);
  if (Recording()) Record([p = Ref<VertexShader>(program)](Context& c) { c.SetVertexProgram(p.Get()); });
  bound_.programs[0] = program;
}

void Context::SetPixelProgram(PixelShader* program) {
  Entry e(this);
  if (Recording()) Record([p = Ref<PixelShader>(program)](Context& c) { c.SetPixelProgram(p.Get()); });
  bound_.programs[1] = program;
}

void Context::SetComputeProgram(ComputeShader* program) {
  Entry e(this);
  if (Recording()) Record([p = Ref<ComputeShader>(program)](Context& c) { c.SetComputeProgram(p.Get()); });
  bound_.programs[2] = program;
}

// Objects a recorded bind carries in the call itself.
constexpr uint32_t kInlineSlots = 4;

// Shared by the per-stage slot setters: binds in this context and records the
// same call for a deferred one.
template <class T, size_t N, class Setter, class Recorder>
void BindSlots(bool recording, Ref<T> (&slots)[N], uint32_t start, uint32_t count, T* const* objects, Setter setter,
               Recorder record) {
  if (start + count > N) ContractStop("binding slot %u beyond %zu", start + count, N);
  static_assert(N <= UINT8_MAX, "table extents are bytes");
  if (recording) {
    // Unpacked on the stack at replay. A few slots travel in the call
    // itself, so the usual bind allocates nothing; more go in a vector.
    auto replay = [start, count, setter](Context& c, const Ref<T>* held) {
      T* raw[N] = {};
      for (uint32_t i = 0; i < count; ++i)
        raw[i] = held[i].Get();
      setter(c, start, count, raw);
    };
    if (count <= kInlineSlots) {
      std::array<Ref<T>, kInlineSlots> held;
      for (uint32_t i = 0; objects && i < count; ++i)
        held[i] = objects[i];
      record([held = std::move(held), replay](Context& c) { replay(c, held.data()); });
    } else {
      std::vector<Ref<T>> held(count);
      for (uint32_t i = 0; objects && i < count; ++i)
        held[i] = objects[i];
      record([held = std::move(held), replay](Context& c) { replay(c, held.data()); });
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    slots[start + i] = objects ? objects[i] : nullptr;
}

void Context::SetConstantBuffers(ShaderStage stage, uint32_t start, uint32_t count, Buffer* const* buffers) {
  Entry e(this);
  for (uint32_t i = 0; buffers && i < count; ++i)
    if (buffers[i] && !(buffers[i]->GetBindFlags() & kBindConstantBuffer))
      ContractStop("buffer #%llu bound as constants without the constant-buffer bind flag",
                   static_cast<unsigned long long>(buffers[i]->GetSerial()));
  BindSlots(
      Recording(), bound_.constants[static_cast<size_t>(stage)], start, count, buffers,
      [stage](Context& c, uint32_t s, uint32_t n, Buffer* const* b) { c.SetConstantBuffers(stage, s, n, b); },
      [this](auto&& call) { Record(std::forward<decltype(call)>(call)); });
  Touch(kConstantTables + static_cast<uint32_t>(stage), start + count);
}

void Context::SetShaderResources(ShaderStage stage, uint32_t start, uint32_t count, ShaderResourceView* const* views) {
  Entry e(this);
  BindSlots(
      Recording(), bound_.resources[static_cast<size_t>(stage)], start, count, views,
      [stage](Context& c, uint32_t s, uint32_t n, ShaderResourceView* const* v) {
        c.SetShaderResources(stage, s, n, v);
      },
      [this](auto&& call) { Record(std::forward<decltype(call)>(call)); });
  Touch(kResourceTables + static_cast<uint32_t>(stage), start + count);
}

void Context::SetSamplers(ShaderStage stage, uint32_t start, uint32_t count, SamplerState* const* samplers) {
  Entry e(this);
  BindSlots(
      Recording(), bound_.samplers[static_cast<size_t>(stage)], start, count, samplers,
      [stage](Context& c, uint32_t s, uint32_t n, SamplerState* const* v) { c.SetSamplers(stage, s, n, v); },
      [this](auto&& call) { Record(std::forward<decltype(call)>(call)); });
  Touch(kSamplerTables + static_cast<uint32_t>(stage), start + count);
}

void Context::SetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views) {
  Entry e(this);
  BindSlots(
      Recording(), bound_.uavs, start, count, views,
      [](Context& c, uint32_t s, uint32_t n, UnorderedAccessView* const* v) { c.SetUnorderedAccessViews(s, n, v); },
      [this](auto&& call) { Record(std::forward<decltype(call)>(call)); });
  Touch(kUavTable, start + count);
}

void Context::SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  Entry e(this);
  if (count > kTargetSlots) ContractStop("%u render targets, at most %u", count, kTargetSlots);
  if (Recording()) {
    auto replay = [count, d = Ref<DepthStencilView>(depth)](Context& c, const Ref<RenderTargetView>* held) {
      RenderTargetView* raw[kTargetSlots] = {};
      for (uint32_t i = 0; i < count; ++i)
        raw[i] = held[i].Get();
      c.SetRenderTargets(count, raw, d.Get());
    };
    // As a slot bind: a few targets in the call itself, more in a vector.
    if (count <= kInlineSlots) {
      std::array<Ref<RenderTargetView>, kInlineSlots> held;
      for (uint32_t i = 0; views && i < count; ++i)
        held[i] = views[i];
      Record([held = std::move(held), replay = std::move(replay)](Context& c) { replay(c, held.data()); });
    } else {
      std::vector<Ref<RenderTargetView>> held(count);
      for (uint32_t i = 0; views && i < count; ++i)
        held[i] = views[i];
      Record([held = std::move(held), replay = std::move(replay)](Context& c) { replay(c, held.data()); });
    }
  }
  // Every target slot is set: those past the count are emptied.
  const uint32_t extent = std::max<uint32_t>(count, extents_[kTargetTable]);
  for (uint32_t i = 0; i < extent; ++i)
    bound_.targets[i] = i < count && views ? views[i] : nullptr;
  Touch(kTargetTable, count);
  bound_.depth = depth;
}

void Context::SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
  Entry e(this);
  float f[4] = {1, 1, 1, 1};
  if (factor) std::copy(factor, factor + 4, f);
  if (Recording())
    Record([s = Ref<BlendState>(state), f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], sampleMask](Context& c) {
      const float again[4] = {f0, f1, f2, f3};
      c.SetBlendState(s.Get(), again, sampleMask);
    });
  bound_.blend = state;
  std::copy(f, f + 4, bound_.blendFactor);
  bound_.sampleMask = sampleMask;
}

void Context::SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  Entry e(this);
  if (Recording())
    Record(
        [s = Ref<DepthStencilState>(state), stencilRef](Context& c) { c.SetDepthStencilState(s.Get(), stencilRef); });
  bound_.depthState = state;
  bound_.stencilRef = stencilRef;
}

void Context::SetRasterizerState(RasterizerState* state) {
  Entry e(this);
  if (Recording()) Record([s = Ref<RasterizerState>(state)](Context& c) { c.SetRasterizerState(s.Get()); });
  bound_.rasterizer = state;
}

void Context::SetViewports(uint32_t count, const Viewport* viewports) {
  Entry e(this);
  if (count > 16) ContractStop("%u viewports, at most 16", count);
  if (Recording()) {
    if (count == 1) {
      Record([v = viewports[0]](Context& c) { c.SetViewports(1, &v); });
    } else {
      std::vector<Viewport> v(viewports, viewports + count);
      Record([v = std::move(v)](Context& c) { c.SetViewports(static_cast<uint32_t>(v.size()), v.data()); });
    }
  }
  bound_.viewportCount = count;
  bound_.viewport = count ? viewports[0] : Viewport();
}

void Context::SetScissorRects(uint32_t count, const Rect* rects) {
  Entry e(this);
  if (count > 16) ContractStop("%u scissor rectangles, at most 16", count);
  if (Recording()) {
    if (count == 1) {
      Record([r = rects[0]](Context& c) { c.SetScissorRects(1, &r); });
    } else {
      std::vector<Rect> v(rects, rects + count);
      Record([v = std::move(v)](Context& c) { c.SetScissorRects(static_cast<uint32_t>(v.size()), v.data()); });
    }
  }
  bound_.scissorCount = count;
  bound_.scissor = count ? rects[0] : Rect();
}

void Context::ClearState() {
  Entry e(this);
  if (Recording()) Record([](Context& c) { c.ClearState(); });
  ResetBindings();
}

namespace {

template <class T> void ResetSlots(Ref<T>* slots, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    slots[i].Reset();
}

} // namespace

void Context::TouchAll() {
  Touch(kVertexBufferTable, kVertexSlots);
  for (uint32_t stage = 0; stage < 3; ++stage) {
    Touch(kConstantTables + stage, kConstantSlots);
    Touch(kResourceTables + stage, kResourceSlots);
    Touch(kSamplerTables + stage, kSamplerSlots);
  }
  Touch(kUavTable, kUavSlots);
  Touch(kTargetTable, kTargetSlots);
}

void Context::ResetBindings() {
  Bindings& b = bound_;
  const uint8_t* extent = extents_;
  b.layout = nullptr;
  ResetSlots(b.retainedLayouts, kRetainedLayouts);
  b.topology = Topology::Undefined;
  ResetSlots(b.vertexBuffers, extent[kVertexBufferTable]);
  std::fill_n(b.strides, extent[kVertexBufferTable], 0u);
  std::fill_n(b.offsets, extent[kVertexBufferTable], 0u);
  b.indexBuffer.Reset();
  b.indexFormat = Format::Unknown;
  b.indexOffset = 0;
  ResetSlots(b.programs, 3);
  for (uint32_t stage = 0; stage < 3; ++stage) {
    ResetSlots(b.constants[stage], extent[kConstantTables + stage]);
    ResetSlots(b.resources[stage], extent[kResourceTables + stage]);
    ResetSlots(b.samplers[stage], extent[kSamplerTables + stage]);
  }
  ResetSlots(b.uavs, extent[kUavTable]);
  ResetSlots(b.targets, extent[kTargetTable]);
  b.depth.Reset();
  b.blend.Reset();
  std::fill_n(b.blendFactor, 4, 0.0f);
  b.sampleMask = 0xFFFFFFFF;
  b.depthState.Reset();
  b.stencilRef = 0;
  b.rasterizer.Reset();
  b.viewportCount = b.scissorCount = 0;
  b.viewport = Viewport();
  b.scissor = Rect();
  std::fill_n(extents_, static_cast<size_t>(kTableCount), uint8_t{0});
}

void Context::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  DrawCall call;
  call.kind = DrawKind::DrawIndexed;
  call.count = indexCount;
  call.start = startIndex;
  call.baseVertex = baseVertex;
  Execute(call);
}

void Context::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  DrawCall call;
  call.kind = DrawKind::Dispatch;
  call.groups[0] = x;
  call.groups[1] = y;
  call.groups[2] = z;
  Execute(call);
}

void Context::Execute(const DrawCall& call) {
  Entry e(this);
  if (Recording()) return RecordDraw(call);
  ++drawCount_;
  if (!CountOnlyDrawLog()) {
    log_.emplace_back();
    FillRecord(log_.back(), call);
  }
  if (AnyProgramRoutine()) RunRoutines(call);
}

void Context::RecordDraw(const DrawCall& call) {
  Record([call](Context& c) { c.Execute(call); });
}

void Context::RunRoutines(const DrawCall& call) {
  auto run = [&](ShaderStage stage) {
    const Ref<Program>& p = bound_.programs[static_cast<size_t>(stage)];
    if (!p) return;
    if (ProgramRoutine routine = FindProgramRoutine(p->GetName())) routine(*this, call);
  };
  if (call.kind == DrawKind::Dispatch) {
    run(ShaderStage::Compute);
  } else {
    run(ShaderStage::Vertex);
    run(ShaderStage::Pixel);
  }
}

namespace {

uint64_t BufferRangeHash(const Buffer* b, uint64_t begin, uint64_t end, uint64_t h) {
  const uint64_t size = b->GetLayout(0).size;
  begin = std::min(begin, size);
  end = std::min(std::max(end, begin), size);
  return Hash(b->GetBytes(0) + begin, end - begin, h);
}

} // namespace

void Context::FillRecord(DrawRecord& r, const DrawCall& call) const {
  const Bindings& b = bound_;
  r.call = call;
  r.topology = b.topology;
  for (size_t s = 0; s < 3; ++s) {
    if (b.programs[s]) r.programs[s] = b.programs[s]->GetName();
    r.shaderResources[s] = Serials(b.resources[s]);
    size_t last = kConstantSlots;
    while (last > 0 && !b.constants[s][last - 1])
      --last;
    r.constantHashes[s].resize(last);
    for (size_t i = 0; i < last; ++i)
      if (const Buffer* cb = b.constants[s][i].Get())
        r.constantHashes[s][i] = Hash(cb->GetBytes(0), cb->GetLayout(0).size);
  }
  r.samplers = Serials(b.samplers[static_cast<size_t>(ShaderStage::Pixel)]);
  r.unorderedAccess = Serials(b.uavs);
  r.inputLayout = Serial(b.layout);
  for (size_t i = 0; i < kTargetSlots; ++i)
    r.renderTargets[i] = Serial(b.targets[i].Get());
  r.depthStencil = Serial(b.depth.Get());
  r.blendState = Serial(b.blend.Get());
  r.depthStencilState = Serial(b.depthState.Get());
  r.rasterizerState = Serial(b.rasterizer.Get());
  r.stencilRef = b.stencilRef;
  r.viewport = b.viewport;
  r.scissor = b.scissor;
  if (call.kind == DrawKind::Dispatch || call.count == 0) return;

  // The vertices a call can reach: its range, or for indexed calls the
  // smallest to the largest index it reads.
  uint64_t first = call.start, last = static_cast<uint64_t>(call.start) + call.count;
  if (call.kind == DrawKind::DrawIndexed) {
    const Buffer* ib = b.indexBuffer.Get();
    if (!ib) return;
    const uint32_t size = b.indexFormat == Format::R32Uint ? 4 : 2;
    const uint64_t begin = b.indexOffset + static_cast<uint64_t>(call.start) * size;
    const uint64_t end = begin + static_cast<uint64_t>(call.count) * size;
    r.indexHash = BufferRangeHash(ib, begin, end, kHashSeed);
    const uint8_t* bytes = ib->GetBytes(0);
    const uint64_t limit = std::min<uint64_t>(end, ib->GetLayout(0).size);
    uint64_t lo = UINT64_MAX, hi = 0;
    for (uint64_t at = begin; at + size <= limit; at += size) {
      uint32_t index = 0;
      std::memcpy(&index, bytes + at, size);
      lo = std::min<uint64_t>(lo, index);
      hi = std::max<uint64_t>(hi, index);
    }
    if (lo > hi) return;
    first = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(lo) + call.baseVertex));
    last = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(hi) + call.baseVertex + 1));
  }
  uint64_t h = kHashSeed;
  for (uint32_t slot = 0; slot < kVertexSlots; ++slot) {
    const Buffer* vb = b.vertexBuffers[slot].Get();
    if (!vb) continue;
    const uint64_t stride = b.strides[slot], offset = b.offsets[slot];
    h = Hash(reinterpret_cast<const uint8_t*>(&slot), sizeof slot, h);
    h = BufferRangeHash(vb, offset + first * stride, offset + last * stride, h);
  }
  r.vertexHash = h;
}

void Context::ClearDrawLog() {
  Entry e(this);
  log_.clear();
  drawCount_ = 0;
}

RenderTargetView* Context::GetRenderTarget(uint32_t slot) const {
  return slot < kTargetSlots ? bound_.targets[slot].Get() : nullptr;
}
DepthStencilView* Context::GetDepthStencil() const { return bound_.depth.Get(); }
SamplerState* Context::GetSampler(ShaderStage stage, uint32_t slot) const {
  return slot < kSamplerSlots ? bound_.samplers[static_cast<size_t>(stage)][slot].Get() : nullptr;
}
ShaderResourceView* Context::GetShaderResource(ShaderStage stage, uint32_t slot) const {
  return slot < kResourceSlots ? bound_.resources[static_cast<size_t>(stage)][slot].Get() : nullptr;
}
Buffer* Context::GetConstantBuffer(ShaderStage stage, uint32_t slot) const {
  return slot < kConstantSlots ? bound_.constants[static_cast<size_t>(stage)][slot].Get() : nullptr;
}
UnorderedAccessView* Context::GetUnorderedAccessView(uint32_t slot) const {
  return slot < kUavSlots ? bound_.uavs[slot].Get() : nullptr;
}
Buffer* Context::GetVertexBuffer(uint32_t slot, uint32_t* stride, uint32_t* offset) const {
  if (slot >= kVertexSlots) return nullptr;
  if (stride) *stride = bound_.strides[slot];
  if (offset) *offset = bound_.offsets[slot];
  return bound_.vertexBuffers[slot].Get();
}

} // namespace platform::gpu
