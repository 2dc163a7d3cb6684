// Tests of the shape entities: the shape block and its two kinds, the
// primitive's forced stage, seeds and references, the shape shader
// context's register counts, the registers a draw writes (checked by
// transforming points through them), user blocks, culling by the moved
// region and ordering by the local one in a whole plan, the refused frustum
// seed, and misdirected commands and dead handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/graphics/draw/HGShapeEntity.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace hg_shape_entity_test {

namespace {

using namespace KSHG;
using namespace plan_test;
using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;
namespace gpu = platform::gpu;

constexpr float kQuarterTurn = 1.5707964f;
constexpr KS_VECTOR4AL kWhite = {1, 1, 1, 1};

bool Same(const KS_VECTOR4AL& a, const KS_VECTOR4AL& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const KS_MATRIX44& a, const KS_MATRIX44& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

KS_MATRIX44 Identity() {
  KS_MATRIX44 m;
  KSMT::MatrixSetIdentity44(&m);
  return m;
}

// Uniform scale s, then a move by (x, y, z).
KS_MATRIX44 ScaleMove(float s, float x, float y, float z) {
  return {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {x, y, z, 1}}};
}

// What four consecutive registers, read as the rows of a transposed matrix,
// make of a row vector: each register's dot product with it.
KS_VECTOR4AL Through(const HGShaderConstantStaging& staging, uint32_t first, const KS_VECTOR4AL& p) {
  float out[4];
  for (uint32_t i = 0; i < 4; ++i) {
    float r[4];
    std::memcpy(r, staging.vertexBank[first + i], sizeof r);
    out[i] = r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3] * p.w;
  }
  return {out[0], out[1], out[2], out[3]};
}

KS_VECTOR4AL Register(const HGShaderConstantStaging& staging, uint32_t index) {
  KS_VECTOR4AL v;
  std::memcpy(&v, staging.vertexBank[index], sizeof v);
  return v;
}

void ExpectNear(const KS_VECTOR4AL& actual, const KS_VECTOR4AL& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
  EXPECT_NEAR(actual.w, expected.w, 1e-4f) << what;
}

// A box of half-size 1 around (0, 0, z).
HGAabb BoxAt(float z) { return HGAabb({-1, -1, z - 1, 1}, {1, 1, z + 1, 1}); }

struct Description : HGShapeDescription {
  uint32_t GetShaderSet() const override { return set; }
  uint32_t GetVertexEntity() const override { return mesh; }
  uint32_t GetSpareValue() const override { return spare; }
  uint32_t GetIndexCount() const override { return indices; }
  const HGRegion& GetRegion() const override { return *region; }
  uint32_t set = 0, mesh = 0, spare = 0, indices = 0;
  const HGRegion* region = nullptr;
};

// A shader set of a game class, noting the variant each bind asks for.
class VariantShaderSet : public HGShaderSetEntity {
public:
  VariantShaderSet(HGSystem* system, uint32_t handle, const HGShaderSetEntitySeed& seed, std::vector<int32_t>* asked)
      : HGShaderSetEntity(system, handle, seed), asked_(asked) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void GetPermutation(int32_t stage, uint32_t* context, uint32_t* vertexShader, uint32_t* fragmentShader,
                      uint32_t* declaration, int32_t variant) const override {
    asked_->push_back(variant);
    HGShaderSetEntity::GetPermutation(stage, context, vertexShader, fragmentShader, declaration, variant);
  }

private:
  std::vector<int32_t>* asked_;
};

class VariantShaderSetSeed : public HGShaderSetEntitySeed {
public:
  VariantShaderSetSeed(const HGShaderSetEntitySeed& stages, std::vector<int32_t>* a)
      : HGShaderSetEntitySeed(stages), asked(a) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<VariantShaderSet>(system, handle, *this, asked);
  }
  std::vector<int32_t>* asked;
};

KS_RUNTIME_CLASS(VariantShaderSet, "ShapeTestVariantShaderSet");
KS_RUNTIME_CLASS_BASE(VariantShaderSet, HGShaderSetEntity);

KSRF::KSRuntimeClass* VariantShaderSet::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<VariantShaderSet>::GetInstance();
}

