// Tests of the draw context: binding caches, constant uploads, targets,
// clears, the ring buffer and deferred execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

class DrawContextTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
    context = device->GetMainDrawContext();
    d3d = context->GetD3DContext();
  }
  KSGR::KSTexture2D* Target(int32_t kind, uint32_t size = 4) {
    KSGR::KSTexture2D* texture = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(nullptr, device);
    EXPECT_TRUE(texture->CreateRenderTarget(size, size, kind, 1, nullptr, nullptr));
    textures.push_back(texture);
    return texture;
  }
  void TearDown() override {
    for (KSGR::KSTexture2D* texture : textures) {
      texture->Release();
      texture->Unref();
    }
    DeviceTest::TearDown();
  }
  const gpu::DrawRecord& LastDraw() { return d3d->GetDrawLog().back(); }

  KSGR::KSDrawContext* context = nullptr;
  gpu::Context* d3d = nullptr;
  std::vector<KSGR::KSTexture2D*> textures;
};

TEST_F(DrawContextTest, RingFitsBelowOneMebibyte) {
  struct Case {
    const char* what;
    uint32_t first, second;
    bool newBuffer;
  };
  for (const Case c :
       {Case{"1,048,575 then 1 byte", 1048575, 1, true}, Case{"ends exactly at 1 MiB", 1000, 1047576, true},
        Case{"ends one byte short", 1000, 1047575, false}}) {
    SCOPED_TRACE(c.what);
    device->EndFrame(true); // a fresh frame: no ring held
    std::vector<uint8_t> first(c.first, 0x11), second(c.second, 0x22);
    ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, c.first, first.data(), 1));
    gpu::Buffer* ring = context->GetRingBuffer();
    EXPECT_EQ(context->GetRingOffset(), c.first);
    ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, c.second, second.data(), 1));
    EXPECT_EQ(context->GetRingBuffer() != ring, c.newBuffer);
    EXPECT_EQ(context->GetRingOffset(), c.newBuffer ? c.second : c.first + c.second);
    uint32_t stride = 0, offset = 0;
    EXPECT_EQ(d3d->GetVertexBuffer(0, &stride, &offset), context->GetRingBuffer());
    EXPECT_EQ(offset, c.newBuffer ? 0u : c.first);
    // The second draw's bytes sit where the stream points.
    EXPECT_EQ(context->GetRingBuffer()->GetBytes(0)[offset], 0x22);
    if (!c.newBuffer) {
      EXPECT_EQ(context->GetRingBuffer()->GetBytes(0)[0], 0x11);
    }
  }
}

TEST_F(DrawContextTest, RequestsLargerThanTheRingAreRefused) {
  std::vector<uint8_t> bytes(1u << 20);
  EXPECT_FALSE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 1u << 20, bytes.data(), 1));
  EXPECT_FALSE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 0x40000000, bytes.data(), 16));
  std::vector<uint16_t> indices(8);
  EXPECT_FALSE(context->DrawIndexedUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, (1u << 20) - 8, 8, indices.data(),
                                                  bytes.data(), 1));
  void* out = nullptr;
  EXPECT_FALSE(context->LockVertices(4, 4, nullptr));
  EXPECT_FALSE(context->LockVertices(1u << 18, 4, &out));
  EXPECT_EQ(d3d->GetDrawCount(), 0u);
}

