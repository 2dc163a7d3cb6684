// Tests of draw entities and the draw context: seeds and the default
// region, Begin and End in plan order, stage defaults, shader-set binding
// and its caches (checked on the stand-in's draw log), constants, cameras,
// targets, vertex entities and the system's choice of context.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"

namespace hg_draw_context_test {

namespace {

using namespace KSHG;
namespace gpu = platform::gpu;
using draw_test::DrawTest;
using HGDrawTest = DrawTest;

TEST_F(HGDrawTest, SeedsCarryTheMasksAndTheBaseHasTheSharedRegion) {
  const uint32_t plain = CreateDrawEntity(&System());
  const uint32_t staged = CreateDrawEntity(&System(), 0x11, 0x6);
  const uint32_t region = CreateRegionEntity(&System(), 0x2);
  Replay();
  HGDrawEntity* a = Find<HGDrawEntity>(plain);
  HGDrawEntity* b = Find<HGDrawEntity>(staged);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetDrawStageMask(), 0u);
  EXPECT_EQ(a->GetDrawGroupMask(), 0xFFFFFFFFu);
  EXPECT_EQ(b->GetDrawStageMask(), 0x11u);
  EXPECT_EQ(b->GetDrawGroupMask(), 0x6u);
  EXPECT_NE(Find<HGRegionEntity>(region), nullptr);
  EXPECT_EQ(Find<HGRegionEntity>(plain), nullptr);
  EXPECT_EQ(&a->GetRegion(), &b->GetRegion()) << "one shared region";
  HGFrustum frustum;
  frustum.SetFromProjection(HGPerspectiveMatrix(1.0f, 1.0f, 1.0f, 2.0f));
  EXPECT_EQ(a->GetRegion().ClassifyIn(frustum), kHGIntersecting);
  EXPECT_EQ(frustum.Classify(a->GetRegion()), kHGIntersecting);
  EXPECT_EQ(a->GetRegion().GetViewDepth(KSMT::KS_MATRIX44{}), 0.0f);
  // No kinds beyond the basic ones.
  uint8_t memory[64] = {};
  HGCommandBuffer reader(memory, sizeof memory);
  EXPECT_FALSE(a->ExecuteCommand(kHGCommandSceneAddEntity, reader));
  for (uint32_t handle : {plain, staged, region})
    Release(handle);
}

class HGDrawContextTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    context = HGNewDrawContext(&System(), device);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    HGDestroyDrawContext(context);
    DrawTest::TearDown();
  }
  // One indexed draw through the context, executed on the immediate
  // context; the record it left.
  gpu::DrawRecord DrawAndEnd(uint32_t indices = 3) {
    context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, indices);
    context->End();
    EXPECT_FALSE(Immediate()->GetDrawLog().empty());
    return Immediate()->GetDrawLog().empty() ? gpu::DrawRecord{} : Immediate()->GetDrawLog().back();
  }
  HGDrawContext* context = nullptr;
};

TEST_F(HGDrawContextTest, BeginTakesAQueuedDeferredContextAndResetsTheCache) {
  EXPECT_EQ(context->GetDeviceContext(), nullptr);
  EXPECT_EQ(context->GetDrawStage(), -1);
  EXPECT_EQ(context->GetBlendIndex(), 1);
  EXPECT_EQ(context->GetDepthStencilIndex(), 0);
  EXPECT_EQ(context->GetRasterizerIndex(), 2);
  EXPECT_EQ(context->GetTextureSlotVariant(15), -1);
  context->Begin();
  KSGR::KSDrawContext* deviceContext = context->GetDeviceContext();
  ASSERT_NE(deviceContext, nullptr);
  EXPECT_EQ(deviceContext->GetD3DContext()->GetContextKind(), gpu::ContextKind::Deferred);
  EXPECT_TRUE(deviceContext->IsFrameBegun());
  EXPECT_EQ(context->GetDrawStage(), -1);
  EXPECT_EQ(context->GetDrawGroupMask(), 0xFFFFFFFFu);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(context->GetConstantCacheKey()[i], 0xFE);
  context->SetDrawStage(33);
  EXPECT_EQ(context->GetDrawStageBit(), 2u) << "the bit wraps at 32";
  context->SetDrawGroupMask(0x5);
  EXPECT_EQ(context->GetDrawGroupMask(), 0x5u);
  context->End();
  EXPECT_EQ(context->GetDeviceContext(), nullptr);
  EXPECT_FALSE(deviceContext->IsFrameBegun());
}