// The shape kit a game would set up: the shape constants and context, a
// shader set using them at stage 8, a one-triangle mesh, and a camera at
// (0, 0, -5) looking along +z with a 90-degree square view from 1 to 101.
class ShapeTest : public PlanTest {
protected:
  void SetUp() override {
    PlanTest::SetUp();
    constants = Own(CreateShapeShaderConstantEntity(&System()));
    shapeContext = Own(CreateShapeShaderContextEntity(&System(), constants));
    vertexShader = Own(Bytecode(gpu::ShaderStage::Vertex, "Shape.VS"));
    fragmentShader = Own(Bytecode(gpu::ShaderStage::Pixel, "Shape.PS"));
    HGShaderSetEntitySeed seed(shapeContext);
    seed.SetPermutation(8, 0, vertexShader, fragmentShader);
    shaderSet = Own(CreateShaderSetEntity(&System(), seed));
    variantSet = Own(HGRecordCreate<VariantShaderSetSeed>(&System(), {}, seed, &askedVariants));
    mesh = Own(MakeMesh());
    camera = Own(CreateCameraEntity(&System()));
    RecordCameraPerspective(Recording(), camera, kQuarterTurn, 1.0f, 1.0f, 101.0f);
    RecordCameraPosition(Recording(), camera, {0, 0, -5, 1});
    Replay();
    context = HGNewDrawContext(&System(), device);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    HGDestroyDrawContext(context);
    PlanTest::TearDown();
  }

  uint32_t Bytecode(gpu::ShaderStage stage, const char* name) {
    blobs.push_back(gpu::BuildProgramBlob(stage, name, nullptr));
    const std::vector<uint8_t>& blob = blobs.back();
    return stage == gpu::ShaderStage::Vertex
               ? CreateVertexShaderEntity(&System(), blob.data(), static_cast<int32_t>(blob.size()))
               : CreateFragmentShaderEntity(&System(), blob.data(), static_cast<int32_t>(blob.size()));
  }
  uint32_t MakeMesh() {
    KSGR::KSVertexBuffer* vertices = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
    EXPECT_TRUE(vertices->Create("0123456789abcdef0123456789abcdef", 32, true));
    KSGR::KSIndexBuffer* indices = KSGR::KSNewGfxObject<KSGR::KSIndexBuffer>(nullptr, device);
    const uint16_t triangle[6] = {0, 1, 2, 2, 1, 0};
    EXPECT_TRUE(indices->Create(triangle, sizeof triangle));
    const uint32_t handle = CreateVertexEntity(&System(), vertices, 8, indices);
    KSGR::KSReleaseGfxObject(vertices);
    KSGR::KSReleaseGfxObject(indices);
    return handle;
  }
  uint32_t Shape(uint32_t indices, const HGRegion& region, uint32_t spare = 0) {
    return Own(CreateShapePrimitiveDrawEntity(&System(), shaderSet, mesh, spare, indices, region));
  }
  HGShapePrimitiveDrawEntity& Primitive(uint32_t handle) { return *Find<HGShapePrimitiveDrawEntity>(handle); }
  // A draw context inside the camera's block at stage 8.
  void BeginStage8() {
    context->Begin();
    context->SetCamera(camera);
    context->SetDrawStage(8);
  }
  std::vector<uint32_t> DrawnCounts() {
    std::vector<uint32_t> counts;
    for (const gpu::DrawRecord& record : Immediate()->GetDrawLog())
      counts.push_back(record.call.count);
    return counts;
  }

  std::vector<std::vector<uint8_t>> blobs;
  uint32_t constants = 0, shapeContext = 0, vertexShader = 0, fragmentShader = 0, shaderSet = 0, mesh = 0, camera = 0,
           variantSet = 0;
  std::vector<int32_t> askedVariants;
  HGDrawContext* context = nullptr;
};