TEST_F(DrawContextTest, RingPrimitivesByCountsDrawWhatWasReserved) {
  struct Case {
    const char* what;
    uint32_t indexCount;
    gpu::DrawKind kind;
    uint32_t vertexOffset; // indices first, their 12 bytes rounded up to 16
  };
  for (const Case c :
       {Case{"vertices only", 0, gpu::DrawKind::Draw, 0}, Case{"indexed", 6, gpu::DrawKind::DrawIndexed, 16}}) {
    SCOPED_TRACE(c.what);
    device->EndFrame(true); // a fresh ring
    void* vertices = nullptr;
    uint16_t indexSlot = 0;
    uint16_t* indices = &indexSlot;
    ASSERT_TRUE(
        context->BeginUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_STRIP, c.indexCount, 4, 20, &vertices, &indices));
    EXPECT_EQ(indices == nullptr, c.indexCount == 0);
    std::memset(vertices, 0x42, 80);
    for (uint32_t i = 0; i < c.indexCount; ++i)
      indices[i] = static_cast<uint16_t>(i % 4);
    ASSERT_TRUE(context->EndUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_STRIP, c.indexCount, 4, 20));
    EXPECT_EQ(LastDraw().call.kind, c.kind);
    EXPECT_EQ(LastDraw().call.count, c.indexCount ? c.indexCount : 4u);
    EXPECT_EQ(LastDraw().topology, gpu::Topology::TriangleStrip);
    uint32_t stride = 0, offset = 0;
    EXPECT_EQ(d3d->GetVertexBuffer(0, &stride, &offset), context->GetRingBuffer());
    EXPECT_EQ(stride, 20u);
    EXPECT_EQ(offset, c.vertexOffset);
    EXPECT_EQ(context->GetRingBuffer()->GetBytes(0)[offset + 79], 0x42);
  }
  // Nothing reserved, nothing drawn.
  EXPECT_FALSE(context->EndUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_STRIP, 0, 4, 20));
}

TEST_F(DrawContextTest, IndexedUserPrimitivesPlaceVerticesOnTheNextVector) {
  const uint8_t first[3] = {1, 2, 3};
  ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 3, first, 1));
  const uint16_t indices[3] = {0, 1, 2};
  const float vertices[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_TRUE(context->DrawIndexedUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3, 3, indices, vertices, 12));
  // Indices at the next even byte, 4 (6 bytes), vertices at the next 16-byte
  // boundary, 16.
  uint32_t stride = 0, offset = 0;
  d3d->GetVertexBuffer(0, &stride, &offset);
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(stride, 12u);
  EXPECT_EQ(context->GetRingOffset(), 16u + 36u);
  const uint8_t* ring = context->GetRingBuffer()->GetBytes(0);
  EXPECT_EQ(std::memcmp(ring + 4, indices, 6), 0);
  EXPECT_EQ(std::memcmp(ring + 16, vertices, 36), 0);
  EXPECT_EQ(LastDraw().call.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(LastDraw().topology, gpu::Topology::TriangleList);
}

TEST_F(DrawContextTest, LockedVerticesAndRawBytes) {
  void* out = nullptr;
  ASSERT_TRUE(context->LockVertices(3, 12, &out));
  std::memset(out, 0x5A, 36);
  ASSERT_TRUE(context->UnlockAndDraw(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3, 12));
  EXPECT_EQ(context->GetRingOffset(), 48u); // 36 rounded up to 16
  ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1));
  ASSERT_TRUE(context->LockRaw(20, &out));
  EXPECT_EQ(static_cast<uint8_t*>(out) - const_cast<uint8_t*>(context->GetRingBuffer()->GetBytes(0)), 64);
  ASSERT_TRUE(context->UnlockAndBindVertexBuffer(20, 20, 3));
  uint32_t stride = 0, offset = 0;
  EXPECT_EQ(d3d->GetVertexBuffer(3, &stride, &offset), context->GetRingBuffer());
  EXPECT_EQ(offset, 64u);
  EXPECT_EQ(context->GetRingOffset(), 84u);
  EXPECT_FALSE(context->UnlockAndDraw(KSGR::KS_PRIMITIVE_POINT_LIST, 1, 1)); // nothing locked
}

TEST_F(DrawContextTest, ConstantUploadsPickTheSmallestBufferThatHolds) {
  std::vector<uint8_t> data(256 * 16, 0x33);
  struct Case {
    uint32_t vectors;
    uint32_t buffer;
  };
  for (const Case c : {Case{1, 0}, Case{4, 0}, Case{5, 1}, Case{65, 2}, Case{142, 2}, Case{143, 3}, Case{256, 3}}) {
    ASSERT_TRUE(context->SetVSConstants(data.data(), c.vectors)) << c.vectors;
    EXPECT_EQ(d3d->GetConstantBuffer(gpu::ShaderStage::Vertex, 0), context->GetConstantBuffer(c.buffer)->GetD3DObject())
        << c.vectors;
  }
  for (const Case c : {Case{4, 4}, Case{65, 6}, Case{128, 6}, Case{129, 7}}) {
    ASSERT_TRUE(context->SetPSConstants(data.data(), c.vectors)) << c.vectors;
    EXPECT_EQ(d3d->GetConstantBuffer(gpu::ShaderStage::Pixel, 0), context->GetConstantBuffer(c.buffer)->GetD3DObject())
        << c.vectors;
  }
  EXPECT_FALSE(context->SetVSConstants(data.data(), 257));
  EXPECT_FALSE(context->SetPSConstants(data.data(), 257));
}