TEST_F(HGDrawContextTest, ContextsExecuteInBeginOrderWhateverOrderTheyEnd) {
  HGDrawContext* second = HGNewDrawContext(&System(), device);
  context->Begin();
  second->Begin();
  const size_t before = Immediate()->GetDrawLog().size();
  second->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 6);
  second->End();
  EXPECT_EQ(Immediate()->GetDrawLog().size(), before) << "waits for the context begun first";
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), before + 2);
  EXPECT_EQ(log[before].call.count, 3u);
  EXPECT_EQ(log[before + 1].call.count, 6u);
  HGDestroyDrawContext(second);
}

TEST_F(HGDrawContextTest, StagesApplyTheirDefaultsAndOthersKeepThePrevious) {
  const uint64_t blend1 = states->GetBlendState(1)->GetD3DObject()->GetSerial();
  const uint64_t blend4 = states->GetBlendState(4)->GetD3DObject()->GetSerial();
  const uint64_t depth2 = states->GetDepthStencilState(2)->GetD3DObject()->GetSerial();
  struct Case {
    int32_t stage;
    uint64_t blend;
  };
  // Stage 5 follows 16 and keeps its blend state; 3 follows 8.
  const Case cases[] = {{0, blend1}, {4, blend1}, {8, blend1}, {3, blend1}, {16, blend4}, {5, blend4}, {24, blend4}};
  std::vector<uint64_t> alphaHashes;
  context->Begin();
  for (const Case& c : cases) {
    context->SetDrawStage(c.stage);
    context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  }
  context->End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log[i].blendState, cases[i].blend) << cases[i].stage;
    EXPECT_EQ(log[i].depthStencilState, depth2) << cases[i].stage;
    EXPECT_EQ(log[i].stencilRef, 1u) << cases[i].stage;
    const auto& pixel = log[i].constantHashes[static_cast<size_t>(gpu::ShaderStage::Pixel)];
    alphaHashes.push_back(pixel.size() > 1 ? pixel[1] : 0);
  }
  // The alpha test is off at 0 and 8 (and 3 after 8), on from 4, 16 and 24.
  EXPECT_NE(alphaHashes[0], alphaHashes[1]);
  EXPECT_EQ(alphaHashes[0], alphaHashes[2]);
  EXPECT_EQ(alphaHashes[2], alphaHashes[3]);
  EXPECT_EQ(alphaHashes[1], alphaHashes[4]);
  EXPECT_EQ(alphaHashes[4], alphaHashes[6]);
}

// A shader context that counts what the draw context tells it.
struct ContextCalls {
  int binds = 0, unbinds = 0, draws = 0;
  uint32_t lastVertexShader = 0;
};

class CountingShaderContext : public HGShaderContextEntity {
public:
  CountingShaderContext(HGSystem* system, uint32_t handle, ContextCalls* calls)
      : HGShaderContextEntity(system, handle), calls_(calls) {}
  void Bind(HGDrawContext* context, uint32_t vertexShader, uint32_t) override {
    ++calls_->binds;
    calls_->lastVertexShader = vertexShader;
    // Raises the staged counts as a game context would.
    context->GetConstantStaging().vertexCount = 2;
    context->GetConstantStaging().pixelCount = 1;
  }
  void Unbind() override { ++calls_->unbinds; }
  void PrepareDraw(HGDrawContext* context) override {
    ++calls_->draws;
    context->GetConstantStaging().vertexBank[0][0] = static_cast<uint8_t>(calls_->draws);
  }

private:
  ContextCalls* calls_;
};

class CountingShaderContextSeed : public HGEntitySeed {
public:
  explicit CountingShaderContextSeed(ContextCalls* c) : calls(c) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<CountingShaderContext>(system, handle, calls);
  }
  ContextCalls* calls;
};

