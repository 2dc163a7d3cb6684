#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

class Deferred : public GpuTest {
protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_EQ(device->CreateDeferredContext(deferred.Out()), Result::Ok);
    EXPECT_EQ(deferred->GetContextKind(), ContextKind::Deferred);
  }
  void TearDown() override {
    deferred.Reset();
    GpuTest::TearDown();
  }
  Ref<CommandList> Finish() {
    Ref<CommandList> list;
    EXPECT_EQ(deferred->FinishCommandList(false, list.Out()), Result::Ok);
    return list;
  }
  void Write(Context* c, Buffer* b, MapKind kind, size_t at, uint8_t value, size_t n) {
    MappedSubresource m;
    ASSERT_EQ(c->Map(b, 0, kind, &m), Result::Ok);
    std::memset(static_cast<uint8_t*>(m.data) + at, value, n);
    c->Unmap(b, 0);
  }

  Ref<Context> deferred;
};

TEST_F(Deferred, NothingHappensUntilTheListIsExecutedThenItHappensInOrder) {
  Ref<Texture2D> target = MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindRenderTarget);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, rtv.Out()), Result::Ok);
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  deferred->ClearRenderTargetView(rtv.Get(), red);
  deferred->SetPrimitiveTopology(Topology::LineList);
  deferred->Draw(2, 0);
  deferred->ClearRenderTargetView(rtv.Get(), blue);
  deferred->SetPrimitiveTopology(Topology::TriangleStrip);
  deferred->Draw(4, 0);
  EXPECT_EQ(target->GetBytes(0)[0], 0) << "recording touches nothing";
  EXPECT_EQ(context->GetDrawCount(), 0u);

  // Immediate work before the list runs first.
  context->Draw(1, 0);
  Ref<CommandList> list = Finish();
  context->ExecuteCommandList(list.Get(), false);
  context->Draw(3, 0);

  const std::vector<DrawRecord>& log = context->GetDrawLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].call.count, 1u);
  EXPECT_EQ(log[1].topology, Topology::LineList);
  EXPECT_EQ(log[2].topology, Topology::TriangleStrip);
  EXPECT_EQ(log[3].call.count, 3u);
  EXPECT_EQ(log[3].topology, Topology::Undefined) << "execution leaves the bindings cleared";
  EXPECT_EQ(target->GetBytes(0)[0], 0);
  EXPECT_EQ(target->GetBytes(0)[2], 255) << "the later clear wins";
  EXPECT_TRUE(deferred->GetDrawLog().empty());
}

// The clear count is what reached texels: a recorded clear counts where its
// list runs, once per run.
TEST_F(Deferred, ClearsCountWhereTheyWriteTexels) {
  Ref<Texture2D> target = MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindRenderTarget);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, rtv.Out()), Result::Ok);
  Ref<Texture2D> depth = MakeTexture(2, 2, Format::D24UnormS8Uint, kBindDepthStencil);
  Ref<DepthStencilView> dsv;
  ASSERT_EQ(device->CreateDepthStencilView(depth.Get(), nullptr, dsv.Out()), Result::Ok);
  const float red[4] = {1, 0, 0, 1};
  context->ClearRenderTargetView(rtv.Get(), red);
  context->ClearDepthStencilView(dsv.Get(), kClearDepth, 1.0f, 0);
  EXPECT_EQ(context->GetClearCount(), 2u);
  deferred->ClearRenderTargetView(rtv.Get(), red);
  deferred->ClearDepthStencilView(dsv.Get(), kClearStencil, 0.0f, 3);
  deferred->ClearRenderTargetView(rtv.Get(), red);
  EXPECT_EQ(deferred->GetClearCount(), 0u) << "recording writes nothing";
  EXPECT_EQ(context->GetClearCount(), 2u);
  Ref<CommandList> list = Finish();
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(context->GetClearCount(), 5u);
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(context->GetClearCount(), 8u);
  EXPECT_EQ(deferred->GetClearCount(), 0u);
}