TEST_F(DrawContextTest, CachedStatesAreNotBoundAgain) {
  KSGR::KSBlendState* blend = device->GetDefaultBlendState();
  context->SetBlendState(blend);
  // Something outside the cache changes the binding: a second set of the
  // same state is skipped, so the draw still sees the outside change.
  d3d->SetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  context->SetBlendState(blend);
  context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
  EXPECT_EQ(LastDraw().blendState, 0u);

  // Shaders are bound every time.
  std::vector<uint8_t> blob = gpu::BuildProgramBlob(gpu::ShaderStage::Pixel, "Test.PS", nullptr);
  auto* shader = KSGR::KSNewGfxObject<KSGR::KSPixelShader>(nullptr, device);
  ASSERT_TRUE(shader->Write(blob.data(), static_cast<uint32_t>(blob.size())));
  context->SetPixelShader(shader);
  d3d->SetPixelProgram(nullptr);
  context->SetPixelShader(shader);
  context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
  EXPECT_EQ(LastDraw().programs[static_cast<size_t>(gpu::ShaderStage::Pixel)], "Test.PS");
  context->SetPixelShader(nullptr);
  shader->Unref();
}

TEST_F(DrawContextTest, AlphaTestAndParameterWriteOnlyOnChange) {
  KSGR::KSConstantBuffer* alpha = context->GetConstantBuffer(8);
  // Right after the frame begins (0, 0) is cached: no map happens, so the one
  // injected map failure hits the next change instead.
  gpu::InjectFailure(gpu::CallKind::Map, 0, 1);
  context->SetAlphaTest(0, 0);
  context->SetAlphaTest(5, 255);
  int32_t function = -1;
  std::memcpy(&function, alpha->GetD3DObject()->GetBytes(0), 4);
  EXPECT_EQ(function, 0);
  context->SetAlphaTest(6, 51);
  std::memcpy(&function, alpha->GetD3DObject()->GetBytes(0), 4);
  float reference = 0;
  std::memcpy(&reference, alpha->GetD3DObject()->GetBytes(0) + 4, 4);
  EXPECT_EQ(function, 6);
  EXPECT_EQ(reference, 51.0f / 255.0f);
  EXPECT_EQ(d3d->GetConstantBuffer(gpu::ShaderStage::Pixel, 1), alpha->GetD3DObject());

  KSGR::KSConstantBuffer* parameter = context->GetConstantBuffer(9);
  context->SetVSParameter(7, KSGR::KSVector4{1, 2, 3, 4});
  const uint8_t* bytes = parameter->GetD3DObject()->GetBytes(0);
  int32_t value = 0;
  float vector[4];
  std::memcpy(&value, bytes, 4);
  std::memcpy(vector, bytes + 16, 16);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(vector[3], 4.0f);
  EXPECT_EQ(d3d->GetConstantBuffer(gpu::ShaderStage::Vertex, 2), parameter->GetD3DObject());
  gpu::InjectFailure(gpu::CallKind::Map, 0, 1);
  context->SetClipPlane(7, KSGR::KSVector4{1, 2, 3, 4}); // same: no map
  context->SetClipPlane(7, KSGR::KSVector4{1, 2, 3, 5}); // changed: map fails, bytes stay
  std::memcpy(vector, parameter->GetD3DObject()->GetBytes(0) + 16, 16);
  EXPECT_EQ(vector[3], 4.0f);
}