class ShaderSetBindingTest : public HGDrawContextTest {
protected:
  void SetUp() override {
    HGDrawContextTest::SetUp();
    shaderContext = HGRecordCreate<CountingShaderContextSeed>(&System(), {}, &calls);
    vertexShader = Bytecode(gpu::ShaderStage::Vertex, "Draw.VS");
    fragmentShader = Bytecode(gpu::ShaderStage::Pixel, "Draw.PS");
    otherVertexShader = Bytecode(gpu::ShaderStage::Vertex, "Draw.VS2");
    HGShaderSetEntitySeed full(shaderContext);
    full.SetPermutation(0, 0, vertexShader, fragmentShader);
    full.SetPermutation(1, 0, otherVertexShader, fragmentShader);
    fullSet = CreateShaderSetEntity(&System(), full);
    HGShaderSetEntitySeed noFragment(shaderContext);
    noFragment.SetPermutation(0, 0, vertexShader, 0);
    vertexOnlySet = CreateShaderSetEntity(&System(), noFragment);
    Replay();
  }
  void TearDown() override {
    for (uint32_t handle : {fullSet, vertexOnlySet, shaderContext, vertexShader, fragmentShader, otherVertexShader})
      Release(handle);
    Replay();
    HGDrawContextTest::TearDown();
  }
  uint32_t Bytecode(gpu::ShaderStage stage, const char* name) {
    blobs.push_back(gpu::BuildProgramBlob(stage, name, nullptr));
    const std::vector<uint8_t>& blob = blobs.back();
    return stage == gpu::ShaderStage::Vertex
               ? CreateVertexShaderEntity(&System(), blob.data(), static_cast<int32_t>(blob.size()))
               : CreateFragmentShaderEntity(&System(), blob.data(), static_cast<int32_t>(blob.size()));
  }
  static const std::string& Program(const gpu::DrawRecord& record, gpu::ShaderStage stage) {
    return record.programs[static_cast<size_t>(stage)];
  }

  ContextCalls calls;
  std::vector<std::vector<uint8_t>> blobs;
  uint32_t shaderContext = 0, vertexShader = 0, fragmentShader = 0, otherVertexShader = 0;
  uint32_t fullSet = 0, vertexOnlySet = 0;
};

TEST_F(ShaderSetBindingTest, FirstBindAfterBeginBindsEverything) {
  context->Begin();
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 0) << "stage -1 after Begin binds nothing";
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 1);
  EXPECT_EQ(calls.lastVertexShader, vertexShader);
  EXPECT_EQ(context->GetShaderContextHandle(), shaderContext);
  HGShaderContextEntity* bound = Find<HGShaderContextEntity>(shaderContext);
  EXPECT_EQ(bound->boundVertexShader, Find<HGVertexShaderEntity>(vertexShader));
  EXPECT_EQ(bound->boundFragmentShader, Find<HGFragmentShaderEntity>(fragmentShader));
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Vertex), "Draw.VS");
  EXPECT_EQ(Program(record, gpu::ShaderStage::Pixel), "Draw.PS");
  EXPECT_EQ(calls.draws, 1);
  // The next execution starts from nothing: the same set binds again.
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 2);
  const gpu::DrawRecord again = DrawAndEnd();
  EXPECT_EQ(Program(again, gpu::ShaderStage::Vertex), "Draw.VS");
  // A stage outside 0 to 31 binds nothing either.
  context->Begin();
  context->SetDrawStage(40);
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 2);
  context->End();
}

TEST_F(ShaderSetBindingTest, TheSameSetTwiceReachesNeitherTheContextNorTheDevice) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  // Unbinding the device's shaders behind the draw context's back shows
  // whether the second bind touches the device.
  context->GetDeviceContext()->SetVertexShader(nullptr);
  context->GetDeviceContext()->SetPixelShader(nullptr);
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 1);
  EXPECT_EQ(calls.unbinds, 0);
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Vertex), "");
  EXPECT_EQ(Program(record, gpu::ShaderStage::Pixel), "");
}

TEST_F(ShaderSetBindingTest, OnlyWhatChangedReachesTheDevice) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  context->GetDeviceContext()->SetPixelShader(nullptr);
  context->SetDrawStage(1); // the same context and fragment shader, another vertex shader
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 1) << "the shader context did not change";
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Vertex), "Draw.VS2");
  EXPECT_EQ(Program(record, gpu::ShaderStage::Pixel), "") << "the fragment shader was not bound again";
}

TEST_F(ShaderSetBindingTest, FragmentShaderZeroBindsNone) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  context->SetShaderSet(vertexOnlySet, 0);
  EXPECT_EQ(context->GetFragmentShaderHandle(), 0u);
  EXPECT_EQ(Find<HGShaderContextEntity>(shaderContext)->boundFragmentShader, nullptr);
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Vertex), "Draw.VS");
  EXPECT_EQ(Program(record, gpu::ShaderStage::Pixel), "");
}

