// This file implements the draw context: frame begin and end with the
// borrowed buffers, the binding caches, constant uploads and immediate
// geometry through the ring buffer.
#include "engine/graphics/device/KSDrawContext.h"

#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/runtime/KSPanic.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

// Byte sizes of the ten constant buffers borrowed per frame.
constexpr int32_t kConstantBytes[KSDrawContext::kConstantBuffers] = {64,   1024, 2272, 4096, 64,
                                                                     1024, 2048, 4096, 32,   32};
constexpr uint32_t kDrawVectorBytes = 16;
constexpr float kZeroFactor[4] = {0, 0, 0, 0};

uint32_t RoundUp16(uint32_t value) { return (value + 15u) & ~15u; }
// 16-bit indices start on an even byte: the device reads an index buffer at
// offsets that are multiples of the index size.
uint32_t AlignIndex(uint32_t offset) { return (offset + 1u) & ~1u; }

[[noreturn]] void OutOfRange(const char* what) {
  KS_PANIC(nullptr, __LINE__, "KSDrawContext: %s index out of range", what);
}

gpu::Topology TopologyOf(int32_t type) {
  switch (type) {
  case KS_PRIMITIVE_POINT_LIST:
    return gpu::Topology::PointList;
  case KS_PRIMITIVE_LINE_LIST:
    return gpu::Topology::LineList;
  case KS_PRIMITIVE_LINE_STRIP:
    return gpu::Topology::LineStrip;
  case KS_PRIMITIVE_TRIANGLE_LIST:
    return gpu::Topology::TriangleList;
  case KS_PRIMITIVE_TRIANGLE_STRIP:
    return gpu::Topology::TriangleStrip;
  default:
    OutOfRange("primitive type");
  }
}