TEST_F(DrawContextTest, FirstTargetChangeUnbindsOnceAndTheDrawBindsAllTargets) {
  KSGR::KSTexture2D* a = Target(6);
  KSGR::KSTexture2D* b = Target(6);
  KSGR::KSTexture2D* depth = Target(19);
  KSGR::KSSurface* surfaces[5] = {a->GetSurface(0), nullptr, nullptr, nullptr, depth->GetSurface(0)};
  context->SetRenderTargets(surfaces);
  context->FlushRenderTargets(); // the targets are clean now
  context->SetPSTexture(3, a);
  EXPECT_NE(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 3), nullptr);
  context->SetRenderTarget(2, b->GetSurface(0));
  EXPECT_EQ(d3d->GetRenderTarget(0), nullptr);
  EXPECT_EQ(d3d->GetDepthStencil(), nullptr);
  EXPECT_EQ(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 3), nullptr);
  context->SetPSTexture(3, a);
  context->SetRenderTarget(1, b->GetSurface(0)); // already dirty: nothing unbound again
  EXPECT_NE(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 3), nullptr);
  context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
  EXPECT_EQ(d3d->GetRenderTarget(0), a->GetSurface(0)->GetRenderTargetView());
  EXPECT_EQ(d3d->GetRenderTarget(1), b->GetSurface(0)->GetRenderTargetView());
  EXPECT_EQ(d3d->GetRenderTarget(2), b->GetSurface(0)->GetRenderTargetView());
  EXPECT_EQ(d3d->GetDepthStencil(), depth->GetSurface(0)->GetDepthStencilView());
  EXPECT_EQ(LastDraw().renderTargets[0], a->GetSurface(0)->GetRenderTargetView()->GetSerial());
  // Setting what is already there keeps the targets clean.
  context->SetRenderTarget(0, a->GetSurface(0));
  EXPECT_NE(d3d->GetRenderTarget(0), nullptr);
  ScopedPanicMode throwing;
  EXPECT_THROW(context->SetRenderTarget(5, nullptr), kestrane2::KSPanicException);
  EXPECT_THROW(context->SetStreamSource(4, nullptr, 0), kestrane2::KSPanicException);
  EXPECT_THROW(context->SetPSTexture(16, nullptr), kestrane2::KSPanicException);
  context->SetRenderTargets(std::array<KSGR::KSSurface*, 5>{}.data());
  context->SetPSTexture(3, nullptr);
  context->FlushRenderTargets();
}

TEST_F(DrawContextTest, ClearFlags) {
  KSGR::KSTexture2D* colour = Target(6, 1);
  KSGR::KSTexture2D* depth = Target(19, 1);
  KSGR::KSSurface* surfaces[5] = {nullptr, colour->GetSurface(0), nullptr, nullptr, depth->GetSurface(0)};
  context->SetRenderTargets(surfaces);
  struct Case {
    uint32_t flags;
    bool colourCleared, depthCleared, stencilCleared;
  };
  for (const Case c : {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, false, true, false},
                       Case{4, false, false, true}, Case{6, false, true, true}, Case{7, true, true, true}}) {
    const float black[4] = {0, 0, 0, 0};
    d3d->ClearRenderTargetView(colour->GetSurface(0)->GetRenderTargetView(), black);
    d3d->ClearDepthStencilView(depth->GetSurface(0)->GetDepthStencilView(), gpu::kClearDepth | gpu::kClearStencil, 0,
                               0);
    context->Clear(c.flags, 0x80FF4000u, 1.0f, 0x5A);
    uint32_t texel = 0, depthWord = 0;
    std::memcpy(&texel, colour->GetD3DObject()->GetBytes(0), 4);
    std::memcpy(&depthWord, depth->GetD3DObject()->GetBytes(0), 4);
    EXPECT_EQ(texel, c.colourCleared ? 0x80FF4000u : 0u) << c.flags; // blue-first bytes read as ARGB
    EXPECT_EQ(depthWord & 0xFFFFFF, c.depthCleared ? 0xFFFFFFu : 0u) << c.flags;
    EXPECT_EQ(depthWord >> 24, c.stencilCleared ? 0x5Au : 0u) << c.flags;
  }
  context->ClearRenderTargetIndex(1, 0xFF0000FFu);
  context->ClearRenderTargetIndex(0, 0xFFFFFFFFu); // empty slot: left alone
  uint32_t texel = 0;
  std::memcpy(&texel, colour->GetD3DObject()->GetBytes(0), 4);
  EXPECT_EQ(texel, 0xFF0000FFu);
  context->SetRenderTargets(std::array<KSGR::KSSurface*, 5>{}.data());
  context->FlushRenderTargets();
}