TEST_F(ShapeTest, AShapeStartsAtIdentityInWhiteAndKinds69And70ReplaceWholeFields) {
  const uint32_t plain = Own(HGRecordCreate<HGShapeDrawEntitySeed>(&System(), {}, 0x3u, 0x6u));
  const uint32_t primitive = Shape(3, BoxAt(0));
  Replay();
  HGShapeDrawEntity* shape = Find<HGShapeDrawEntity>(plain);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(Find<HGShapePrimitiveDrawEntity>(plain), nullptr);
  EXPECT_EQ(shape->GetDrawStageMask(), 0x3u);
  EXPECT_EQ(shape->GetDrawGroupMask(), 0x6u);
  EXPECT_EQ(&shape->GetRegion(), &HGRegion::GetDefault());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&shape->GetShapeBlock()) % 16, 0u);
  for (uint32_t handle : {plain, primitive}) {
    const HGShapeDrawEntity& s = *Find<HGShapeDrawEntity>(handle);
    EXPECT_TRUE(Same(s.GetWorldMatrix(), Identity()));
    EXPECT_TRUE(Same(s.GetColour0(), kWhite));
    EXPECT_TRUE(Same(s.GetColour1(), kWhite));
  }

  const KS_MATRIX44 world = ScaleMove(2, 1, 2, 3);
  const KS_VECTOR4AL red = {1, 0, 0, 1}, clear = {0, 0, 0, 0.5f};
  for (uint32_t handle : {plain, primitive}) {
    RecordShapeWorldMatrix(Recording(), handle, world);
    RecordShapeColours(Recording(), handle, red, clear);
  }
  EXPECT_EQ(Replay().executed, 4u);
  for (uint32_t handle : {plain, primitive}) {
    const HGShapeDrawEntity& s = *Find<HGShapeDrawEntity>(handle);
    EXPECT_TRUE(Same(s.GetWorldMatrix(), world));
    EXPECT_TRUE(Same(s.GetColour0(), red)) << "one kind-70 command sets both colours";
    EXPECT_TRUE(Same(s.GetColour1(), clear));
  }

  // Payloads too short for their fields change nothing, not even the part
  // that arrived.
  Recording().BeginCommand(kHGCommandShapeSetWorldMatrix, plain);
  Recording().Write(KS_VECTOR4AL{9, 9, 9, 9}, 16);
  Recording().EndCommand();
  Recording().BeginCommand(kHGCommandShapeSetColours, plain);
  Recording().Write(KS_VECTOR4AL{9, 9, 9, 9}, 16);
  Recording().EndCommand();
  Replay();
  EXPECT_TRUE(Same(shape->GetWorldMatrix(), world));
  EXPECT_TRUE(Same(shape->GetColour0(), red));
  EXPECT_TRUE(Same(shape->GetColour1(), clear));
}

TEST_F(ShapeTest, APrimitiveKeepsItsSeedButAlwaysDrawsAtStage8) {
  Description description;
  const HGAabb box = BoxAt(4);
  description.set = shaderSet;
  description.mesh = mesh;
  description.spare = 0xABCD1234u;
  description.indices = 36;
  description.region = &box;
  const int32_t setReferences = Find<HGEntity>(shaderSet)->GetReferenceCount();
  const int32_t meshReferences = Find<HGEntity>(mesh)->GetReferenceCount();
  const uint32_t described = Own(CreateShapePrimitiveDrawEntity(&System(), description));
  // A seed asking for stages 0 to 7 and groups 1 and 2 keeps only its groups.
  const uint32_t direct = Own(HGRecordCreate<HGShapePrimitiveDrawEntitySeed>(&System(), {}, 0xFFu, 0x6u, shaderSet,
                                                                             mesh, 7u, 0u, HGRegion::GetDefault()));
  Replay();
  const HGShapePrimitiveDrawEntity& a = Primitive(described);
  EXPECT_EQ(a.GetDrawStageMask(), 256u);
  EXPECT_EQ(a.GetDrawGroupMask(), 0xFFFFFFFFu);
  EXPECT_EQ(a.GetShaderSet(), shaderSet);
  EXPECT_EQ(a.GetVertexEntity(), mesh);
  EXPECT_EQ(a.GetSpareValue(), 0xABCD1234u);
  EXPECT_EQ(a.GetIndexCount(), 36u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&a) % 16, 0u);
  // The region is the entity's own copy, of the seed's class.
  ASSERT_EQ(a.GetRegion().GetRuntimeClass(), box.GetRuntimeClass());
  EXPECT_NE(&a.GetRegion(), &box);
  EXPECT_EQ(std::memcmp(&static_cast<const HGAabb&>(a.GetRegion()).GetBox(), &box.GetBox(), sizeof box.GetBox()), 0);
  const HGShapePrimitiveDrawEntity& b = Primitive(direct);
  EXPECT_EQ(b.GetDrawStageMask(), 256u);
  EXPECT_EQ(b.GetDrawGroupMask(), 0x6u);
  EXPECT_EQ(b.GetRegion().GetRuntimeClass(), HGRegion::GetDefault().GetRuntimeClass());
  EXPECT_NE(&b.GetRegion(), &HGRegion::GetDefault());

  // A copied seed carries its own region, not a pointer into the original.
  const HGShapePrimitiveDrawEntitySeed seed(0, ~0u, shaderSet, mesh, 0, 3, box);
  const HGShapePrimitiveDrawEntitySeed copy(seed);
  const auto* inside = reinterpret_cast<const unsigned char*>(&copy);
  const auto* region = reinterpret_cast<const unsigned char*>(&copy.GetRegion());
  EXPECT_TRUE(region >= inside && region < inside + sizeof copy);
  EXPECT_EQ(copy.GetRegion().GetRuntimeClass(), box.GetRuntimeClass());

  // Each holds one reference on its set and mesh until it dies.
  EXPECT_EQ(Find<HGEntity>(shaderSet)->GetReferenceCount(), setReferences + 2);
  EXPECT_EQ(Find<HGEntity>(mesh)->GetReferenceCount(), meshReferences + 2);
  Release(described);
  Release(direct);
  Replay();
  EXPECT_EQ(Find<HGEntity>(shaderSet)->GetReferenceCount(), setReferences);
  EXPECT_EQ(Find<HGEntity>(mesh)->GetReferenceCount(), meshReferences);
}

