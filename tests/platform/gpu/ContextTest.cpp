#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/os/time/Clock.h"
#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

using ContextMaps = GpuTest;

TEST_F(ContextMaps, DiscardGivesFreshPoisonedStorageAndNoOverwriteKeepsIt) {
  Ref<Buffer> ring = MakeBuffer(64, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  MappedSubresource m;
  ASSERT_EQ(context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m), Result::Ok);
  for (uint32_t i = 0; i < 64; ++i)
    EXPECT_EQ(static_cast<uint8_t*>(m.data)[i], 0xCD) << i;
  std::memset(m.data, 0x11, 16);
  context->Unmap(ring.Get(), 0);

  ASSERT_EQ(context->Map(ring.Get(), 0, MapKind::WriteNoOverwrite, &m), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[15], 0x11) << "no-overwrite keeps the contents";
  std::memset(static_cast<uint8_t*>(m.data) + 16, 0x22, 16);
  context->Unmap(ring.Get(), 0);
  EXPECT_EQ(ring->GetBytes(0)[0], 0x11);
  EXPECT_EQ(ring->GetBytes(0)[31], 0x22);

  ASSERT_EQ(context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[0], 0xCD) << "discard forgets";
  context->Unmap(ring.Get(), 0);

  GpuConfig quiet;
  quiet.poisonMappedMemory = false;
  SetGpuConfig(quiet);
  ASSERT_EQ(context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[0], 0xCD) << "without poisoning the bytes are left as they were";
  context->Unmap(ring.Get(), 0);
}

