// Tests of shader, vertex, constant-buffer, shader-context and shader-set
// entities: creation from seeds and objects, reference holding, stream rules
// and the fragment shader's two accepted kinds.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"

namespace {

using namespace KSHG;
namespace gpu = platform::gpu;
using resource_test::ResourceTest;

class ShaderEntityTest : public ResourceTest {
protected:
  std::vector<uint8_t> Blob(gpu::ShaderStage stage) { return gpu::BuildProgramBlob(stage, "Test.Shader", nullptr); }
};

TEST_F(ShaderEntityTest, BytecodeSeedsMakeTheirShaderOnTheRenderSide) {
  const std::vector<uint8_t> vs = Blob(gpu::ShaderStage::Vertex), ps = Blob(gpu::ShaderStage::Pixel),
                             cs = Blob(gpu::ShaderStage::Compute);
  const int32_t size = static_cast<int32_t>(vs.size());
  const uint32_t handles[] = {CreateVertexShaderEntity(&System(), vs.data(), size),
                              CreateFragmentShaderEntity(&System(), ps.data(), static_cast<int32_t>(ps.size())),
                              CreateComputeShaderEntity(&System(), cs.data(), static_cast<int32_t>(cs.size())),
                              CreateFragmentShaderEntity(&System(), vs.data(), size)};
  Replay();
  EXPECT_TRUE(Find<HGVertexShaderEntity>(handles[0])->GetShader()->IsValid());
  EXPECT_TRUE(Find<HGFragmentShaderEntity>(handles[1])->GetShader()->IsValid());
  EXPECT_TRUE(Find<HGComputeShaderEntity>(handles[2])->GetShader()->IsValid());
  // Vertex bytecode for a fragment shader: an object without a program.
  ASSERT_NE(Find<HGFragmentShaderEntity>(handles[3])->GetShader(), nullptr);
  EXPECT_FALSE(Find<HGFragmentShaderEntity>(handles[3])->GetShader()->IsValid());
  EXPECT_EQ(Find<HGVertexShaderEntity>(handles[1]), nullptr) << "lookups check the class";
  for (uint32_t handle : handles)
    Release(handle);
}

TEST_F(ShaderEntityTest, WrapThenCallerReleaseLeavesTheEntitySoleOwner) {
  KSGR::KSPixelShader* shader = System().NewPixelShader();
  const std::vector<uint8_t> ps = Blob(gpu::ShaderStage::Pixel);
  ASSERT_TRUE(shader->Write(ps.data(), static_cast<uint32_t>(ps.size())));
  KSGR::KSVertexShader* vertex = System().CreateVertexShader();
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const uint32_t handle = WrapPixelShader(&System(), shader);
  const uint32_t vertexHandle = WrapVertexShader(&System(), vertex);
  const uint32_t none = WrapComputeShader(&System(), nullptr);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before);
  KSGR::KSReleaseGfxObject(shader);
  KSGR::KSReleaseGfxObject(vertex);
  Replay();
  EXPECT_EQ(Find<HGFragmentShaderEntity>(handle)->GetShader()->GetRefCount(), 1);
  EXPECT_EQ(Find<HGComputeShaderEntity>(none)->GetShader(), nullptr);
  for (uint32_t h : {handle, vertexHandle, none})
    Release(h);
  Replay();
  EXPECT_EQ(LiveDeviceObjects(), 0u) << "the entity's release deleted the shader";
  EXPECT_EQ(allocators.bytecode.liveBlocks, 0u);
}

TEST_F(ShaderEntityTest, FragmentKindsConsumeTheirWordsAndChangeNothing) {
  const uint32_t handle = WrapPixelShader(&System(), nullptr);
  Replay();
  HGEntity* entity = System().GetEntity(handle);
  struct Case {
    uint32_t kind;
    uint32_t words;
  };
  for (const Case c : {Case{kHGCommandFragmentShader66, 2}, Case{kHGCommandFragmentShader67, 3}}) {
    uint8_t memory[256] = {};
    HGCommandBuffer buffer(memory, sizeof memory);
    buffer.BeginCommand(c.kind, handle);
    for (uint32_t i = 0; i < c.words + 2; ++i)
      buffer.Write<uint32_t>(0xA0 + i, 4);
    buffer.EndCommand();
    buffer.Terminate();
    buffer.Reset();
    ASSERT_TRUE(buffer.NextCommand());
    const uint8_t* start = buffer.GetPayloadPosition();
    buffer.SetPayloadPosition(start + 2); // an unaligned cursor is aligned first
    EXPECT_TRUE(entity->ExecuteCommand(c.kind, buffer)) << c.kind;
    EXPECT_EQ(buffer.GetPayloadPosition() - start, 4 + 4 * c.words) << c.kind;
    uint32_t next = 0;
    ASSERT_TRUE(buffer.Read(next, 4));
    EXPECT_EQ(next, 0xA1 + c.words) << "the word after the payload is untouched";
  }
  EXPECT_EQ(entity->GetReferenceCount(), 1);
  Release(handle);
}