TEST_F(Deferred, ExecutionStartsClearedAndCanRestoreTheCallersBindings) {
  deferred->Draw(1, 0);
  Ref<CommandList> list = Finish();
  context->SetPrimitiveTopology(Topology::PointList);
  context->ExecuteCommandList(list.Get(), true);
  context->Draw(1, 0);
  const std::vector<DrawRecord>& log = context->GetDrawLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].topology, Topology::Undefined) << "a list does not inherit the caller's state";
  EXPECT_EQ(log[1].topology, Topology::PointList) << "restored";
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(context->GetDrawCount(), 3u) << "a list may run again";
  context->ClearState();
}

// A list keeps what its binds named: every run binds the same objects to
// the same slots, up to the last slot of a table, and a bind without objects
// empties its slots.
TEST_F(Deferred, RecordedBindsReachTheirSlotsOnEveryRun) {
  Ref<Texture2D> picture = MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindShaderResource);
  Ref<ShaderResourceView> views[2];
  for (Ref<ShaderResourceView>& view : views)
    ASSERT_EQ(device->CreateShaderResourceView(picture.Get(), nullptr, view.Out()), Result::Ok);
  Ref<SamplerState> sampler;
  ASSERT_EQ(device->CreateSamplerState(SamplerDesc(), sampler.Out()), Result::Ok);
  Ref<Texture2D> targetTextures[2] = {MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindRenderTarget),
                                      MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindRenderTarget)};
  Ref<RenderTargetView> targets[2];
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(device->CreateRenderTargetView(targetTextures[i].Get(), nullptr, targets[i].Out()), Result::Ok);
  const uint8_t constantBytes[16] = {1, 2, 3};
  Ref<Buffer> constants = MakeBuffer(16, Usage::Default, kBindConstantBuffer, 0, constantBytes);
  Viewport viewport;
  viewport.width = 2;
  viewport.height = 1;
  Rect scissor;
  scissor.right = 1;
  scissor.bottom = 2;

  ShaderResourceView* viewPair[2] = {views[0].Get(), views[1].Get()};
  deferred->SetShaderResources(ShaderStage::Pixel, Context::kResourceSlots - 2, 2, viewPair);
  deferred->SetShaderResources(ShaderStage::Pixel, Context::kResourceSlots - 1, 1, nullptr);
  SamplerState* lastSampler = sampler.Get();
  deferred->SetSamplers(ShaderStage::Pixel, Context::kSamplerSlots - 1, 1, &lastSampler);
  Buffer* constantBuffer = constants.Get();
  deferred->SetConstantBuffers(ShaderStage::Vertex, Context::kConstantSlots - 1, 1, &constantBuffer);
  RenderTargetView* targetPair[2] = {targets[0].Get(), targets[1].Get()};
  deferred->SetRenderTargets(2, targetPair, nullptr);
  deferred->SetViewports(1, &viewport);
  deferred->SetScissorRects(1, &scissor);
  deferred->Draw(3, 0);
  deferred->SetRenderTargets(0, nullptr, nullptr);
  deferred->Draw(1, 0);
  Ref<CommandList> list = Finish();
  context->ExecuteCommandList(list.Get(), false);
  context->ExecuteCommandList(list.Get(), false);

  const std::vector<DrawRecord>& log = context->GetDrawLog();
  ASSERT_EQ(log.size(), 4u);
  const size_t pixel = static_cast<size_t>(ShaderStage::Pixel);
  const size_t vertex = static_cast<size_t>(ShaderStage::Vertex);
  for (size_t run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const DrawRecord& bound = log[run * 2];
    ASSERT_EQ(bound.shaderResources[pixel].size(), Context::kResourceSlots - 1);
    EXPECT_EQ(bound.shaderResources[pixel].back(), views[0]->GetSerial());
    ASSERT_EQ(bound.samplers.size(), Context::kSamplerSlots);
    EXPECT_EQ(bound.samplers.back(), sampler->GetSerial());
    ASSERT_EQ(bound.constantHashes[vertex].size(), Context::kConstantSlots);
    EXPECT_NE(bound.constantHashes[vertex].back(), 0u);
    EXPECT_EQ(bound.renderTargets[0], targets[0]->GetSerial());
    EXPECT_EQ(bound.renderTargets[1], targets[1]->GetSerial());
    EXPECT_EQ(bound.viewport.width, 2.0f);
    EXPECT_EQ(bound.viewport.height, 1.0f);
    EXPECT_EQ(bound.scissor.right, 1);
    EXPECT_EQ(bound.scissor.bottom, 2);
    const DrawRecord& unbound = log[run * 2 + 1];
    EXPECT_EQ(unbound.renderTargets[0], 0u) << "no targets empties every target slot";
    EXPECT_EQ(unbound.renderTargets[1], 0u);
  }
}