TEST_F(ContextMaps, EachMapKindNeedsItsUsage) {
  Ref<Buffer> dynamic = MakeBuffer(64, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  Ref<Buffer> plain = MakeBuffer(64, Usage::Default, kBindVertexBuffer);
  Ref<Buffer> readBack = MakeBuffer(64, Usage::Staging, 0, kCpuAccessRead);
  Ref<Buffer> upload = MakeBuffer(64, Usage::Staging, 0, kCpuAccessWrite);
  Ref<Texture2D> dynamicTexture =
      MakeTexture(4, 4, Format::R8G8B8A8Unorm, kBindShaderResource, Usage::Dynamic, kCpuAccessWrite);
  struct Case {
    const char* what;
    Resource* resource;
    MapKind kind;
    Result expected;
  };
  const Case cases[] = {
      {"discard of dynamic", dynamic.Get(), MapKind::WriteDiscard, Result::Ok},
      {"no-overwrite of dynamic buffer", dynamic.Get(), MapKind::WriteNoOverwrite, Result::Ok},
      {"read of dynamic", dynamic.Get(), MapKind::Read, Result::InvalidArgument},
      {"discard of default", plain.Get(), MapKind::WriteDiscard, Result::InvalidArgument},
      {"write of default", plain.Get(), MapKind::Write, Result::InvalidArgument},
      {"read of staging", readBack.Get(), MapKind::Read, Result::Ok},
      {"write of read-back staging", readBack.Get(), MapKind::Write, Result::InvalidArgument},
      {"write of upload staging", upload.Get(), MapKind::Write, Result::Ok},
      {"read-write of upload staging", upload.Get(), MapKind::ReadWrite, Result::InvalidArgument},
      {"discard of dynamic texture", dynamicTexture.Get(), MapKind::WriteDiscard, Result::Ok},
      {"no-overwrite of dynamic texture", dynamicTexture.Get(), MapKind::WriteNoOverwrite, Result::InvalidArgument},
  };
  for (const Case& c : cases) {
    MappedSubresource m;
    EXPECT_EQ(context->Map(c.resource, 0, c.kind, &m), c.expected) << c.what;
    if (c.expected == Result::Ok) {
      EXPECT_NE(m.data, nullptr);
      context->Unmap(c.resource, 0);
    } else {
      EXPECT_EQ(m.data, nullptr);
    }
  }
  InjectFailure(CallKind::Map, 0, 1);
  MappedSubresource m;
  EXPECT_EQ(context->Map(dynamic.Get(), 0, MapKind::WriteDiscard, &m), Result::Failed);
  EXPECT_EQ(context->Map(dynamic.Get(), 0, MapKind::WriteDiscard, &m), Result::Ok);
  context->Unmap(dynamic.Get(), 0);
}

TEST_F(ContextMaps, RowPitchFollowsTheFormat) {
  struct Case {
    Format format;
    uint32_t width;
    uint32_t mip;
    uint32_t rowPitch;
  };
  const Case cases[] = {{Format::B8G8R8X8Unorm, 256, 0, 1024},
                        {Format::R16G16B16A16Float, 100, 1, 400},
                        {Format::BC1Unorm, 64, 2, 32},
                        {Format::R8Unorm, 33, 0, 33}};
  for (const Case& c : cases) {
    Texture2DDesc d;
    d.width = c.width;
    d.height = 16;
    d.mipLevels = c.mip + 1;
    d.format = c.format;
    d.usage = Usage::Staging;
    d.cpuAccessFlags = kCpuAccessRead | kCpuAccessWrite;
    Ref<Texture2D> t;
    ASSERT_EQ(device->CreateTexture2D(d, nullptr, t.Out()), Result::Ok);
    MappedSubresource m;
    ASSERT_EQ(context->Map(t.Get(), c.mip, MapKind::ReadWrite, &m), Result::Ok);
    EXPECT_EQ(m.rowPitch, c.rowPitch) << static_cast<int>(c.format);
    EXPECT_EQ(m.depthPitch, c.rowPitch * t->GetLayout(c.mip).rowCount);
    context->Unmap(t.Get(), c.mip);
  }
}

TEST_F(ContextMaps, UpdatesAndCopiesMoveTheRightBytes) {
  // 4×4 RGBA texture, rows numbered.
  Ref<Texture2D> source = MakeTexture(4, 4, Format::R8G8B8A8Unorm, kBindShaderResource);
  uint8_t rows[4][16];
  for (uint8_t y = 0; y < 4; ++y)
    std::memset(rows[y], 0x10 + y, 16);
  context->UpdateSubresource(source.Get(), 0, nullptr, rows, 16, 64);
  EXPECT_EQ(source->GetBytes(0)[3 * 16], 0x13);

  // A 2×1 box at (1, 2) with a caller pitch of 40 bytes.
  uint8_t patch[40 * 1];
  std::memset(patch, 0xEE, sizeof patch);
  Box box{1, 2, 0, 3, 3, 1};
  context->UpdateSubresource(source.Get(), 0, &box, patch, 40, 40);
  const uint8_t* s = source->GetBytes(0);
  EXPECT_EQ(s[2 * 16 + 3], 0x12);
  EXPECT_EQ(s[2 * 16 + 4], 0xEE);
  EXPECT_EQ(s[2 * 16 + 11], 0xEE);
  EXPECT_EQ(s[2 * 16 + 12], 0x12);

  Ref<Texture2D> copy = MakeTexture(4, 4, Format::R8G8B8A8Unorm, kBindShaderResource);
  context->CopyResource(copy.Get(), source.Get());
  EXPECT_EQ(std::memcmp(copy->GetBytes(0), source->GetBytes(0), 64), 0);

  // Region: source rows 0-1, columns 0-1 into the destination at (2, 2).
  Ref<Texture2D> target = MakeTexture(4, 4, Format::R8G8B8A8Unorm, kBindShaderResource);
  Box region{0, 0, 0, 2, 2, 1};
  context->CopySubresourceRegion(target.Get(), 0, 2, 2, 0, source.Get(), 0, &region);
  const uint8_t* t = target->GetBytes(0);
  EXPECT_EQ(t[2 * 16 + 7], 0);
  EXPECT_EQ(t[2 * 16 + 8], 0x10);
  EXPECT_EQ(t[3 * 16 + 15], 0x11);
  EXPECT_EQ(t[1 * 16 + 8], 0);

  // Buffers copy by bytes; staging read-back sees the copy.
  uint8_t data[32];
  for (uint8_t i = 0; i < 32; ++i)
    data[i] = i;
  Ref<Buffer> vb = MakeBuffer(32, Usage::Default, kBindVertexBuffer, 0, data);
  Ref<Buffer> back = MakeBuffer(32, Usage::Staging, 0, kCpuAccessRead);
  Box bytes{8, 0, 0, 16, 1, 1};
  context->CopySubresourceRegion(back.Get(), 0, 4, 0, 0, vb.Get(), 0, &bytes);
  MappedSubresource m;
  ASSERT_EQ(context->Map(back.Get(), 0, MapKind::Read, &m), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[3], 0);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[4], 8);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[11], 15);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[12], 0);
  context->Unmap(back.Get(), 0);
}