TEST_F(ShapeTest, BindingTheShapeContextStagesFourteenVertexRegistersAndNoFragmentOnes) {
  EXPECT_EQ(Find<HGShapeShaderConstantEntity>(constants)->GetVertexRegisterCount(), 14u);
  EXPECT_EQ(Find<HGShapeShaderConstantEntity>(constants)->GetFragmentRegisterCount(), 0u);
  EXPECT_EQ(Find<HGShapeShaderContextEntity>(shapeContext)->GetConstants(),
            Find<HGShapeShaderConstantEntity>(constants));
  BeginStage8();
  HGShaderConstantStaging& staging = context->GetConstantStaging();
  staging.vertexCount = 40;
  staging.pixelCount = 9;
  context->SetShaderSet(shaderSet, 0);
  EXPECT_EQ(staging.vertexCount, 14u) << "reset to 0, then raised by Bind";
  EXPECT_EQ(staging.pixelCount, 0u);
  // Bind never lowers what is already staged.
  HGShapeShaderContextEntity* shape = Find<HGShapeShaderContextEntity>(shapeContext);
  staging.vertexCount = 20;
  staging.pixelCount = 3;
  shape->Bind(context, 0, shapeContext);
  EXPECT_EQ(staging.vertexCount, 20u);
  EXPECT_EQ(staging.pixelCount, 3u);
  staging.vertexCount = 2;
  shape->Bind(context, 0, shapeContext);
  EXPECT_EQ(staging.vertexCount, 14u);
  context->End();
}