TEST_F(ShaderSetBindingTest, HandleZeroUnbindsOnlyWhatIsBound) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(0, 0);
  EXPECT_EQ(calls.unbinds, 0) << "nothing bound: nothing happens";
  context->SetShaderSet(fullSet, 0);
  context->SetShaderSet(0, 0);
  EXPECT_EQ(calls.unbinds, 1);
  EXPECT_EQ(context->GetShaderContext(), nullptr);
  EXPECT_EQ(context->GetVertexShaderHandle(), 0u);
  EXPECT_EQ(Find<HGShaderContextEntity>(shaderContext)->boundVertexShader, nullptr);
  EXPECT_EQ(context->GetConstantStaging().vertexShader, nullptr);
  // Binding again after the unbind is a fresh bind.
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(calls.binds, 2);
  context->SetShaderSet(0, 0);
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Vertex), "");
}

TEST_F(ShaderSetBindingTest, DeadAndWrongClassSetsCountAsNone) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  context->SetShaderSet(vertexShader, 0); // a shader, not a set
  EXPECT_EQ(calls.unbinds, 1);
  const uint32_t stale = 0x80000000u | 0x3F;
  context->SetShaderSet(stale, 0);
  EXPECT_EQ(calls.unbinds, 1) << "nothing left to unbind";
  context->End();
}

TEST_F(ShaderSetBindingTest, StagedConstantsGoUpWithEachDraw) {
  context->Begin();
  context->SetDrawStage(0);
  context->SetShaderSet(fullSet, 0);
  EXPECT_EQ(context->GetConstantStaging().vertexShader, Find<HGVertexShaderEntity>(vertexShader));
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->End();
  EXPECT_EQ(calls.draws, 2);
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), 2u);
  const auto& first = log[0].constantHashes[static_cast<size_t>(gpu::ShaderStage::Vertex)];
  const auto& second = log[1].constantHashes[static_cast<size_t>(gpu::ShaderStage::Vertex)];
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first[0], 0u);
  EXPECT_NE(first[0], second[0]) << "each draw uploads what its update staged";
  EXPECT_NE(log[0].constantHashes[static_cast<size_t>(gpu::ShaderStage::Pixel)][0], 0u);
}

// Sets that differ from the fixture's in one way each: another declaration,
// an all-zero triple, no shader context, no vertex program, and a vertex
// program whose bytecode the device refused.
class BindingChangesTest : public ShaderSetBindingTest {
protected:
  void SetUp() override {
    ShaderSetBindingTest::SetUp();
    firstDeclaration = Declaration(0);
    secondDeclaration = Declaration(4);
    const uint8_t garbage[16] = {1, 2, 3};
    refusedVertexShader = CreateVertexShaderEntity(&System(), garbage, sizeof garbage);
    firstSet = Set(shaderContext, firstDeclaration, vertexShader, fragmentShader);
    secondSet = Set(shaderContext, secondDeclaration, vertexShader, fragmentShader);
    zeroSet = Set(shaderContext, 0, 0, 0);
    contextlessSet = Set(0, firstDeclaration, vertexShader, fragmentShader);
    noVertexSet = Set(shaderContext, firstDeclaration, 0, fragmentShader);
    refusedSet = Set(shaderContext, firstDeclaration, refusedVertexShader, fragmentShader);
    Replay();
  }
  void TearDown() override {
    for (uint32_t handle : {firstSet, secondSet, zeroSet, contextlessSet, noVertexSet, refusedSet, firstDeclaration,
                            secondDeclaration, refusedVertexShader})
      Release(handle);
    Replay();
    ShaderSetBindingTest::TearDown();
  }
  uint32_t Declaration(uint16_t offset) {
    auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
    KSGR::KSVertexElement position = {0, offset, 2, 0, 0, 0, {}, 0};
    EXPECT_TRUE(declaration->Create(&position, 1));
    const uint32_t handle = WrapVertexDeclaration(&System(), declaration);
    KSGR::KSReleaseGfxObject(declaration);
    return handle;
  }
  uint32_t Set(uint32_t shaderContextHandle, uint32_t declaration, uint32_t vertex, uint32_t fragment) {
    HGShaderSetEntitySeed seed(shaderContextHandle);
    seed.SetPermutation(0, declaration, vertex, fragment);
    return CreateShaderSetEntity(&System(), seed);
  }
  uint64_t Binds() const { return context->GetDeviceContext()->GetBindCallCount(); }
  size_t Draws() { return Immediate()->GetDrawLog().size(); }

  uint32_t firstDeclaration = 0, secondDeclaration = 0, refusedVertexShader = 0;
  uint32_t firstSet = 0, secondSet = 0, zeroSet = 0, contextlessSet = 0, noVertexSet = 0, refusedSet = 0;
};