using ContextLog = GpuTest;

TEST_F(ContextLog, EachDrawRecordsWhatWasBound) {
  std::vector<uint8_t> vsBlob = BuildProgramBlob(ShaderStage::Vertex, "Test.VS", nullptr);
  std::vector<uint8_t> psBlob = BuildProgramBlob(ShaderStage::Pixel, "Test.PS", nullptr);
  Ref<VertexShader> vs;
  Ref<PixelShader> ps;
  ASSERT_EQ(device->CreateVertexShader(vsBlob.data(), vsBlob.size(), vs.Out()), Result::Ok);
  ASSERT_EQ(device->CreatePixelShader(psBlob.data(), psBlob.size(), ps.Out()), Result::Ok);
  Ref<Texture2D> target = MakeTexture(16, 16, Format::B8G8R8A8Unorm, kBindRenderTarget | kBindShaderResource);
  Ref<RenderTargetView> rtv;
  Ref<ShaderResourceView> srv;
  ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, rtv.Out()), Result::Ok);
  ASSERT_EQ(device->CreateShaderResourceView(target.Get(), nullptr, srv.Out()), Result::Ok);
  Ref<BlendState> blend;
  ASSERT_EQ(device->CreateBlendState(BlendDesc(), blend.Out()), Result::Ok);
  uint16_t indices[] = {5, 6, 7, 5, 7, 8};
  Ref<Buffer> ib = MakeBuffer(sizeof indices, Usage::Default, kBindIndexBuffer, 0, indices);
  std::vector<uint8_t> vertices(16 * 12);
  for (size_t i = 0; i < vertices.size(); ++i)
    vertices[i] = static_cast<uint8_t>(i);
  Ref<Buffer> vb =
      MakeBuffer(static_cast<uint32_t>(vertices.size()), Usage::Default, kBindVertexBuffer, 0, vertices.data());
  Ref<Buffer> cb = MakeBuffer(64, Usage::Dynamic, kBindConstantBuffer, kCpuAccessWrite);

  context->SetVertexProgram(vs.Get());
  context->SetPixelProgram(ps.Get());
  RenderTargetView* targets[] = {rtv.Get()};
  context->SetRenderTargets(1, targets, nullptr);
  ShaderResourceView* views[] = {srv.Get()};
  context->SetShaderResources(ShaderStage::Pixel, 2, 1, views);
  context->SetBlendState(blend.Get(), nullptr, 0x0FFFFFFF);
  Buffer* vbs[] = {vb.Get()};
  uint32_t stride = 12, offset = 0;
  context->SetVertexBuffers(0, 1, vbs, &stride, &offset);
  context->SetIndexBuffer(ib.Get(), Format::R16Uint, 0);
  Buffer* cbs[] = {cb.Get()};
  context->SetConstantBuffers(ShaderStage::Vertex, 1, 1, cbs);
  context->SetPrimitiveTopology(Topology::TriangleList);
  Viewport vp{0, 0, 16, 16, 0, 1};
  context->SetViewports(1, &vp);
  Rect scissor{1, 2, 3, 4};
  context->SetScissorRects(1, &scissor);

  context->DrawIndexed(6, 0, 0);
  context->Draw(3, 1);
  // Changing vertex 5 changes the indexed draw's hash; vertex 0 would not.
  vertices[5 * 12] ^= 0xFF;
  context->UpdateSubresource(vb.Get(), 0, nullptr, vertices.data(), 0, 0);
  context->DrawIndexed(6, 0, 0);
  vertices[5 * 12] ^= 0xFF;
  vertices[0] ^= 0xFF;
  context->UpdateSubresource(vb.Get(), 0, nullptr, vertices.data(), 0, 0);
  context->DrawIndexed(6, 0, 0);

  const std::vector<DrawRecord>& log = context->GetDrawLog();
  ASSERT_EQ(log.size(), 4u);
  const DrawRecord& r = log[0];
  EXPECT_EQ(r.call.kind, DrawKind::DrawIndexed);
  EXPECT_EQ(r.call.count, 6u);
  EXPECT_EQ(r.topology, Topology::TriangleList);
  EXPECT_EQ(r.programs[0], "Test.VS");
  EXPECT_EQ(r.programs[1], "Test.PS");
  EXPECT_EQ(r.renderTargets[0], rtv->GetSerial());
  EXPECT_EQ(r.renderTargets[1], 0u);
  EXPECT_EQ(r.shaderResources[1], (std::vector<uint64_t>{0, 0, srv->GetSerial()}));
  EXPECT_EQ(r.blendState, blend->GetSerial());
  EXPECT_EQ(r.viewport.width, 16.0f);
  EXPECT_EQ(r.scissor.bottom, 4);
  ASSERT_EQ(r.constantHashes[0].size(), 2u);
  EXPECT_EQ(r.constantHashes[0][0], 0u);
  EXPECT_NE(r.constantHashes[0][1], 0u);
  EXPECT_NE(r.indexHash, 0u);
  EXPECT_EQ(log[1].call.kind, DrawKind::Draw);
  EXPECT_EQ(log[1].indexHash, 0u);
  EXPECT_NE(log[2].vertexHash, log[0].vertexHash);
  EXPECT_EQ(log[3].vertexHash, log[0].vertexHash) << "vertex 0 is outside indices 5 to 8";
  EXPECT_EQ(context->GetDrawCount(), 4u);

  // Count-only mode keeps the counter and nothing else.
  context->ClearDrawLog();
  GpuConfig counting;
  counting.drawLog = DrawLogMode::CountOnly;
  SetGpuConfig(counting);
  context->Draw(3, 0);
  context->Dispatch(1, 1, 1);
  EXPECT_EQ(context->GetDrawCount(), 2u);
  EXPECT_TRUE(context->GetDrawLog().empty());
  context->ClearState();
}