TEST_F(ShapeTest, ADrawWritesRegistersZeroToThirteenAndDrawsItsIndices) {
  const uint32_t handle = Shape(6, BoxAt(0));
  RecordShapeWorldMatrix(Recording(), handle, ScaleMove(2, 0, 0, 10));
  RecordShapeColours(Recording(), handle, {0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0.5f});
  Replay();
  BeginStage8();
  Primitive(handle).Draw(*context, 0);
  const HGShaderConstantStaging& staging = context->GetConstantStaging();
  // Local (1, 0, 0) is world (2, 0, 10), 15 ahead of the camera: clip x 2
  // (unit focal length), z = (15 - near) x 101 / 100, w = 15.
  ExpectNear(Through(staging, 0, {1, 0, 0, 1}), {2, 0, 14 * 1.01f, 15}, "world x view x projection");
  ExpectNear(Through(staging, 0, {0, 1, 0, 1}), {0, 2, 14 * 1.01f, 15}, "world x view x projection");
  ExpectNear(Through(staging, 4, {1, 0, 0, 1}), {2, 0, 10, 1}, "world");
  ExpectNear(Through(staging, 4, {0, 0, 1, 0}), {0, 0, 2, 0}, "world");
  ExpectNear(Through(staging, 8, {0, 0, 0, 1}), {0, 0, -5, 1}, "camera world");
  ExpectNear(Through(staging, 8, {0, 0, 1, 0}), {0, 0, 1, 0}, "camera world");
  EXPECT_TRUE(Same(Register(staging, 12), {0.25f, 0.5f, 0.75f, 1}));
  EXPECT_TRUE(Same(Register(staging, 13), {0, 0, 0, 0.5f}));
  EXPECT_EQ(staging.vertexCount, 14u);
  EXPECT_EQ(context->GetVertexEntityHandle(), mesh);
  EXPECT_EQ(context->GetShaderContextHandle(), shapeContext);
  context->End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].call.count, 6u);
  EXPECT_EQ(log[0].call.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(log[0].topology, gpu::Topology::TriangleList);
  EXPECT_EQ(log[0].programs[static_cast<size_t>(gpu::ShaderStage::Vertex)], "Shape.VS");
  EXPECT_NE(log[0].indexHash, 0u);
}

TEST_F(ShapeTest, AGameShaderSetIsAskedForNoParticularVariant) {
  const uint32_t handle =
      Own(CreateShapePrimitiveDrawEntity(&System(), variantSet, mesh, 0, 3, HGRegion::GetDefault()));
  Replay();
  BeginStage8();
  Primitive(handle).Draw(*context, 0);
  EXPECT_EQ(context->GetShaderContextHandle(), shapeContext);
  context->End();
  EXPECT_EQ(askedVariants, (std::vector<int32_t>{-1}));
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{3}));
}

TEST_F(ShapeTest, AUserBlockIsDrawnInsteadOfTheEntitysAndLeavesItUnchanged) {
  const uint32_t handle = Shape(0, BoxAt(0));
  Replay();
  const HGShapeBlock own = Primitive(handle).GetShapeBlock();
  HGShapeBlock other;
  other.world = ScaleMove(1, 3, 0, 0);
  other.colour0 = {0, 1, 0, 1};
  other.colour1 = {0, 0, 1, 1};
  // At an address 4 past a 16-byte boundary: the entity may not assume more.
  alignas(16) unsigned char bytes[sizeof(HGShapeBlock) + 4];
  std::memcpy(bytes + 4, &other, sizeof other);
  BeginStage8();
  Primitive(handle).Draw(*context, reinterpret_cast<uintptr_t>(bytes + 4));
  const HGShaderConstantStaging& staging = context->GetConstantStaging();
  ExpectNear(Through(staging, 4, {0, 0, 0, 1}), {3, 0, 0, 1}, "the user block's world");
  EXPECT_TRUE(Same(Register(staging, 12), other.colour0));
  EXPECT_TRUE(Same(Register(staging, 13), other.colour1));
  EXPECT_EQ(std::memcmp(&Primitive(handle).GetShapeBlock(), &own, sizeof own), 0);
  // User value 0 goes back to the entity's own block.
  Primitive(handle).Draw(*context, 0);
  ExpectNear(Through(staging, 4, {0, 0, 0, 1}), {0, 0, 0, 1}, "the entity's own world");
  EXPECT_TRUE(Same(Register(staging, 12), kWhite));
  context->End();
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{0, 0})) << "index count 0 still draws, zero indices";
}

TEST_F(ShapeTest, WithoutACameraNothingIsBoundOrDrawn) {
  const uint32_t handle = Shape(3, BoxAt(0));
  Replay();
  context->Begin();
  context->SetDrawStage(8);
  Primitive(handle).Draw(*context, 0);
  EXPECT_EQ(context->GetShaderContextHandle(), 0u);
  EXPECT_EQ(context->GetVertexEntityHandle(), 0u);
  context->End();
  EXPECT_TRUE(DrawnCounts().empty());
}