TEST_F(BindingChangesTest, TheDeviceHearsOneCallPerChange) {
  context->Begin();
  context->SetPermutation(0);
  uint64_t before = Binds();
  context->SetShaderSet(firstSet, -1);
  EXPECT_EQ(Binds() - before, 3u) << "vertex shader, pixel shader, declaration";
  before = Binds();
  context->SetShaderSet(secondSet, -1);
  EXPECT_EQ(Binds() - before, 1u) << "only the declaration changed";
  EXPECT_EQ(context->GetVertexDeclarationHandle(), secondDeclaration);
  EXPECT_EQ(calls.binds, 1);
  before = Binds();
  context->SetShaderSet(zeroSet, -1);
  EXPECT_EQ(Binds() - before, 3u) << "both shaders unbound, no declaration";
  EXPECT_EQ(context->GetVertexShaderHandle(), 0u);
  EXPECT_EQ(context->GetFragmentShaderHandle(), 0u);
  EXPECT_EQ(context->GetVertexDeclarationHandle(), 0u);
  EXPECT_EQ(context->GetDeviceContext()->GetCurrentVertexDeclaration(), nullptr);
  EXPECT_EQ(context->GetShaderContextHandle(), shaderContext) << "the context stays bound";
  context->End();
}

TEST_F(BindingChangesTest, ASortedRunOfDrawsCostsOneDeviceCallPerChange) {
  const uint32_t textures[2] = {CreateTexture2DEntity(&System(), 4, 4, 45, 1, nullptr),
                                CreateTexture2DEntity(&System(), 4, 4, 45, 1, nullptr)};
  Replay();
  const size_t drawsBefore = Draws();
  context->Begin();
  context->SetPermutation(0);
  const uint64_t before = Binds();
  uint64_t changes = 0;
  uint32_t lastSet = 0, lastTexture = 0;
  for (int i = 0; i < 64; ++i) {
    const uint32_t set = (i >> 4) & 1 ? secondSet : firstSet;
    const uint32_t texture = textures[(i >> 2) & 1];
    changes += set == lastSet ? 0 : lastSet == 0 ? 3 : 1; // after the first, only the declaration differs
    changes += texture == lastTexture ? 0 : 1;
    lastSet = set;
    lastTexture = texture;
    context->SetShaderSet(set, -1);
    context->SetTexture(0, texture);
    context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  }
  EXPECT_EQ(Binds() - before, changes);
  EXPECT_EQ(changes, 3u + 3u + 16u);
  context->End();
  EXPECT_EQ(Draws() - drawsBefore, 64u);
  for (uint32_t handle : textures)
    Release(handle);
}

TEST_F(BindingChangesTest, SetZeroWithoutAShaderContextKeepsEvenTheDeclaration) {
  context->Begin();
  context->SetPermutation(0);
  context->SetShaderSet(contextlessSet, -1);
  EXPECT_EQ(context->GetShaderContext(), nullptr);
  EXPECT_EQ(context->GetVertexShaderHandle(), 0u) << "no context: no shaders";
  EXPECT_EQ(context->GetVertexDeclarationHandle(), firstDeclaration) << "the declaration is looked at all the same";
  const uint64_t before = Binds();
  context->SetShaderSet(0, -1);
  EXPECT_EQ(Binds(), before);
  EXPECT_EQ(context->GetVertexDeclarationHandle(), firstDeclaration);
  EXPECT_NE(context->GetDeviceContext()->GetCurrentVertexDeclaration(), nullptr);
  context->End();
}

TEST_F(BindingChangesTest, ANewFragmentShaderRefreshesTheConstantCacheAndANewVertexShaderDoesNot) {
  context->Begin();
  context->SetPermutation(0);
  context->SetShaderSet(fullSet, -1);
  context->GetShaderConstantCache()[0] = 7;
  context->SetPermutation(1); // another vertex shader, the same fragment shader
  context->SetShaderSet(fullSet, -1);
  EXPECT_EQ(context->GetConstantCacheKey()[0], 7);
  context->SetPermutation(0);
  context->SetShaderSet(vertexOnlySet, -1); // fragment handle 0
  EXPECT_EQ(context->GetConstantCacheKey()[0], HGDrawContext::kStaleKeyByte);
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(Program(record, gpu::ShaderStage::Pixel), "") << "the pixel shader was unbound";
}