// A reset empties every slot however high it was set, and the stride and
// offset of a stream re-bound in place: on the immediate context, on a
// deferred one when its list is finished, and after an execution that
// restored the caller's bindings.
TEST_F(Deferred, EveryBindingIsEmptyAfterAReset) {
  Ref<Texture2D> texture =
      MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindShaderResource | kBindRenderTarget | kBindUnorderedAccess);
  Ref<Texture2D> depthTexture = MakeTexture(2, 2, Format::D24UnormS8Uint, kBindDepthStencil);
  Ref<ShaderResourceView> view;
  Ref<RenderTargetView> target;
  Ref<UnorderedAccessView> uav;
  Ref<DepthStencilView> depth;
  ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), nullptr, view.Out()), Result::Ok);
  ASSERT_EQ(device->CreateRenderTargetView(texture.Get(), nullptr, target.Out()), Result::Ok);
  ASSERT_EQ(device->CreateUnorderedAccessView(texture.Get(), nullptr, uav.Out()), Result::Ok);
  ASSERT_EQ(device->CreateDepthStencilView(depthTexture.Get(), nullptr, depth.Out()), Result::Ok);
  const uint8_t constantBytes[16] = {1};
  Ref<Buffer> constants = MakeBuffer(16, Usage::Default, kBindConstantBuffer, 0, constantBytes);
  Ref<Buffer> vertices = MakeBuffer(64, Usage::Default, kBindVertexBuffer);
  Ref<SamplerState> sampler;
  Ref<BlendState> blend;
  Ref<DepthStencilState> depthState;
  Ref<RasterizerState> rasterizer;
  ASSERT_EQ(device->CreateSamplerState(SamplerDesc(), sampler.Out()), Result::Ok);
  ASSERT_EQ(device->CreateBlendState(BlendDesc(), blend.Out()), Result::Ok);
  ASSERT_EQ(device->CreateDepthStencilState(DepthStencilDesc(), depthState.Out()), Result::Ok);
  ASSERT_EQ(device->CreateRasterizerState(RasterizerDesc(), rasterizer.Out()), Result::Ok);
  const ShaderStage stages[] = {ShaderStage::Vertex, ShaderStage::Pixel, ShaderStage::Compute};

  auto bindAll = [&](Context* c) {
    Buffer* cb = constants.Get();
    ShaderResourceView* srv = view.Get();
    SamplerState* s = sampler.Get();
    for (ShaderStage stage : stages) {
      c->SetConstantBuffers(stage, Context::kConstantSlots - 1, 1, &cb);
      c->SetShaderResources(stage, Context::kResourceSlots - 1, 1, &srv);
      c->SetSamplers(stage, Context::kSamplerSlots - 1, 1, &s);
    }
    UnorderedAccessView* u = uav.Get();
    c->SetUnorderedAccessViews(Context::kUavSlots - 1, 1, &u);
    RenderTargetView* targets[Context::kTargetSlots];
    std::fill(std::begin(targets), std::end(targets), target.Get());
    c->SetRenderTargets(Context::kTargetSlots, targets, depth.Get());
    Buffer* vb = vertices.Get();
    const uint32_t stride = 16, offset = 32;
    c->SetVertexBuffers(Context::kVertexSlots - 1, 1, &vb, &stride, &offset);
    // Slot 0 holds no buffer and is set to none again, with a stride.
    Buffer* none = nullptr;
    const uint32_t otherStride = 8, otherOffset = 4;
    c->SetVertexBuffers(0, 1, &none, &otherStride, &otherOffset);
    c->SetIndexBuffer(vb, Format::R16Uint, 2);
    const float factor[4] = {1, 1, 1, 1};
    c->SetBlendState(blend.Get(), factor, 1);
    c->SetDepthStencilState(depthState.Get(), 3);
    c->SetRasterizerState(rasterizer.Get());
    const Viewport viewport{0, 0, 2, 2, 0, 1};
    c->SetViewports(1, &viewport);
    const Rect scissor{0, 0, 1, 1};
    c->SetScissorRects(1, &scissor);
    c->SetPrimitiveTopology(Topology::TriangleList);
  };
  auto expectEmpty = [&](const Context* c) {
    for (ShaderStage stage : stages) {
      EXPECT_EQ(c->GetConstantBuffer(stage, Context::kConstantSlots - 1), nullptr);
      EXPECT_EQ(c->GetShaderResource(stage, Context::kResourceSlots - 1), nullptr);
      EXPECT_EQ(c->GetSampler(stage, Context::kSamplerSlots - 1), nullptr);
    }
    EXPECT_EQ(c->GetUnorderedAccessView(Context::kUavSlots - 1), nullptr);
    for (uint32_t slot = 0; slot < Context::kTargetSlots; ++slot)
      EXPECT_EQ(c->GetRenderTarget(slot), nullptr) << slot;
    EXPECT_EQ(c->GetDepthStencil(), nullptr);
    for (uint32_t slot : {0u, Context::kVertexSlots - 1}) {
      uint32_t stride = 1, offset = 1;
      EXPECT_EQ(c->GetVertexBuffer(slot, &stride, &offset), nullptr);
      EXPECT_EQ(stride, 0u) << slot;
      EXPECT_EQ(offset, 0u) << slot;
    }
    EXPECT_EQ(c->GetTopology(), Topology::Undefined);
    EXPECT_EQ(c->GetViewport().width, 0.0f);
  };
  // The immediate context's draw log shows the states the getters do not.
  auto expectEmptyDraw = [&] {
    context->ClearDrawLog();
    context->Draw(1, 0);
    ASSERT_EQ(context->GetDrawLog().size(), 1u);
    const DrawRecord& drawn = context->GetDrawLog()[0];
    EXPECT_EQ(drawn.blendState, 0u);
    EXPECT_EQ(drawn.depthStencilState, 0u);
    EXPECT_EQ(drawn.rasterizerState, 0u);
    EXPECT_EQ(drawn.stencilRef, 0u);
    EXPECT_EQ(drawn.scissor.right, 0);
    EXPECT_TRUE(drawn.samplers.empty());
    EXPECT_TRUE(drawn.unorderedAccess.empty());
  };

  {
    SCOPED_TRACE("immediate");
    bindAll(context.Get());
    context->ClearState();
    expectEmpty(context.Get());
    expectEmptyDraw();
    // Only a stream re-bound in place since the reset.
    Buffer* none = nullptr;
    const uint32_t stride = 8, offset = 4;
    context->SetVertexBuffers(0, 1, &none, &stride, &offset);
    context->ClearState();
    expectEmpty(context.Get());
  }
  {
    SCOPED_TRACE("deferred");
    bindAll(deferred.Get());
    Ref<CommandList> list = Finish();
    expectEmpty(deferred.Get());
    SCOPED_TRACE("restored");
    bindAll(context.Get());
    context->ExecuteCommandList(list.Get(), true);
    uint32_t stride = 0;
    EXPECT_EQ(context->GetVertexBuffer(Context::kVertexSlots - 1, &stride, nullptr), vertices.Get());
    EXPECT_EQ(stride, 16u) << "the caller's bindings are back";
    context->ClearState();
    expectEmpty(context.Get());
    expectEmptyDraw();
  }
}