void ColorOf(uint32_t argb, float rgba[4]) {
  rgba[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  rgba[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  rgba[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  rgba[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

} // namespace

KSDrawContext::KSDrawContext(KSDrawDevice* device, KSKR::KSAllocator*) : device_(device) {}

KSDrawContext::~KSDrawContext() { ReleaseResources(); }

bool KSDrawContext::SetContext(gpu::Context* immediate) {
  if (context_) context_->Release();
  context_ = immediate;
  if (context_) context_->AddRef();
  return true;
}

bool KSDrawContext::CreateDeferred() {
  gpu::Device* device = device_ ? device_->GetD3DDevice() : nullptr;
  if (!device) return false;
  gpu::Context* deferred = nullptr;
  if (!gpu::Succeeded(device->CreateDeferredContext(&deferred))) return false;
  if (context_) context_->Release();
  context_ = deferred;
  ApplyDeviceDefaults();
  return true;
}

void KSDrawContext::ApplyDeviceDefaults() {
  if (KSRasterizerState* state = device_->GetDefaultRasterizerState()) SetRasterizerState(state);
  if (KSDepthStencilState* state = device_->GetDefaultDepthStencilState()) SetDepthStencilState(state);
  if (KSBlendState* state = device_->GetDefaultBlendState()) SetBlendState(state);
  KSSamplerState11* sampler = device_->GetDefaultSamplerState();
  for (uint32_t slot = 0; sampler && slot < kSamplerSlots; ++slot)
    if (samplers_[slot] != sampler) SetSamplerState(slot, sampler);
}

void KSDrawContext::BeginFrame() {
  GiveBackFrameBuffers();
  device_->AcquireConstantBuffers(kConstantBytes, kConstantBuffers, constants_);
  std::memset(targets_, 0, sizeof(targets_));
  declaration_ = nullptr;
  indexBuffer_ = nullptr;
  std::memset(streams_, 0, sizeof(streams_));
  std::memset(streamOffsets_, 0, sizeof(streamOffsets_));
  std::memset(streamStrides_, 0, sizeof(streamStrides_));
  std::memset(samplers_, 0, sizeof(samplers_));
  blend_ = nullptr;
  depthStencil_ = nullptr;
  rasterizer_ = nullptr;
  std::memset(textures_, 0, sizeof(textures_));
  vertexShader_ = nullptr;
  pixelShader_ = nullptr;
  WriteParameter(0, KSVector4{0, 0, 0, 0});
  WriteAlphaTest(0, 0);
  frameBegun_ = true;
  recorded_.store(false, std::memory_order_release);
}

void KSDrawContext::GiveBackFrameBuffers() {
  UnmapRing();
  if (rawMapped_ && raw_) context_->Unmap(raw_, 0);
  rawMapped_ = false;
  if (ring_) device_->ReleaseDynamicBuffer(ring_);
  ring_ = nullptr;
  ringOffset_ = 0;
  if (raw_) device_->ReleaseRawBuffer(raw_, rawView_);
  raw_ = nullptr;
  rawView_ = nullptr;
  device_->ReleaseConstantBuffers(constants_, kConstantBuffers);
  std::memset(constants_, 0, sizeof(constants_));
}

void KSDrawContext::EndFrame() {
  if (!frameBegun_) return;
  frameBegun_ = false;
  GiveBackFrameBuffers();
  // The target cache holds no references: a context that waits in the pool
  // must not keep pointers to surfaces that may be gone when it is next
  // taken. The next frame binds its targets afresh.
  std::memset(targets_, 0, sizeof(targets_));
  recorded_.store(true, std::memory_order_release);
}

bool KSDrawContext::ExecuteRecorded() {
  if (!recorded_.load(std::memory_order_acquire) || !context_) return false;
  gpu::CommandList* list = nullptr;
  if (gpu::Succeeded(context_->FinishCommandList(false, &list)) && list) {
    device_->GetImmediateContext()->ExecuteCommandList(list, false);
    list->Release();
  }
  recorded_.store(false, std::memory_order_release);
  return true;
}

void KSDrawContext::ReleaseResources() {
  std::memset(targets_, 0, sizeof(targets_));
  if (device_) GiveBackFrameBuffers();
  frameBegun_ = false;
  if (context_) context_->Release();
  context_ = nullptr;
}

KSSurface* KSDrawContext::GetRenderTarget(uint32_t index) const {
  if (index >= kTargetSlots) OutOfRange("target");
  return targets_[index];
}

KSConstantBuffer* KSDrawContext::GetConstantBuffer(uint32_t index) const {
  if (index >= kConstantBuffers) OutOfRange("constant buffer");
  return constants_[index];
}

void KSDrawContext::MarkTargetChange() {
  if (!targetsDirty_) UnbindTargets();
}

bool KSDrawContext::SetRenderTarget(uint32_t index, KSSurface* surface) {
  if (index >= kTargetSlots) OutOfRange("target");
  if (targets_[index] != surface) {
    MarkTargetChange();
    targets_[index] = surface;
  }
  return true;
}

bool KSDrawContext::SetRenderTargets(KSSurface* const surfaces[kTargetSlots]) {
  for (uint32_t i = 0; i < kTargetSlots; ++i)
    SetRenderTarget(i, surfaces[i]);
  return true;
}

bool KSDrawContext::SetDepthSurface(KSSurface* surface) { return SetRenderTarget(kColorTargets, surface); }

void KSDrawContext::UnbindTargets() {
  gpu::RenderTargetView* none[kColorTargets] = {};
  context_->SetRenderTargets(kColorTargets, none, nullptr);
  gpu::ShaderResourceView* noTextures[kTextureSlots] = {};
  context_->SetShaderResources(gpu::ShaderStage::Pixel, 0, kTextureSlots, noTextures);
  targetsDirty_ = true;
}

void KSDrawContext::FlushRenderTargets() {
  if (!targetsDirty_) return;
  gpu::RenderTargetView* views[kColorTargets];
  for (uint32_t i = 0; i < kColorTargets; ++i)
    views[i] = targets_[i] ? targets_[i]->GetRenderTargetView() : nullptr;
  KSSurface* depth = targets_[kColorTargets];
  context_->SetRenderTargets(kColorTargets, views, depth ? depth->GetDepthStencilView() : nullptr);
  targetsDirty_ = false;
}

void KSDrawContext::SetBlendState(KSBlendState* state) {
  if (state == blend_) return;
  context_->SetBlendState(state ? state->GetD3DObject() : nullptr, kZeroFactor, kSampleMask);
  blend_ = state;
}

void KSDrawContext::SetDepthStencilState(KSDepthStencilState* state) {
  if (state == depthStencil_) return;
  context_->SetDepthStencilState(state ? state->GetD3DObject() : nullptr, kStencilReference);
  depthStencil_ = state;
}

void KSDrawContext::SetRasterizerState(KSRasterizerState* state) {
  if (state == rasterizer_) return;
  context_->SetRasterizerState(state ? state->GetD3DObject() : nullptr);
  rasterizer_ = state;
}

void KSDrawContext::SetSamplerState(uint32_t slot, KSSamplerState11* state) {
  if (slot >= kSamplerSlots) OutOfRange("sampler");
  gpu::SamplerState* object = state ? state->GetD3DObject() : nullptr;
  context_->SetSamplers(gpu::ShaderStage::Pixel, slot, 1, &object);
  samplers_[slot] = state;
}

KSSamplerState11* KSDrawContext::GetSamplerState(uint32_t slot) const {
  if (slot >= kSamplerSlots) OutOfRange("sampler");
  return samplers_[slot];
}

void KSDrawContext::SetVertexShader(KSVertexShader* shader) {
  ++bindCalls_;
  context_->SetVertexProgram(shader ? shader->GetD3DObject() : nullptr);
  vertexShader_ = shader;
}

void KSDrawContext::SetPixelShader(KSPixelShader* shader) {
  ++bindCalls_;
  context_->SetPixelProgram(shader ? shader->GetD3DObject() : nullptr);
  pixelShader_ = shader;
}

bool KSDrawContext::UploadConstants(uint32_t firstBuffer, gpu::ShaderStage stage, const void* data,
                                    uint32_t vectorCount) {
  if (vectorCount > kMaxConstantVectors) return false;
  for (uint32_t i = firstBuffer; i < firstBuffer + 4; ++i) {
    KSConstantBuffer* buffer = constants_[i];
    if (!buffer || static_cast<uint32_t>(buffer->GetLength()) / kDrawVectorBytes < vectorCount) continue;
    buffer->Update(context_, data, vectorCount);
    gpu::Buffer* object = buffer->GetD3DObject();
    // A map with discard renames the contents in place: a buffer that is
    // bound already need not be bound again.
    if (context_->GetConstantBuffer(stage, 0) != object) context_->SetConstantBuffers(stage, 0, 1, &object);
    return true;
  }
  return false;
}

bool KSDrawContext::SetVSConstants(const void* data, uint32_t vectorCount) {
  return UploadConstants(0, gpu::ShaderStage::Vertex, data, vectorCount);
}

bool KSDrawContext::SetPSConstants(const void* data, uint32_t vectorCount) {
  return UploadConstants(4, gpu::ShaderStage::Pixel, data, vectorCount);
}

void KSDrawContext::WriteAlphaTest(int32_t function, uint32_t reference) {
  alphaFunction_ = function;
  alphaReference_ = reference;
  KSConstantBuffer* buffer = constants_[kAlphaTestBuffer];
  if (!buffer) return;
  uint8_t vectors[2 * kDrawVectorBytes] = {};
  const float scaled = static_cast<float>(reference) / 255.0f;
  std::memcpy(vectors, &function, sizeof(function));
  std::memcpy(vectors + 4, &scaled, sizeof(scaled));
  buffer->Update(context_, vectors, 2);
  gpu::Buffer* object = buffer->GetD3DObject();
  context_->SetConstantBuffers(gpu::ShaderStage::Pixel, 1, 1, &object);
}

void KSDrawContext::SetAlphaTest(int32_t function, uint32_t reference) {
  if (function == alphaFunction_ && reference == alphaReference_) return;
  WriteAlphaTest(function, reference);
}

void KSDrawContext::WriteParameter(int32_t value, const KSVector4& vector) {
  parameterValue_ = value;
  parameterVector_ = vector;
  KSConstantBuffer* buffer = constants_[kParameterBuffer];
  if (!buffer) return;
  uint8_t vectors[2 * kDrawVectorBytes] = {};
  std::memcpy(vectors, &value, sizeof(value));
  std::memcpy(vectors + kDrawVectorBytes, &vector, sizeof(vector));
  buffer->Update(context_, vectors, 2);
  gpu::Buffer* object = buffer->GetD3DObject();
  context_->SetConstantBuffers(gpu::ShaderStage::Vertex, 2, 1, &object);
}

void KSDrawContext::SetVSParameter(int32_t value, const KSVector4& vector) {
  if (value == parameterValue_ && vector.x == parameterVector_.x && vector.y == parameterVector_.y &&
      vector.z == parameterVector_.z && vector.w == parameterVector_.w)
    return;
  WriteParameter(value, vector);
}

void KSDrawContext::SetPSTexture(uint32_t slot, KSTextureBase* texture) {
  if (slot >= kTextureSlots) OutOfRange("texture");
  gpu::ShaderResourceView* view = texture ? texture->GetShaderResourceView() : nullptr;
  ++bindCalls_;
  context_->SetShaderResources(gpu::ShaderStage::Pixel, slot, 1, &view);
  textures_[slot] = texture;
}

void KSDrawContext::SetGammaRamp(const KSGammaRamp* ramp) {
  if (ramp) KSPresentSystem::Get()->SetGammaRamp(*ramp);
}

void KSDrawContext::SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, float minDepth,
                                float maxDepth) {
  viewport_.x = static_cast<float>(left);
  viewport_.y = static_cast<float>(top);
  viewport_.width = static_cast<float>(right - left);
  viewport_.height = static_cast<float>(bottom - top);
  viewport_.minDepth = minDepth;
  viewport_.maxDepth = maxDepth;
  context_->SetViewports(1, &viewport_);
}

bool KSDrawContext::SetScissorRect(const KSRect& rect) {
  scissor_ = rect;
  const gpu::Rect device = {rect.left, rect.top, rect.right, rect.bottom};
  context_->SetScissorRects(1, &device);
  return true;
}

void KSDrawContext::Clear(uint32_t flags, uint32_t argb, float depth, uint8_t stencil) {
  if (flags & KS_CLEAR_TARGET) {
    float rgba[4];
    ColorOf(argb, rgba);
    for (uint32_t i = 0; i < kColorTargets; ++i)
      if (targets_[i] && targets_[i]->GetRenderTargetView())
        context_->ClearRenderTargetView(targets_[i]->GetRenderTargetView(), rgba);
  }
  const uint32_t depthFlags = (flags >> 1) & (gpu::kClearDepth | gpu::kClearStencil);
  KSSurface* target = targets_[kColorTargets];
  if (depthFlags && target && target->GetDepthStencilView())
    context_->ClearDepthStencilView(target->GetDepthStencilView(), depthFlags, depth, stencil);
}

void KSDrawContext::ClearRenderTargetIndex(uint32_t slot, uint32_t argb) {
  if (slot >= kColorTargets) OutOfRange("target");
  if (!targets_[slot] || !targets_[slot]->GetRenderTargetView()) return;
  float rgba[4];
  ColorOf(argb, rgba);
  context_->ClearRenderTargetView(targets_[slot]->GetRenderTargetView(), rgba);
}

bool KSDrawContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  context_->Dispatch(x, y, z);
  return true;
}

void KSDrawContext::AdvanceFrameCounter() { device_->AdvanceFrameCounter(); }

bool KSDrawContext::SetVertexDeclaration(KSVertexDeclaration* declaration) {
  ++bindCalls_;
  declaration_ = declaration;
  return true;
}

bool KSDrawContext::GetVertexDeclaration(KSVertexDeclaration** out) {
  *out = declaration_;
  if (declaration_) declaration_->Ref();
  return true;
}

bool KSDrawContext::SetStreamSource(uint32_t stream, KSVertexBuffer* buffer, uint32_t stride, uint32_t offset) {
  if (stream >= kStreams) OutOfRange("stream");
  gpu::Buffer* object = buffer ? buffer->GetD3DObject() : nullptr;
  ++bindCalls_;
  // Vertex entities bind their streams before every draw; the binding the
  // device context holds already changes nothing there.
  uint32_t boundStride = 0, boundOffset = 0;
  if (context_->GetVertexBuffer(stream, &boundStride, &boundOffset) != object || boundStride != stride ||
      boundOffset != offset)
    context_->SetVertexBuffers(stream, 1, &object, &stride, &offset);
  streams_[stream] = buffer;
  streamOffsets_[stream] = offset;
  streamStrides_[stream] = stride;
  return true;
}

bool KSDrawContext::SetIndexBuffer(KSIndexBuffer* buffer) {
  ++bindCalls_;
  context_->SetIndexBuffer(buffer ? buffer->GetD3DObject() : nullptr, gpu::Format::R16Uint, 0);
  indexBuffer_ = buffer;
  return true;
}

// The ring helpers run for every immediate draw: they are kept inline, and
// the rare step (a new ring buffer) apart.
bool KSDrawContext::NextRingBuffer() {
  if (ring_) device_->ReleaseDynamicBuffer(ring_);
  ring_ = device_->AcquireDynamicBuffer();
  ringOffset_ = 0;
  return ring_ != nullptr;
}

inline uint8_t* KSDrawContext::MapRing(uint32_t bytes) {
  if (bytes >= kRingBytes) return nullptr;
  if ((!ring_ || ringOffset_ + bytes >= kRingBytes) && !NextRingBuffer()) return nullptr;
  gpu::MappedSubresource mapped;
  const gpu::MapKind kind = ringOffset_ != 0 ? gpu::MapKind::WriteNoOverwrite : gpu::MapKind::WriteDiscard;
  if (!gpu::Succeeded(context_->Map(ring_, 0, kind, &mapped))) return nullptr;
  ringMapped_ = true;
  return static_cast<uint8_t*>(mapped.data);
}

inline void KSDrawContext::UnmapRing() {
  if (ringMapped_ && ring_) context_->Unmap(ring_, 0);
  ringMapped_ = false;
}

inline void KSDrawContext::BindRingStream(uint32_t slot, uint32_t stride, uint32_t offset) {
  context_->SetVertexBuffers(slot, 1, &ring_, &stride, &offset);
}

inline void KSDrawContext::PrepareDraw(int32_t type) {
  // The context's own bindings say what is bound, so a binding that would
  // change nothing is not made (a run of sprite draws sets the same layout
  // and topology each time).
  if (declaration_) {
    declaration_->GetInputLayout(context_, vertexShader_);
  } else if (context_->GetInputLayout()) {
    context_->SetInputLayout(nullptr);
  }
  const gpu::Topology topology = TopologyOf(type);
  if (context_->GetTopology() != topology) context_->SetPrimitiveTopology(topology);
  if (targetsDirty_) FlushRenderTargets();
}

bool KSDrawContext::DrawUserPrimitives(int32_t type, uint32_t vertexCount, const void* vertices, uint32_t stride) {
  const uint64_t bytes64 = uint64_t(vertexCount) * stride;
  if (bytes64 >= kRingBytes) return false;
  const uint32_t bytes = static_cast<uint32_t>(bytes64);
  uint8_t* at = MapRing(bytes);
  if (!at) return false;
  std::memcpy(at + ringOffset_, vertices, bytes);
  UnmapRing();
  BindRingStream(0, stride, ringOffset_);
  PrepareDraw(type);
  context_->Draw(vertexCount, 0);
  ringOffset_ += bytes;
  return true;
}

bool KSDrawContext::DrawIndexedUserPrimitives(int32_t type, uint32_t vertexCount, uint32_t indexCount,
                                              const uint16_t* indices, const void* vertices, uint32_t stride) {
  const uint64_t indexBytes = uint64_t(indexCount) * 2;
  const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
  const uint64_t fresh = ((indexBytes + 15) & ~uint64_t(15)) + vertexBytes;
  if (fresh >= kRingBytes) return false;
  ringOffset_ = AlignIndex(ringOffset_);
  // What the draw needs from the current offset, padding included; a new
  // buffer is taken when that does not fit.
  uint32_t need =
      static_cast<uint32_t>(RoundUp16(ringOffset_ + static_cast<uint32_t>(indexBytes)) - ringOffset_ + vertexBytes);
  if (!ring_ || ringOffset_ + uint64_t(need) >= kRingBytes) {
    if (ring_) device_->ReleaseDynamicBuffer(ring_);
    ring_ = nullptr;
    need = static_cast<uint32_t>(fresh);
  }
  uint8_t* at = MapRing(need);
  if (!at) return false;
  const uint32_t indexOffset = ringOffset_;
  const uint32_t vertexOffset = RoundUp16(indexOffset + static_cast<uint32_t>(indexBytes));
  std::memcpy(at + indexOffset, indices, indexBytes);
  std::memcpy(at + vertexOffset, vertices, vertexBytes);
  UnmapRing();
  context_->SetIndexBuffer(ring_, gpu::Format::R16Uint, indexOffset);
  BindRingStream(0, stride, vertexOffset);
  ringOffset_ = vertexOffset + static_cast<uint32_t>(vertexBytes);
  PrepareDraw(type);
  context_->DrawIndexed(indexCount, 0, 0);
  return true;
}

bool KSDrawContext::LockVertices(uint32_t vertexCount, uint32_t stride, void** out) {
  if (!out) return false;
  const uint64_t bytes = RoundUp16(static_cast<uint32_t>(uint64_t(vertexCount) * stride));
  uint8_t* at = uint64_t(vertexCount) * stride >= kRingBytes ? nullptr : MapRing(static_cast<uint32_t>(bytes));
  *out = at ? at + ringOffset_ : nullptr;
  return at != nullptr;
}

bool KSDrawContext::UnlockAndDraw(int32_t type, uint32_t vertexCount, uint32_t stride) {
  if (!ringMapped_) return false;
  UnmapRing();
  BindRingStream(0, stride, ringOffset_);
  PrepareDraw(type);
  context_->Draw(vertexCount, 0);
  ringOffset_ += RoundUp16(vertexCount * stride);
  return true;
}

bool KSDrawContext::LockIndexedVertices(uint32_t vertexCount, uint32_t indexCount, uint32_t stride, uint16_t** indices,
                                        void** vertices) {
  if (!indices || !vertices) return false;
  const uint64_t indexBytes = uint64_t(indexCount) * 2;
  const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
  const uint64_t fresh = ((indexBytes + 15) & ~uint64_t(15)) + vertexBytes;
  if (fresh >= kRingBytes) return false;
  ringOffset_ = AlignIndex(ringOffset_);
  const uint32_t need =
      static_cast<uint32_t>(RoundUp16(ringOffset_ + static_cast<uint32_t>(indexBytes)) - ringOffset_ + vertexBytes);
  if (ring_ && ringOffset_ + uint64_t(need) >= kRingBytes) {
    device_->ReleaseDynamicBuffer(ring_);
    ring_ = nullptr;
  }
  uint8_t* at = MapRing(ring_ ? need : static_cast<uint32_t>(fresh));
  if (!at) return false;
  lockedVertexOffset_ = RoundUp16(ringOffset_ + static_cast<uint32_t>(indexBytes));
  *indices = reinterpret_cast<uint16_t*>(at + ringOffset_);
  *vertices = at + lockedVertexOffset_;
  return true;
}

bool KSDrawContext::UnlockAndDrawIndexed(int32_t type, uint32_t vertexCount, uint32_t indexCount, uint32_t stride) {
  if (!ringMapped_) return false;
  UnmapRing();
  context_->SetIndexBuffer(ring_, gpu::Format::R16Uint, ringOffset_);
  BindRingStream(0, stride, lockedVertexOffset_);
  ringOffset_ = lockedVertexOffset_ + vertexCount * stride;
  PrepareDraw(type);
  context_->DrawIndexed(indexCount, 0, 0);
  return true;
}

bool KSDrawContext::LockIndexedRaw(uint32_t rawBytes, uint32_t indexCount, void** raw, uint16_t** indices) {
  if (!raw || rawBytes > kRawBytesLimit || RoundUp16(rawBytes) > kRawBytesLimit) return false;
  if (!raw_) raw_ = device_->AcquireRawBuffer(&rawView_);
  if (!raw_) return false;
  gpu::MappedSubresource mapped;
  if (!gpu::Succeeded(context_->Map(raw_, 0, gpu::MapKind::WriteDiscard, &mapped))) return false;
  rawMapped_ = true;
  *raw = mapped.data;
  if (!indices) {
    // Without indices the ring is not needed for this draw.
    UnmapRing();
    if (ring_) device_->ReleaseDynamicBuffer(ring_);
    ring_ = nullptr;
    return true;
  }
  ringOffset_ = AlignIndex(ringOffset_);
  uint8_t* at = MapRing(RoundUp16(indexCount * 2));
  if (!at) return false;
  *indices = reinterpret_cast<uint16_t*>(at + ringOffset_);
  return true;
}

bool KSDrawContext::UnlockAndDrawIndexedRaw(int32_t type, uint32_t indexCount, uint32_t vertexResourceSlot) {
  if (vertexResourceSlot >= gpu::Context::kResourceSlots) OutOfRange("resource slot");
  if (rawMapped_) context_->Unmap(raw_, 0);
  rawMapped_ = false;
  UnmapRing();
  context_->SetInputLayout(nullptr);
  gpu::Buffer* none = nullptr;
  const uint32_t zero = 0;
  context_->SetVertexBuffers(0, 1, &none, &zero, &zero);
  context_->SetPrimitiveTopology(TopologyOf(type));
  context_->SetIndexBuffer(ring_, gpu::Format::R16Uint, ringOffset_);
  FlushRenderTargets();
  context_->SetShaderResources(gpu::ShaderStage::Vertex, vertexResourceSlot, 1, &rawView_);
  context_->DrawIndexed(indexCount, 0, 0);
  ringOffset_ += RoundUp16(indexCount * 2);
  return true;
}

bool KSDrawContext::LockRaw(uint32_t byteCount, void** out) {
  if (!out) return false;
  ringOffset_ = RoundUp16(ringOffset_);
  uint8_t* at = MapRing(byteCount);
  *out = at ? at + ringOffset_ : nullptr;
  return at != nullptr;
}

bool KSDrawContext::UnlockAndBindVertexBuffer(uint32_t stride, uint32_t byteCount, uint32_t inputSlot) {
  if (!ringMapped_) return false;
  if (inputSlot >= gpu::Context::kVertexSlots) OutOfRange("input slot");
  UnmapRing();
  BindRingStream(inputSlot, stride, ringOffset_);
  ringOffset_ += byteCount;
  return true;
}

bool KSDrawContext::DrawIndexed(int32_t type, uint32_t indexCount) {
  PrepareDraw(type);
  context_->DrawIndexed(indexCount, 0, 0);
  return true;
}

} // namespace KSGR