TEST_F(BindingChangesTest, DrawsWithoutAVertexProgramAreSkipped) {
  struct Case {
    const char* name;
    uint32_t set;
    bool drawn;
  };
  const Case cases[] = {{"full", firstSet, true},
                        {"empty vertex slot", noVertexSet, false},
                        {"refused bytecode", refusedSet, false},
                        {"no shader context", contextlessSet, false},
                        {"all zero", zeroSet, false}};
  for (const Case& c : cases) {
    const size_t before = Draws();
    context->Begin();
    context->SetPermutation(0);
    context->SetShaderSet(c.set, -1);
    context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
    void* vertices = reinterpret_cast<void*>(1);
    uint16_t* indices = nullptr;
    const bool mapped = context->BeginUserPrimitives(48, 3, &vertices, &indices);
    EXPECT_EQ(mapped, c.drawn) << c.name;
    if (mapped) {
      std::memset(vertices, 0, 48);
      indices[0] = 0, indices[1] = 1, indices[2] = 2;
      EXPECT_TRUE(context->EndUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3, 0)) << c.name;
    } else {
      EXPECT_EQ(vertices, nullptr) << c.name;
      EXPECT_FALSE(context->EndUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3, 0)) << c.name;
    }
    context->End();
    EXPECT_EQ(Draws() - before, c.drawn ? 2u : 0u) << c.name;
  }
  EXPECT_FALSE(Find<HGVertexShaderEntity>(refusedVertexShader)->GetShader()->IsValid()) << "the device refused it";
}

TEST_F(BindingChangesTest, UserPrimitivesRefuseWhatTheyCannotMap) {
  void* vertices = nullptr;
  uint16_t* indices = nullptr;
  EXPECT_FALSE(context->BeginUserPrimitives(16, 3, &vertices, &indices)) << "no device context before Begin";
  context->Begin();
  EXPECT_FALSE(context->BeginUserPrimitives(16, 3, nullptr, &indices)) << "no vertex pointer asked for";
  EXPECT_FALSE(context->BeginUserPrimitives(32753, 0, &vertices, nullptr)) << "32768 bytes once rounded";
  EXPECT_TRUE(context->BeginUserPrimitives(32752, 0, &vertices, nullptr));
  EXPECT_NE(vertices, nullptr);
  EXPECT_TRUE(context->EndUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 0, 0));
  context->End();
}

TEST_F(BindingChangesTest, ACommitWithNothingBoundUploadsNothing) {
  context->CommitShaderConstants(); // before Begin: no device context at all
  context->Begin();
  context->GetConstantStaging().vertexCount = 4;
  context->CommitShaderConstants();
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->End();
  const gpu::DrawRecord& record = Immediate()->GetDrawLog().back();
  const auto& vertexConstants = record.constantHashes[static_cast<size_t>(gpu::ShaderStage::Vertex)];
  EXPECT_TRUE(vertexConstants.empty() || vertexConstants[0] == 0u) << "no vertex shader owns the constants";
}

TEST_F(BindingChangesTest, HundredFramesLeaveTheLiveDeviceObjectsFlat) {
  const uint32_t colour = CreateSurfaceEntity(&System(), 8, 8, 7, 0, nullptr);
  Replay();
  auto frame = [&] {
    context->Begin();
    context->SetPermutation(0);
    context->SetShaderSet(firstSet, -1);
    const uint32_t colours[4] = {colour, 0, 0, 0};
    context->SetSurfaces(colours, 0);
    context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
    context->RestoreSurfaces();
    context->SetShaderSet(secondSet, -1);
    context->End();
    device->EndFrame(true);
  };
  frame();
  const size_t live = LiveDeviceObjects();
  const size_t standIns = gpu::LiveObjectTotal();
  for (int i = 0; i < 100; ++i)
    frame();
  EXPECT_EQ(LiveDeviceObjects(), live);
  EXPECT_EQ(gpu::LiveObjectTotal(), standIns);
  Release(colour);
}

TEST_F(BindingChangesTest, TheDeclarationSavedAtBeginTakesNoReference) {
  // Pooled device contexts keep the declaration their last list bound: after
  // a few frames every one of them holds this one.
  KSGR::KSVertexDeclaration* declaration = Find<HGVertexDeclarationEntity>(firstDeclaration)->GetDeclaration();
  auto frame = [&] {
    context->Begin();
    context->SetPermutation(0);
    context->SetShaderSet(firstSet, -1);
    context->End();
    device->EndFrame(true);
  };
  for (int i = 0; i < 16; ++i)
    frame();
  const int32_t references = declaration->GetRefCount();
  context->Begin();
  EXPECT_EQ(context->GetSavedVertexDeclaration(), declaration);
  context->End();
  device->EndFrame(true);
  for (int i = 0; i < 20; ++i)
    frame();
  EXPECT_EQ(declaration->GetRefCount(), references);
}