// A recorded call keeps its captures inline or in a block of their own,
// survives the list growing, runs as often as asked and destroys each
// capture once.
TEST_F(Deferred, RecordedCallsKeepTheirCapturesThroughMovesAndDestroyThemOnce) {
  int calls = 0;
  std::array<uint64_t, 16> large = {};
  large[15] = 7;
  const auto shared = std::make_shared<int>(0);
  std::vector<RecordedCall> list;
  list.emplace_back([&calls](Context&) { ++calls; });
  list.emplace_back([&calls, large](Context&) { calls += static_cast<int>(large[15]); });
  static_assert(sizeof(large) > 56, "the second call does not fit inline");
  for (int i = 0; i < 20; ++i)
    list.emplace_back([&calls, shared](Context&) { ++calls; });
  for (int run = 0; run < 2; ++run)
    for (const RecordedCall& call : list)
      call(*context.Get());
  EXPECT_EQ(calls, 2 * (1 + 7 + 20));
  EXPECT_EQ(shared.use_count(), 21);
  list.clear();
  EXPECT_EQ(shared.use_count(), 1);
}

// Binds of more slots than a recorded call carries reach every slot too.
TEST_F(Deferred, RecordedBindsOfManySlotsReachEverySlot) {
  constexpr uint32_t kMany = 6;
  Ref<Texture2D> textures[kMany];
  Ref<ShaderResourceView> views[kMany];
  Ref<RenderTargetView> targets[kMany];
  ShaderResourceView* viewList[kMany];
  RenderTargetView* targetList[kMany];
  for (uint32_t i = 0; i < kMany; ++i) {
    textures[i] = MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindShaderResource | kBindRenderTarget);
    ASSERT_EQ(device->CreateShaderResourceView(textures[i].Get(), nullptr, views[i].Out()), Result::Ok);
    ASSERT_EQ(device->CreateRenderTargetView(textures[i].Get(), nullptr, targets[i].Out()), Result::Ok);
    viewList[i] = views[i].Get();
    targetList[kMany - 1 - i] = targets[i].Get();
  }
  const Viewport viewports[2] = {{0, 0, 3, 4, 0, 1}, {0, 0, 5, 6, 0, 1}};
  deferred->SetShaderResources(ShaderStage::Pixel, 1, kMany, viewList);
  deferred->SetRenderTargets(kMany, targetList, nullptr);
  deferred->SetViewports(2, viewports);
  deferred->Draw(1, 0);
  Ref<CommandList> list = Finish();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    context->ClearDrawLog();
    context->ExecuteCommandList(list.Get(), false);
    ASSERT_EQ(context->GetDrawLog().size(), 1u);
    const DrawRecord& drawn = context->GetDrawLog()[0];
    const std::vector<uint64_t>& bound = drawn.shaderResources[static_cast<size_t>(ShaderStage::Pixel)];
    ASSERT_EQ(bound.size(), kMany + 1);
    EXPECT_EQ(bound[0], 0u);
    for (uint32_t i = 0; i < kMany; ++i) {
      EXPECT_EQ(bound[i + 1], views[i]->GetSerial()) << i;
      EXPECT_EQ(drawn.renderTargets[i], targets[kMany - 1 - i]->GetSerial()) << i;
    }
    EXPECT_EQ(drawn.viewport.width, 3.0f);
  }
}