TEST_F(ContextLog, OnlyRegisteredProgramsRunAndTheyWriteRealStorage) {
  std::vector<uint8_t> csBlob = BuildProgramBlob(ShaderStage::Compute, "Test.FillUav", nullptr);
  std::vector<uint8_t> otherBlob = BuildProgramBlob(ShaderStage::Compute, "Test.Unregistered", nullptr);
  Ref<ComputeShader> cs, other;
  ASSERT_EQ(device->CreateComputeShader(csBlob.data(), csBlob.size(), cs.Out()), Result::Ok);
  ASSERT_EQ(device->CreateComputeShader(otherBlob.data(), otherBlob.size(), other.Out()), Result::Ok);
  BufferDesc d{64, Usage::Default, kBindUnorderedAccess | kBindShaderResource, 0, kMiscBufferStructured, 4};
  Ref<Buffer> out;
  ASSERT_EQ(device->CreateBuffer(d, nullptr, out.Out()), Result::Ok);
  ViewDesc vd;
  vd.dimension = ViewDimension::Buffer;
  vd.elementCount = 16;
  Ref<UnorderedAccessView> uav;
  ASSERT_EQ(device->CreateUnorderedAccessView(out.Get(), &vd, uav.Out()), Result::Ok);
  int runs = 0;
  RegisterProgramRoutine("Test.FillUav", [&](Context& c, const DrawCall& call) {
    ++runs;
    Resource* r = c.GetUnorderedAccessView(0)->GetResource();
    std::memset(r->GetWritableBytes(0), static_cast<int>(call.groups[0]), 64);
  });
  UnorderedAccessView* uavs[] = {uav.Get()};
  context->SetUnorderedAccessViews(0, 1, uavs);
  context->SetComputeProgram(other.Get());
  context->Dispatch(7, 1, 1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(out->GetBytes(0)[0], 0);
  context->SetComputeProgram(cs.Get());
  context->Dispatch(7, 1, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(out->GetBytes(0)[63], 7);
  RegisterProgramRoutine("Test.FillUav", nullptr);
  context->Dispatch(9, 1, 1);
  EXPECT_EQ(runs, 1);
  context->ClearState();
}

TEST_F(ContextLog, QueriesAnswerTimestampsDisjointAndOcclusion) {
  ASSERT_TRUE(platform::os::SetClockConfig({platform::os::ClockMode::Virtual, 1.0}));
  Ref<Query> stamp, disjoint, occlusion;
  ASSERT_EQ(device->CreateQuery(QueryKind::Timestamp, stamp.Out()), Result::Ok);
  ASSERT_EQ(device->CreateQuery(QueryKind::TimestampDisjoint, disjoint.Out()), Result::Ok);
  ASSERT_EQ(device->CreateQuery(QueryKind::Occlusion, occlusion.Out()), Result::Ok);
  uint64_t value = 1;
  EXPECT_EQ(context->GetData(stamp.Get(), &value, 8), Result::NotReady) << "never ended";
  context->End(stamp.Get());
  ASSERT_EQ(context->GetData(stamp.Get(), &value, 8), Result::Ok);
  EXPECT_EQ(value, static_cast<uint64_t>(platform::os::PerformanceCounter()));
  EXPECT_EQ(context->GetData(stamp.Get(), &value, 16), Result::InvalidArgument);

  context->Begin(disjoint.Get());
  context->End(disjoint.Get());
  TimestampDisjointData data;
  ASSERT_EQ(context->GetData(disjoint.Get(), &data, sizeof data), Result::Ok);
  EXPECT_EQ(data.frequency, 1000000000u);
  EXPECT_EQ(data.disjoint, 0u);

  context->Begin(occlusion.Get());
  context->End(occlusion.Get());
  value = 99;
  ASSERT_EQ(context->GetData(occlusion.Get(), &value, 8), Result::Ok);
  EXPECT_EQ(value, 0u);
  InjectFailure(CallKind::QueryData, 0, 1);
  EXPECT_EQ(context->GetData(occlusion.Get(), &value, 8), Result::NotReady);
  EXPECT_EQ(context->GetData(occlusion.Get(), nullptr, 0), Result::Ok);
  ASSERT_TRUE(platform::os::SetClockConfig({platform::os::ClockMode::Real, 1.0}));
}

TEST_F(ContextLog, SeveralThreadsMayUseAContextInTurn) {
  for (int i = 0; i < 4; ++i) {
    std::thread t([&] { context->Draw(3, 0); });
    t.join();
  }
  EXPECT_EQ(context->GetDrawCount(), 4u);
}

TEST_F(ContextLog, BoundLayoutsStayAliveUntilTheSlotIsEmptied) {
  std::vector<SignatureElement> inputs = {{"POSITION", 0, Format::R32G32B32Float}};
  std::vector<uint8_t> vs = BuildProgramBlob(ShaderStage::Vertex, "Test.VS", &inputs);
  const InputElementDesc position{"POSITION", 0, Format::R32G32B32Float, 0, 0, InputClass::PerVertex, 0};
  // Nine layouts for the eight places the context holds them in: the ninth
  // takes over the first one's place.
  std::vector<InputLayout*> layouts(Context::kRetainedLayouts + 1);
  for (InputLayout*& layout : layouts)
    ASSERT_EQ(device->CreateInputLayout(&position, 1, vs.data(), vs.size(), &layout), Result::Ok);
  ASSERT_EQ(layouts.back()->GetSerial(), layouts.front()->GetSerial() + Context::kRetainedLayouts);
  for (InputLayout* layout : layouts)
    context->SetInputLayout(layout);
  for (InputLayout* layout : layouts)
    layout->Release();
  EXPECT_EQ(LiveObjectCount(ObjectKind::InputLayout), Context::kRetainedLayouts) << "the first was let go";

  // Binding a held layout again, and drawing with it, finds the live object.
  context->SetInputLayout(layouts[3]);
  EXPECT_EQ(context->GetInputLayout(), layouts[3]);
  context->Draw(3, 0);
  EXPECT_EQ(context->GetDrawLog().back().inputLayout, layouts[3]->GetSerial());

  context->SetInputLayout(nullptr);
  EXPECT_EQ(LiveObjectCount(ObjectKind::InputLayout), 0u);
  EXPECT_EQ(context->GetInputLayout(), nullptr);
}

using ContextDeathTest = GpuTest;

TEST_F(ContextDeathTest, TwoThreadsInsideOneContextStop) {
  std::vector<uint8_t> blob = BuildProgramBlob(ShaderStage::Compute, "Test.Hold", nullptr);
  Ref<ComputeShader> cs;
  ASSERT_EQ(device->CreateComputeShader(blob.data(), blob.size(), cs.Out()), Result::Ok);
  context->SetComputeProgram(cs.Get());
  EXPECT_DEATH(
      {
        std::atomic<bool> inside{false};
        // The routine keeps the first thread inside the context until the
        // second has come in.
        RegisterProgramRoutine("Test.Hold", [&](Context&, const DrawCall&) {
          inside = true;
          for (;;)
            std::this_thread::yield();
        });
        std::thread holder([&] { context->Dispatch(1, 1, 1); });
        while (!inside)
          std::this_thread::yield();
        context->SetPrimitiveTopology(Topology::PointList);
        holder.join();
      },
      "two threads inside one context at once");
  context->ClearState();
}

// The calls a draw makes have short inline forms; each still stops when
// another thread is inside the context.
TEST_F(ContextDeathTest, ShortFormsStopWhenAnotherThreadIsInside) {
  std::vector<uint8_t> blob = BuildProgramBlob(ShaderStage::Compute, "Test.Hold", nullptr);
  Ref<ComputeShader> cs;
  ASSERT_EQ(device->CreateComputeShader(blob.data(), blob.size(), cs.Out()), Result::Ok);
  std::vector<SignatureElement> inputs = {{"POSITION", 0, Format::R32G32B32Float}};
  std::vector<uint8_t> vs = BuildProgramBlob(ShaderStage::Vertex, "Test.VS", &inputs);
  const InputElementDesc position{"POSITION", 0, Format::R32G32B32Float, 0, 0, InputClass::PerVertex, 0};
  Ref<InputLayout> layout;
  ASSERT_EQ(device->CreateInputLayout(&position, 1, vs.data(), vs.size(), layout.Out()), Result::Ok);
  Ref<Buffer> ring = MakeBuffer(64, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  Buffer* const stream = ring.Get();
  const uint32_t stride = 12, offset = 24;
  MappedSubresource m;
  ASSERT_EQ(context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m), Result::Ok);
  context->Unmap(ring.Get(), 0);
  context->SetInputLayout(layout.Get());
  context->SetVertexBuffers(0, 1, &stream, &stride, &offset);
  context->SetComputeProgram(cs.Get());
  GpuConfig counting;
  counting.drawLog = DrawLogMode::CountOnly;
  SetGpuConfig(counting);

  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"bind of a held layout", [&] { context->SetInputLayout(layout.Get()); }},
      {"stream move", [&] { context->SetVertexBuffers(0, 1, &stream, &stride, &offset); }},
      {"no-overwrite map", [&] { context->Map(ring.Get(), 0, MapKind::WriteNoOverwrite, &m); }},
      {"counted draw", [&] { context->Draw(3, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(
        {
          std::atomic<bool> inside{false};
          RegisterProgramRoutine("Test.Hold", [&](Context&, const DrawCall&) {
            inside = true;
            for (;;)
              std::this_thread::yield();
          });
          std::thread holder([&] { context->Dispatch(1, 1, 1); });
          while (!inside)
            std::this_thread::yield();
          c.call();
          holder.join();
        },
        "two threads inside one context at once");
  }
  context->ClearState();
}

TEST_F(ContextDeathTest, MisusedMapsStop) {
  Ref<Buffer> ring = MakeBuffer(64, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite);
  EXPECT_DEATH(context->Unmap(ring.Get(), 0), "which is not mapped");
  MappedSubresource m;
  EXPECT_DEATH(
      {
        context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m);
        context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m);
      },
      "mapped twice");
  EXPECT_DEATH(context->Map(ring.Get(), 1, MapKind::WriteDiscard, &m), "has no subresource 1");
  EXPECT_DEATH(context->UpdateSubresource(ring.Get(), 0, nullptr, &m, 0, 0), "not of default usage");
}

} // namespace
} // namespace gpu_test