TEST_F(BindingChangesTest, SetVertexBindsEveryTime) {
  KSGR::KSVertexBuffer* vertices = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(vertices->Create("0123456789abcdef", 16, true));
  const uint32_t entity = CreateVertexEntity(&System(), vertices, 8, nullptr);
  KSGR::KSReleaseGfxObject(vertices);
  Replay();
  context->Begin();
  uint64_t before = Binds();
  context->SetVertex(entity, -1);
  const uint64_t once = Binds() - before;
  EXPECT_EQ(once, 2u) << "stream 0 and the index buffer; streams 1 to 3 keep theirs";
  before = Binds();
  context->SetVertex(entity, -1);
  EXPECT_EQ(Binds() - before, once);
  before = Binds();
  context->SetVertex(0, -1);
  EXPECT_EQ(Binds() - before, 5u) << "four streams and the index buffer";
  context->End();
  Release(entity);
}

TEST_F(BindingChangesTest, TargetsUnbindThePixelResourcesOnceAndRestoreForgetsTheTextures) {
  const uint32_t texture = CreateTexture2DEntity(&System(), 4, 4, 45, 1, nullptr); // BGRA
  const uint32_t first = CreateSurfaceEntity(&System(), 8, 8, 7, 0, nullptr);
  const uint32_t second = CreateSurfaceEntity(&System(), 8, 8, 7, 0, nullptr);
  Replay();
  context->Begin();
  gpu::Context* d3d = context->GetDeviceContext()->GetD3DContext();
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3); // binds the saved targets
  uint64_t before = Binds();
  context->SetTexture(0, texture);
  context->SetTexture(0, texture);
  context->SetTexture(16, texture); // past the last slot
  EXPECT_EQ(Binds() - before, 1u);
  EXPECT_EQ(context->GetTextureSlotHandle(0), texture);
  ASSERT_NE(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 0), nullptr);
  const uint32_t colours[4] = {first, 0, 0, 0};
  context->SetSurfaces(colours, 0);
  EXPECT_EQ(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 0), nullptr) << "the first change unbinds them";
  context->SetTexture(3, texture);
  const uint32_t others[4] = {second, 0, 0, 0};
  context->SetSurfaces(others, 0);
  EXPECT_NE(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 3), nullptr) << "only once before the next draw";
  context->RestoreSurfaces();
  for (uint32_t slot = 0; slot < kHGTextureSlots; ++slot)
    EXPECT_EQ(context->GetTextureSlotHandle(slot), 0u) << slot;
  before = Binds();
  context->SetTexture(0, texture);
  EXPECT_EQ(Binds() - before, 1u) << "the next bind of any slot reaches the device";
  context->SetTexture(0, 0x80000000u | 0x3D); // dead: binds none
  EXPECT_EQ(context->GetTextureSlotHandle(0), 0u);
  EXPECT_EQ(d3d->GetShaderResource(gpu::ShaderStage::Pixel, 0), nullptr);
  context->SetTexture(1, texture);
  context->End();
  // The next list starts on a device context without textures.
  context->Begin();
  EXPECT_EQ(context->GetTextureSlotHandle(1), 0u);
  before = Binds();
  context->SetTexture(1, texture);
  EXPECT_EQ(Binds() - before, 1u);
  context->End();
  for (uint32_t handle : {texture, first, second})
    Release(handle);
}

TEST_F(HGDrawContextTest, CameraLookupCountsDeadHandlesAsNone) {
  const uint32_t camera = CreateCameraEntity(&System());
  Replay();
  context->Begin();
  context->SetCamera(camera);
  EXPECT_EQ(context->GetCamera(), Find<HGCameraEntity>(camera));
  context->SetCamera(0x80000000u | 0x30);
  EXPECT_EQ(context->GetCamera(), nullptr);
  context->SetCamera(0);
  EXPECT_EQ(context->GetCameraHandle(), 0u);
  context->End();
  Release(camera);
}