TEST_F(Deferred, RecordedDrawsNeverSeeBytesWrittenAfterThem) {
  Ref<Buffer> ring = MakeBuffer(256, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  Buffer* vbs[] = {ring.Get()};
  uint32_t stride = 16, offset = 0;
  deferred->SetVertexBuffers(0, 1, vbs, &stride, &offset);
  std::vector<std::string> seen;
  std::vector<uint8_t> blob = BuildProgramBlob(ShaderStage::Vertex, "Test.ReadRing", nullptr);
  Ref<VertexShader> vs;
  ASSERT_EQ(device->CreateVertexShader(blob.data(), blob.size(), vs.Out()), Result::Ok);
  RegisterProgramRoutine("Test.ReadRing", [&](Context& c, const DrawCall& call) {
    const uint8_t* bytes = c.GetVertexBuffer(0, nullptr, nullptr)->GetBytes(0);
    seen.push_back(std::string(1, static_cast<char>(bytes[call.start * 16])));
  });
  deferred->SetVertexProgram(vs.Get());

  // The usual ring: discard, then no-overwrite appends; the second append
  // also overwrites the bytes of the first draw after it was recorded.
  Write(deferred.Get(), ring.Get(), MapKind::WriteDiscard, 0, 'A', 16);
  deferred->Draw(1, 0);
  Write(deferred.Get(), ring.Get(), MapKind::WriteNoOverwrite, 16, 'B', 16);
  deferred->Draw(1, 1);
  Write(deferred.Get(), ring.Get(), MapKind::WriteNoOverwrite, 0, 'C', 16);
  deferred->Draw(1, 0);
  Write(deferred.Get(), ring.Get(), MapKind::WriteDiscard, 0, 'D', 16);
  deferred->Draw(1, 0);
  Ref<CommandList> list = Finish();

  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C", "D"}));
  const std::vector<DrawRecord>& log = context->GetDrawLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[0].vertexHash, log[2].vertexHash) << "same range, other bytes";
  EXPECT_EQ(ring->GetBytes(0)[0], 'D');
  EXPECT_EQ(ring->GetBytes(0)[16], 0xCD) << "the last discard starts from poisoned storage";

  // Running the list again gives the same bytes, and the immediate
  // context's own writes afterwards do not reach into the list.
  Write(context.Get(), ring.Get(), MapKind::WriteNoOverwrite, 0, 'X', 32);
  seen.clear();
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C", "D"}));
  RegisterProgramRoutine("Test.ReadRing", nullptr);
}