TEST_F(ShaderEntityTest, VertexEntityStreamRules) {
  KSGR::KSVertexBuffer* buffers[3];
  for (KSGR::KSVertexBuffer*& b : buffers) {
    b = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
    ASSERT_TRUE(b->Create("abcdefgh", 8, true));
  }
  KSGR::KSIndexBuffer* indices = KSGR::KSNewGfxObject<KSGR::KSIndexBuffer>(nullptr, device);
  const int32_t strides[] = {12, 16};
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const uint32_t single = CreateVertexEntity(&System(), buffers[0], 20, nullptr);
  const uint32_t multi = CreateMultiStreamVertexEntity(&System(), buffers + 1, strides, 2, indices);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before);
  for (KSGR::KSVertexBuffer*& b : buffers)
    EXPECT_EQ(b->GetRefCount(), 2);
  Replay();
  HGVertexBaseEntity* one = Find<HGVertexBaseEntity>(single);
  HGVertexBaseEntity* two = Find<HGVertexBaseEntity>(multi);
  struct Case {
    HGVertexBaseEntity* entity;
    int32_t stream;
    KSGR::KSVertexBuffer* buffer;
    int32_t stride;
  };
  const Case cases[] = {{one, 0, buffers[0], 20}, {one, 1, nullptr, 0}, {one, -1, nullptr, 0}, {two, 0, buffers[1], 12},
                        {two, 1, buffers[2], 16}, {two, 2, nullptr, 0}, {two, 3, nullptr, 0},  {two, 4, nullptr, 0}};
  for (const Case& c : cases) {
    int32_t stride = -1;
    EXPECT_EQ(c.entity->GetVertexBuffer(5, c.stream, &stride), c.buffer) << c.stream;
    EXPECT_EQ(stride, c.stride) << c.stream;
    EXPECT_EQ(c.entity->GetVertexBuffer(0, c.stream), c.buffer) << c.stream;
    EXPECT_EQ(c.entity->GetVertexStride(0, c.stream), c.stride) << c.stream;
  }
  EXPECT_EQ(one->GetIndexBuffer(0), nullptr);
  EXPECT_EQ(two->GetIndexBuffer(7), indices);
  Release(single);
  Replay();
  EXPECT_EQ(buffers[0]->GetRefCount(), 1) << "only the vertex buffer was released";
  EXPECT_EQ(indices->GetRefCount(), 2);
  Release(multi);
  Replay();
  for (KSGR::KSVertexBuffer*& b : buffers)
    KSGR::KSReleaseGfxObject(b);
  KSGR::KSReleaseGfxObject(indices);
}

TEST_F(ShaderEntityTest, StreamCountsOutsideZeroToFourStop) {
  KSGR::KSVertexBuffer* streams[5] = {};
  const int32_t strides[5] = {};
  for (int32_t count : {-1, 5})
    EXPECT_NE(PanicMessageOf([&] { CreateMultiStreamVertexEntity(&System(), streams, strides, count, nullptr); }), "")
        << count;
  EXPECT_EQ(System().GetEntityManager().GetAllocatedCount(), 0u) << "no handle was taken";
}

TEST_F(ShaderEntityTest, ConstantBufferReportsTheSizeAskedFor) {
  const uint32_t handles[] = {CreateConstantBufferEntity(&System(), 64), CreateConstantBufferEntity(&System(), 20)};
  Replay();
  EXPECT_EQ(Find<HGConstantBufferEntity>(handles[0])->GetSize(), 64);
  EXPECT_EQ(Find<HGConstantBufferEntity>(handles[1])->GetSize(), 20);
  EXPECT_EQ(Find<HGConstantBufferEntity>(handles[1])->GetBuffer()->GetD3DObject()->GetDesc().byteWidth, 32u);
  for (uint32_t handle : handles)
    Release(handle);
}