TEST_F(DrawContextTest, DeferredContextsRunInOrderOnceEach) {
  KSGR::KSDrawContext* deferred[3];
  for (KSGR::KSDrawContext*& c : deferred) {
    c = device->AcquireDeferredContext();
    ASSERT_NE(c, nullptr);
    c->BeginFrame();
    EXPECT_FALSE(c->IsRecorded());
    c->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
  }
  const uint64_t before = d3d->GetDrawCount();
  deferred[0]->EndFrame();
  deferred[2]->EndFrame();
  device->ExecuteDeferredContexts(); // runs the first, stops at the unrecorded second
  EXPECT_EQ(d3d->GetDrawCount(), before + 1);
  EXPECT_FALSE(deferred[0]->IsRecorded());
  EXPECT_TRUE(deferred[2]->IsRecorded());
  deferred[1]->EndFrame();
  device->ExecuteDeferredContexts(); // the second and third, never the first again
  EXPECT_EQ(d3d->GetDrawCount(), before + 3);
  device->ExecuteDeferredContexts();
  EXPECT_EQ(d3d->GetDrawCount(), before + 3);
  device->EndFrame(true);
  // Executed contexts go to the end of the free list: the unused fourth
  // pre-made one comes first.
  KSGR::KSDrawContext* again = device->AcquireDeferredContext();
  EXPECT_EQ(std::find(std::begin(deferred), std::end(deferred), again), std::end(deferred));
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Context), 5u); // immediate and four pooled, none new
  device->EndFrame(true);
}

TEST_F(DrawContextTest, DeferredContextsGetTheDeviceDefaults) {
  // The four pooled contexts were made before the defaults; a fifth is not.
  KSGR::KSDrawContext* taken[5];
  for (KSGR::KSDrawContext*& c : taken)
    c = device->AcquireDeferredContext();
  taken[4]->BeginFrame();
  taken[4]->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
  taken[4]->EndFrame();
  for (int i = 0; i < 4; ++i) {
    taken[i]->BeginFrame();
    taken[i]->EndFrame();
  }
  device->ExecuteDeferredContexts();
  const gpu::DrawRecord& draw = LastDraw();
  EXPECT_EQ(draw.rasterizerState, device->GetDefaultRasterizerState()->GetD3DObject()->GetSerial());
  EXPECT_EQ(draw.blendState, device->GetDefaultBlendState()->GetD3DObject()->GetSerial());
  EXPECT_EQ(draw.stencilRef, 1u);
  ASSERT_FALSE(draw.samplers.empty());
  EXPECT_EQ(draw.samplers[0], device->GetDefaultSamplerState()->GetD3DObject()->GetSerial());
  device->EndFrame(true);
}

TEST_F(DrawContextTest, ViewportScissorAndDeclaration) {
  context->SetViewport(10, 20, 110, 70, 0.25f, 0.75f);
  context->SetScissorRect({1, 2, 3, 4});
  EXPECT_EQ(context->GetScissorRect().right, 3);
  context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_LINE_STRIP, 1, "x", 1);
  EXPECT_EQ(LastDraw().viewport.width, 100.0f);
  EXPECT_EQ(LastDraw().viewport.height, 50.0f);
  EXPECT_EQ(LastDraw().viewport.minDepth, 0.25f);
  EXPECT_EQ(LastDraw().scissor.bottom, 4);
  EXPECT_EQ(LastDraw().topology, gpu::Topology::LineStrip);

  auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
  KSGR::KSVertexElement position = {0, 0, 2, 0, 0, 0, {}, 0};
  ASSERT_TRUE(declaration->Create(&position, 1));
  context->SetVertexDeclaration(declaration);
  EXPECT_EQ(declaration->GetRefCount(), 1); // the context holds no reference
  KSGR::KSVertexDeclaration* out = nullptr;
  context->GetVertexDeclaration(&out);
  EXPECT_EQ(out, declaration);
  EXPECT_EQ(declaration->GetRefCount(), 2);
  out->Unref();
  context->SetVertexDeclaration(nullptr);
  declaration->Unref();
}

} // namespace

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

class DrawContextLockTest : public DrawContextTest {};