// A whole frame: the shapes sit in one scene that two camera blocks draw,
// the first at every stage but 8, the second at stage 8 through an ordering
// table. Culling uses the moved region; ordering the local one.
TEST_F(ShapeTest, APlanDrawsShapesOnlyAtStage8CulledWhereTheyAreAndOrderedByTheirLocalRegion) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  const uint32_t ordering = Own(CreateOrderingTableCollectorFactoryEntity(&System(), 8, 0, 56));
  // Local depth 5 (bucket 1), but moved to depth 45 (bucket 6).
  const uint32_t near = Shape(3, BoxAt(0));
  RecordShapeWorldMatrix(Recording(), near, ScaleMove(1, 0, 0, 40));
  // Local and actual depth 25 (bucket 4).
  const uint32_t middle = Shape(6, BoxAt(20));
  // Local depth 25 as well, but moved behind the camera.
  const uint32_t behind = Shape(9, BoxAt(20));
  RecordShapeWorldMatrix(Recording(), behind, ScaleMove(1, 0, 0, -60));
  for (uint32_t shape : {middle, near, behind})
    RecordSceneAddEntity(Recording(), scene, shape);
  for (uint32_t stages : {~0x100u, 0x100u}) {
    Value(plan, Begin(kHGDrawPlanTargetCamera), camera);
    Value(plan, Add(kHGDrawPlanDrawStageMask), stages);
    Value(plan, Add(kHGDrawPlanCullingCamera), camera);
    Value(plan, Add(kHGDrawPlanCollectorFactory), ordering);
    Value(plan, Begin(kHGDrawPlanTargetScene), scene);
    Kind(plan, End(kHGDrawPlanTargetScene));
    Kind(plan, End(kHGDrawPlanTargetCamera));
  }
  Replay();
  EXPECT_EQ(Primitive(near).GetRegion().GetViewDepth(Find<HGCameraEntity>(camera)->GetViewMatrix()), 5.0f);
  std::vector<uint8_t> memory(64u << 10);
  HGDrawPlanWorkArea area;
  area.Make(memory.data(), memory.size());
  System().ExecuteDrawPlan(device, plan, &area, 16);
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{3, 6}));
  for (const gpu::DrawRecord& record : Immediate()->GetDrawLog())
    EXPECT_EQ(record.programs[static_cast<size_t>(gpu::ShaderStage::Vertex)], "Shape.VS");
}

TEST_F(ShapeTest, ARegionTooLargeForTheSeedIsRefusedWhenRecorded) {
  HGFrustum frustum;
  frustum.SetFromProjection(HGPerspectiveMatrix(1.0f, 1.0f, 1.0f, 2.0f));
  ASSERT_GT(frustum.GetSize(), kHGShapeRegionStorage);
  const uint32_t allocated = System().GetEntityManager().GetAllocatedCount();
  const uint64_t payload = Recording().GetUsedPayloadBytes();
  const uint64_t headers = Recording().GetUsedHeaderBytes();
  EXPECT_EQ(CreateShapePrimitiveDrawEntity(&System(), shaderSet, mesh, 0, 3, frustum), 0u);
  Description description;
  description.set = shaderSet;
  description.mesh = mesh;
  description.region = &frustum;
  EXPECT_EQ(CreateShapePrimitiveDrawEntity(&System(), description), 0u);
  EXPECT_EQ(System().GetEntityManager().GetAllocatedCount(), allocated) << "no handle taken";
  EXPECT_EQ(Recording().GetUsedPayloadBytes(), payload) << "nothing recorded";
  EXPECT_EQ(Recording().GetUsedHeaderBytes(), headers);
  // The largest regions that fit are accepted.
  const HGAabb box = BoxAt(0);
  EXPECT_NE(Shape(3, box), 0u);
  EXPECT_NE(Shape(3, HGRegion::GetDefault()), 0u);
  // A seed made directly around such a region is a programming error.
  alignas(HGShapePrimitiveDrawEntitySeed) unsigned char place[sizeof(HGShapePrimitiveDrawEntitySeed)];
  EXPECT_NE(PanicMessageOf([&] { new (place) HGShapePrimitiveDrawEntitySeed(0, ~0u, 0, 0, 0, 3, frustum); }), "");
  Replay();
}