class ShaderSetTest : public ShaderEntityTest {
protected:
  void SetUp() override {
    ShaderEntityTest::SetUp();
    context = CreateShaderContextEntity(&System());
    vertexShader = WrapVertexShader(&System(), nullptr);
    fragmentShader = WrapPixelShader(&System(), nullptr);
    declaration = WrapVertexDeclaration(&System(), nullptr);
    Replay();
  }
  int32_t Count(uint32_t handle) { return System().GetEntity(handle)->GetReferenceCount(); }

  uint32_t context = 0, vertexShader = 0, fragmentShader = 0, declaration = 0;
};

TEST_F(ShaderSetTest, SetHoldsOneReferencePerNamedHandleAndItsDeathFreesThem) {
  HGShaderSetEntitySeed seed(context);
  seed.SetPermutation(0, declaration, vertexShader, 0);
  seed.SetVertexShader(31, vertexShader);
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const uint32_t set = CreateShaderSetEntity(&System(), seed);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before);
  seed.SetVertexShader(0, fragmentShader); // the recorded copy is independent
  Replay();
  HGShaderSetEntity* entity = Find<HGShaderSetEntity>(set);
  ASSERT_NE(entity, nullptr);
  uint32_t c = 0, vs = 0, fs = 1, decl = 0;
  entity->GetPermutation(0, &c, &vs, &fs, &decl, 1);
  EXPECT_EQ(c, context);
  EXPECT_EQ(vs, vertexShader);
  EXPECT_EQ(fs, 0u) << "fragment shader 0 binds none";
  EXPECT_EQ(decl, declaration);
  EXPECT_EQ(entity->GetVertexShader(31), vertexShader);
  EXPECT_EQ(Count(context), 2);
  EXPECT_EQ(Count(vertexShader), 3);
  EXPECT_EQ(Count(declaration), 2);
  EXPECT_EQ(Count(fragmentShader), 1);

  // The creator lets go of the vertex shader: the set keeps it alive; the
  // set's death is the shader's.
  Release(vertexShader);
  Release(set);
  Replay();
  EXPECT_EQ(System().GetEntity(vertexShader), nullptr);
  EXPECT_EQ(Count(context), 1);
  for (uint32_t handle : {context, fragmentShader, declaration})
    Release(handle);
}

TEST_F(ShaderSetTest, DeadOrWrongClassHandlesCountAsNoneAndTakeNoReference) {
  const uint32_t stale = CreateShaderContextEntity(&System());
  Replay();
  Release(stale);
  Replay();
  HGShaderSetEntitySeed seed(vertexShader); // not a shader context
  seed.SetPermutation(2, fragmentShader, declaration, vertexShader);
  seed.SetFragmentShader(3, stale);
  seed.SetVertexDeclaration(4, 0x80000000u | 0x3F);
  const uint32_t set = CreateShaderSetEntity(&System(), seed);
  Replay();
  HGShaderSetEntity* entity = Find<HGShaderSetEntity>(set);
  EXPECT_EQ(entity->GetShaderContext(), 0u);
  EXPECT_EQ(entity->GetVertexDeclaration(2, 0), 0u);
  EXPECT_EQ(entity->GetVertexShader(2), 0u);
  EXPECT_EQ(entity->GetFragmentShader(2), 0u);
  EXPECT_EQ(entity->GetFragmentShader(3), 0u);
  EXPECT_EQ(entity->GetVertexDeclaration(4, 0), 0u);
  for (uint32_t handle : {vertexShader, fragmentShader, declaration})
    EXPECT_EQ(Count(handle), 1);
  for (uint32_t handle : {set, context, vertexShader, fragmentShader, declaration})
    Release(handle);
}

TEST_F(ShaderSetTest, StagesOutsideTheRangeStop) {
  HGShaderSetEntitySeed seed(context);
  for (int32_t stage : {-1, 32}) {
    EXPECT_NE(PanicMessageOf([&] { seed.SetVertexShader(stage, vertexShader); }), "") << stage;
    EXPECT_NE(PanicMessageOf([&] { (void)seed.GetFragmentShader(stage); }), "") << stage;
  }
  for (uint32_t handle : {context, vertexShader, fragmentShader, declaration})
    Release(handle);
}

} // namespace