TEST_F(DrawContextLockTest, LockedIndexedVerticesFollowTheIndices) {
  ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 3, "abc", 1));
  uint16_t* indices = nullptr;
  void* vertices = nullptr;
  EXPECT_FALSE(context->LockIndexedVertices(3, 3, 8, nullptr, &vertices));
  ASSERT_TRUE(context->LockIndexedVertices(3, 3, 8, &indices, &vertices));
  const uint8_t* ring = context->GetRingBuffer()->GetBytes(0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(indices) - ring, 4); // even, after "abc"
  EXPECT_EQ(static_cast<uint8_t*>(vertices) - ring, 16);
  indices[0] = 2;
  ASSERT_TRUE(context->UnlockAndDrawIndexed(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3, 3, 8));
  EXPECT_EQ(context->GetRingOffset(), 16u + 24u);
  EXPECT_EQ(LastDraw().call.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(LastDraw().call.count, 3u);
  uint32_t stride = 0, offset = 0;
  d3d->GetVertexBuffer(0, &stride, &offset);
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(stride, 8u);
}

TEST_F(DrawContextLockTest, VertexPullingThroughTheRawBuffer) {
  void* raw = nullptr;
  uint16_t* indices = nullptr;
  EXPECT_FALSE(context->LockIndexedRaw(32753, 6, &raw, &indices)); // rounds to 32768
  EXPECT_FALSE(context->LockIndexedRaw(64, 6, nullptr, &indices));
  ASSERT_TRUE(context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 5, "abcde", 1));
  ASSERT_TRUE(context->LockIndexedRaw(32752, 6, &raw, &indices));
  std::memset(raw, 0x77, 32752);
  for (uint16_t i = 0; i < 6; ++i)
    indices[i] = i;
  ASSERT_TRUE(context->UnlockAndDrawIndexedRaw(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 6, 5));
  gpu::ShaderResourceView* view = d3d->GetShaderResource(gpu::ShaderStage::Vertex, 5);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetResource()->GetBytes(0)[32751], 0x77);
  EXPECT_EQ(LastDraw().inputLayout, 0u);
  EXPECT_EQ(LastDraw().call.count, 6u);
  EXPECT_EQ(context->GetRingOffset(), 6u + 16u); // indices from the even byte after "abcde"
  uint32_t stride = 1, offset = 1;
  EXPECT_EQ(d3d->GetVertexBuffer(0, &stride, &offset), nullptr);

  // Without indices the ring is handed back; the offset stays.
  ASSERT_TRUE(context->LockIndexedRaw(16, 0, &raw, nullptr));
  EXPECT_EQ(context->GetRingBuffer(), nullptr);
  EXPECT_EQ(context->GetRingOffset(), 22u);
  ASSERT_TRUE(context->UnlockAndDrawIndexedRaw(KSGR::KS_PRIMITIVE_POINT_LIST, 0, 0));
}

} // namespace

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

TEST_F(DeviceTest, OtherNamesReachTheSameOperations) {
  InitializeDevice();
  KSGR::KSDrawContext* context = device->GetMainDrawContext();
  const uint8_t bytes[64] = {1, 2, 3};
  KSGR::KSVertexBuffer* kept = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  KSGR::KSVertexBuffer* bare = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(kept->CreatePacked(bytes, 64, nullptr, &allocators.bytecode));
  ASSERT_TRUE(bare->CreatePacked(bytes, 64, nullptr, nullptr));
  EXPECT_NE(kept->GetCopy(), nullptr);
  EXPECT_EQ(bare->GetCopy(), nullptr);

  // A stream keeps the offset it was given.
  ASSERT_TRUE(context->SetVertexStream(2, kept, 32, 12));
  uint32_t stride = 0, offset = 0;
  EXPECT_EQ(context->GetD3DContext()->GetVertexBuffer(2, &stride, &offset), kept->GetD3DObject());
  EXPECT_EQ(stride, 12u);
  EXPECT_EQ(offset, 32u);

  // A context acquired under its other name is submitted under it too.
  KSGR::KSDrawContext* deferred = device->AcquireDrawContext(true);
  deferred->BeginRecording();
  deferred->Clear(KSGR::KS_CLEAR_TARGET, 0, 1.0f, 0);
  deferred->EndRecording();
  EXPECT_TRUE(deferred->IsRecorded());
  device->SubmitDrawContexts();
  EXPECT_FALSE(deferred->IsRecorded());
  kept->Unref();
  bare->Unref();
}

} // namespace