// Commands meant for another member, and seeds naming dead or wrong-class
// entities: nothing changes, nothing crashes, and teardown finds no entity
// left (the fixture checks the heap).
TEST_F(ShapeTest, MisdirectedCommandsAndBadHandlesChangeNothing) {
  const uint32_t shape = Shape(3, BoxAt(0));
  const uint32_t scene = NewScene();
  const uint32_t dead = Own(CreateCameraEntity(&System()));
  Replay();
  Release(dead);
  owned.pop_back();
  Replay();
  ASSERT_EQ(System().GetEntity(dead), nullptr);
  const KS_MATRIX44 cameraView = Find<HGCameraEntity>(camera)->GetViewMatrix();

  // Shape kinds sent to a camera, a scene, the shape context and constants,
  // and a dead handle; other members' kinds sent to a shape.
  for (uint32_t target : {camera, scene, shapeContext, constants, dead}) {
    RecordShapeWorldMatrix(Recording(), target, ScaleMove(5, 5, 5, 5));
    RecordShapeColours(Recording(), target, {0, 0, 0, 0}, {0, 0, 0, 0});
  }
  RecordCameraWorldMatrix(Recording(), shape, ScaleMove(7, 7, 7, 7));
  RecordCameraSnapshot(Recording(), shape);
  RecordSceneAddEntity(Recording(), shape, camera);
  Replay();
  EXPECT_TRUE(Same(Find<HGCameraEntity>(camera)->GetViewMatrix(), cameraView));
  EXPECT_TRUE(Same(Primitive(shape).GetWorldMatrix(), Identity()));
  EXPECT_TRUE(Same(Primitive(shape).GetColour0(), kWhite));

  // Seeds naming a dead camera, a camera instead of a set or mesh, and a
  // camera instead of shape constants: held as none.
  const int32_t cameraReferences = Find<HGEntity>(camera)->GetReferenceCount();
  const uint32_t deadSet = Own(CreateShapePrimitiveDrawEntity(&System(), dead, camera, 0, 3, BoxAt(0)));
  const uint32_t wrongSet = Own(CreateShapePrimitiveDrawEntity(&System(), camera, dead, 0, 3, BoxAt(0)));
  const uint32_t badContext = Own(CreateShapeShaderContextEntity(&System(), camera));
  const uint32_t plainConstants = Own(CreateShaderConstantEntity(&System()));
  const uint32_t plainContext = Own(CreateShapeShaderContextEntity(&System(), plainConstants));
  Replay();
  for (uint32_t handle : {deadSet, wrongSet}) {
    EXPECT_EQ(Primitive(handle).GetShaderSet(), 0u);
    EXPECT_EQ(Primitive(handle).GetVertexEntity(), 0u);
  }
  EXPECT_EQ(Find<HGEntity>(camera)->GetReferenceCount(), cameraReferences) << "no reference taken on a wrong class";
  for (uint32_t handle : {badContext, plainContext}) {
    EXPECT_EQ(Find<HGShapeShaderContextEntity>(handle)->GetConstants(), nullptr);
    EXPECT_EQ(Find<HGShapeShaderContextEntity>(handle)->GetConstantHandle(), 0u);
  }
  BeginStage8();
  HGShaderConstantStaging& staging = context->GetConstantStaging();
  staging.vertexCount = 5;
  Find<HGShapeShaderContextEntity>(badContext)->Bind(context, 0, badContext);
  EXPECT_EQ(staging.vertexCount, 5u) << "a context without constants stages nothing";
  Primitive(deadSet).Draw(*context, 0);
  Primitive(wrongSet).Draw(*context, 0);
  context->End();
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{3, 3})) << "drawn with nothing bound";
}

TEST_F(ShapeTest, TheContextKeepsItsConstantsAliveUntilItDies) {
  const uint32_t ownConstants = CreateShapeShaderConstantEntity(&System());
  const uint32_t ownContext = CreateShapeShaderContextEntity(&System(), ownConstants);
  Replay();
  Release(ownConstants);
  Replay();
  ASSERT_NE(Find<HGShapeShaderConstantEntity>(ownConstants), nullptr) << "the context's reference";
  const size_t blocks = heap.LiveBlocks();
  Release(ownContext);
  Replay();
  EXPECT_EQ(Find<HGShapeShaderConstantEntity>(ownConstants), nullptr);
  EXPECT_EQ(heap.LiveBlocks(), blocks - 2);
}

} // namespace

} // namespace hg_shape_entity_test