TEST_F(HGDrawContextTest, TargetSurfacesMakeStorageOnDemandAndRestoreGivesItBack) {
  const uint32_t colour = CreateSurfaceEntity(&System(), 16, 16, 7, 0, nullptr);
  const uint32_t depth = CreateSurfaceEntity(&System(), 16, 16, 20, 0, nullptr);
  const uint32_t notSurface = CreateCameraEntity(&System());
  Replay();
  context->Begin();
  // Restoring with nothing bound only rebinds the saved targets.
  context->RestoreTargetSurfaces();
  for (uint32_t slot = 0; slot < 4; ++slot)
    EXPECT_EQ(context->GetDeviceContext()->GetRenderTarget(slot), context->GetSavedColourTarget(slot));
  const uint32_t colours[4] = {colour, 0, notSurface, 0};
  context->SetTargetSurfaces(colours, depth);
  EXPECT_EQ(context->GetColourTargetHandle(0), colour);
  EXPECT_EQ(context->GetColourTargetHandle(2), 0u) << "not a surface entity";
  EXPECT_EQ(context->GetDeviceContext()->GetRenderTarget(0), Find<HGSurfaceEntity>(colour)->GetSurface());
  EXPECT_EQ(context->GetDeviceContext()->GetRenderTarget(4), Find<HGSurfaceEntity>(depth)->GetSurface());
  EXPECT_TRUE(Find<HGSurfaceEntity>(colour)->IsOnDemand());
  context->RestoreTargetSurfaces();
  EXPECT_FALSE(Find<HGSurfaceEntity>(colour)->IsOnDemand());
  EXPECT_FALSE(Find<HGSurfaceEntity>(depth)->IsOnDemand());
  EXPECT_EQ(context->GetColourTargetHandle(0), 0u);
  EXPECT_EQ(context->GetDepthTargetHandle(), 0u);
  EXPECT_EQ(context->GetDeviceContext()->GetRenderTarget(0), context->GetSavedColourTarget(0));
  context->End();
  for (uint32_t handle : {colour, depth, notSurface})
    Release(handle);
}

TEST_F(HGDrawContextTest, VertexEntityBindsItsStreamsAndZeroUnbindsThem) {
  KSGR::KSVertexBuffer* vertices = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(vertices->Create("0123456789abcdef0123456789abcdef", 32, true));
  KSGR::KSIndexBuffer* indices = KSGR::KSNewGfxObject<KSGR::KSIndexBuffer>(nullptr, device);
  const uint16_t triangle[3] = {0, 1, 2};
  ASSERT_TRUE(indices->Create(triangle, sizeof triangle));
  const uint32_t entity = CreateVertexEntity(&System(), vertices, 8, indices);
  KSGR::KSReleaseGfxObject(vertices);
  KSGR::KSReleaseGfxObject(indices);
  Replay();
  context->Begin();
  context->SetVertexEntity(entity, 0);
  EXPECT_EQ(context->GetVertexEntityHandle(), entity);
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->SetVertexEntity(0, 0);
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->SetVertexEntity(entity, 0);
  context->SetVertexEntity(0x80000000u | 0x3C, 0); // dead: unbinds like 0
  context->DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  context->End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].vertexHash, 0u);
  EXPECT_NE(log[0].indexHash, 0u);
  EXPECT_NE(log[1].vertexHash, log[0].vertexHash);
  EXPECT_NE(log[1].indexHash, log[0].indexHash);
  EXPECT_EQ(log[2].vertexHash, log[1].vertexHash);
  EXPECT_EQ(log[2].indexHash, log[1].indexHash);
  Release(entity);
}

TEST_F(HGDrawContextTest, ViewportAndScissorReachTheDevice) {
  context->Begin();
  context->SetViewport({10, 20, 110, 70}, 0.25f, 0.75f);
  context->SetScissorBox({1, 2, 3, 4});
  const gpu::DrawRecord record = DrawAndEnd();
  EXPECT_EQ(record.viewport.x, 10.0f);
  EXPECT_EQ(record.viewport.width, 100.0f);
  EXPECT_EQ(record.viewport.height, 50.0f);
  EXPECT_EQ(record.viewport.maxDepth, 0.75f);
  EXPECT_EQ(record.scissor.bottom, 4);
}

TEST_F(HGDrawTest, SystemMakesAPlainContextWithoutAFactory) {
  const uint32_t maker = CreateDrawContextFactoryEntity(&System());
  const uint32_t camera = CreateCameraEntity(&System());
  Replay();
  for (uint32_t handle : {0u, maker, camera, 0x80000000u | 0x3F}) {
    HGDrawContext* made = System().CreateDrawContext(handle);
    ASSERT_NE(made, nullptr) << handle;
    EXPECT_EQ(made->GetSystem(), &System());
    EXPECT_EQ(made->GetDrawDevice(), device);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % HGDrawContext::kAlignment, 0u);
    HGDestroyDrawContext(made);
  }
  Release(maker);
  Release(camera);
}

} // namespace

} // namespace hg_draw_context_test