TEST_F(Deferred, UpdatesCopyTheCallersBytesAtRecording) {
  Ref<Buffer> vb = MakeBuffer(16, Usage::Default, kBindVertexBuffer);
  uint8_t bytes[16];
  std::memset(bytes, 1, sizeof bytes);
  deferred->UpdateSubresource(vb.Get(), 0, nullptr, bytes, 0, 0);
  std::memset(bytes, 2, sizeof bytes);
  Ref<Buffer> copy = MakeBuffer(16, Usage::Default, kBindVertexBuffer);
  deferred->CopyResource(copy.Get(), vb.Get());
  Ref<CommandList> list = Finish();
  vb.Reset(); // the list keeps what it refers to
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(copy->GetBytes(0)[15], 1);
}

TEST_F(Deferred, DeferredMapsAreOnlyDiscardAndNoOverwriteOfDynamicResources) {
  Ref<Buffer> staging = MakeBuffer(16, Usage::Staging, 0, kCpuAccessRead);
  Ref<Buffer> ring = MakeBuffer(16, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  MappedSubresource m;
  EXPECT_EQ(deferred->Map(staging.Get(), 0, MapKind::Read, &m), Result::InvalidArgument);
  EXPECT_EQ(deferred->Map(ring.Get(), 0, MapKind::Write, &m), Result::InvalidArgument);
  Write(deferred.Get(), ring.Get(), MapKind::WriteDiscard, 0, 5, 16);
  Ref<CommandList> list = Finish();
  EXPECT_EQ(ring->GetBytes(0)[0], 0);
  context->ExecuteCommandList(list.Get(), false);
  EXPECT_EQ(ring->GetBytes(0)[0], 5);
}

using DeferredDeathTest = Deferred;

TEST_F(DeferredDeathTest, NoOverwriteBeforeTheFirstDiscardOfAListStops) {
  Ref<Buffer> ring = MakeBuffer(16, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  MappedSubresource m;
  EXPECT_DEATH(deferred->Map(ring.Get(), 0, MapKind::WriteNoOverwrite, &m),
               "NO_OVERWRITE map of #[0-9]+ before its first DISCARD");
  // A discard in an earlier list does not count for the next one.
  Write(deferred.Get(), ring.Get(), MapKind::WriteDiscard, 0, 1, 1);
  Ref<CommandList> list = Finish();
  EXPECT_DEATH(deferred->Map(ring.Get(), 0, MapKind::WriteNoOverwrite, &m), "before its first DISCARD");
}

TEST_F(DeferredDeathTest, ImmediateOnlyCallsStopOnADeferredContext) {
  Ref<Query> q;
  ASSERT_EQ(device->CreateQuery(QueryKind::Occlusion, q.Out()), Result::Ok);
  uint64_t v;
  EXPECT_DEATH(deferred->GetData(q.Get(), &v, 8), "GetData on a deferred context");
  Ref<CommandList> list = Finish();
  EXPECT_DEATH(deferred->ExecuteCommandList(list.Get(), false), "ExecuteCommandList on a deferred context");
  EXPECT_DEATH(context->FinishCommandList(false, list.Out()), "FinishCommandList on the immediate context");
  Ref<Buffer> ring = MakeBuffer(16, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  MappedSubresource m;
  EXPECT_DEATH(
      {
        deferred->Map(ring.Get(), 0, MapKind::WriteDiscard, &m);
        deferred->FinishCommandList(false, list.Out());
      },
      "still mapped");
}

} // namespace
} // namespace gpu_test
