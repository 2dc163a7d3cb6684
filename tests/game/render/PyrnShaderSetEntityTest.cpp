// Tests of the game's shader sets: the seeds' sizes and whole copy into the
// creation command, the edge pair chosen by the instanced flag, references
// taken and dropped per occurrence, handles of the wrong class, and
// permutations out of range.
#include "game/render/PyrnShaderSetEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "tests/game/res/ShaderTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace PyrnShaderSetEntityTest_test {
namespace {

using namespace NS_PYRN;

class PyrnShaderSetTest : public shader_test::ShaderGraphicsTest {
public:
  uint32_t VertexShader(const std::string& name) {
    const auto blob = shader_test::VertexBlob(name);
    const uint32_t handle = KSHG::CreateVertexShaderEntity(&System(), blob.data(), static_cast<int32_t>(blob.size()));
    Frame();
    return handle;
  }
  uint32_t Declaration() {
    auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
    const KSGR::KSVertexElement position{0, 0, 2, 0, 0, 0, {0, 0, 0}, 0};
    EXPECT_TRUE(declaration->Create(&position, 1));
    const uint32_t handle = KSHG::CreateVertexDeclarationEntity(&System(), declaration);
    declaration->Unref();
    Frame();
    return handle;
  }
  int32_t References(uint32_t handle) { return System().GetEntity(handle)->GetReferenceCount(); }
  void Release(uint32_t handle) {
    System().GetCommandBuffer().BeginCommand(KSHG::kHGCommandRelease, handle);
    System().GetCommandBuffer().EndCommand();
    Frame();
  }
};

TEST_F(PyrnShaderSetTest, SeedsTravelWholeInTheCreationCommand) {
  EXPECT_EQ(sizeof(PyrnShaderSetEntitySeed), 400u);
  EXPECT_EQ(sizeof(PyrnShaderSet_WithMultiStreamEdgeEntitySeed), 656u);
  const uint32_t vs = VertexShader("vs");
  const uint32_t edge = VertexShader("edge");
  const uint32_t declaration = Declaration();
  PyrnShaderSet_WithMultiStreamEdgeEntitySeed seed(0);
  seed.SetPermutation(31, declaration, vs, 0);
  seed.SetEdge(31, declaration, edge);
  const uint32_t handle = CreatePyrnShaderSetEntity(&System(), seed);
  seed.SetEdge(31, 0, 0); // the command holds its own copy
  Frame();
  const auto* set = KSHG::HGFindEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(&System(), handle);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->GetRuntimeClass()->GetName(), "PyrnShaderSet_WithMultiStreamEdgeEntity");
  EXPECT_NE(KSHG::HGFindEntity<KSHG::HGShaderSetEntity>(&System(), handle), nullptr);
  EXPECT_EQ(set->GetEdgeVertexShader(31, 1), edge);
  EXPECT_EQ(set->GetVertexDeclaration(31, 1), declaration);

  // The plain game seed makes the plain game set, which has no edge pair.
  PyrnShaderSetEntitySeed plainSeed(0);
  plainSeed.SetPermutation(2, declaration, vs, 0);
  const uint32_t plain = KSHG::HGRecordCreate<PyrnShaderSetEntitySeed>(&System(), {}, plainSeed);
  Frame();
  const auto* plainSet = KSHG::HGFindEntity<PyrnShaderSetEntity>(&System(), plain);
  ASSERT_NE(plainSet, nullptr);
  EXPECT_STREQ(plainSet->GetRuntimeClass()->GetName(), "PyrnShaderSetEntity");
  EXPECT_EQ(KSHG::HGFindEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(&System(), plain), nullptr);
  EXPECT_EQ(plainSet->GetVertexDeclaration(2, 1), declaration) << "the flag is ignored";
  for (uint32_t h : {plain, handle, vs, edge, declaration})
    Release(h);
}

TEST_F(PyrnShaderSetTest, TheInstancedFlagPicksTheEdgePair) {
  const uint32_t vs = VertexShader("vs");
  const uint32_t edge = VertexShader("edge");
  const uint32_t declaration = Declaration();
  const uint32_t edgeDeclaration = Declaration();
  PyrnShaderSet_WithMultiStreamEdgeEntitySeed seed(0);
  seed.SetPermutation(0, declaration, vs, 0);
  seed.SetEdge(0, edgeDeclaration, edge);
  seed.SetPermutation(1, declaration, vs, 0); // no edge data
  const uint32_t handle = CreatePyrnShaderSetEntity(&System(), seed);
  Frame();
  const auto* set = KSHG::HGFindEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(&System(), handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetVertexShader(0), vs) << "never the edge shader";
  EXPECT_EQ(set->GetEdgeVertexShader(0, 0), vs);
  EXPECT_EQ(set->GetEdgeVertexShader(0, 1), edge);
  EXPECT_EQ(set->GetVertexDeclaration(0, 0), declaration);
  EXPECT_EQ(set->GetVertexDeclaration(0, 1), edgeDeclaration);
  EXPECT_EQ(set->GetVertexDeclaration(1, 1), 0u);
  EXPECT_EQ(set->GetEdgeVertexShader(1, 1), 0u);
  uint32_t context = 1, shader = 1, fragment = 1, decl = 1;
  set->GetPermutation(0, &context, &shader, &fragment, &decl, 1);
  EXPECT_EQ(shader, edge);
  EXPECT_EQ(decl, edgeDeclaration);
  EXPECT_EQ(fragment, 0u);
  EXPECT_EQ(context, 0u);
  set->GetPermutation(0, &context, &shader, &fragment, &decl, 0);
  EXPECT_EQ(shader, vs);
  EXPECT_EQ(decl, declaration);

  for (int32_t bad : {-1, 32}) {
    EXPECT_NE(PanicMessageOf([&] { set->GetEdgeVertexShader(bad, 1); }).find("outside 0 to 31"), std::string::npos);
    EXPECT_NE(PanicMessageOf([&] { set->GetVertexDeclaration(bad, 1); }).find("outside 0 to 31"), std::string::npos);
    EXPECT_NE(PanicMessageOf([&] { seed.SetEdge(bad, 0, 0); }).find("outside 0 to 31"), std::string::npos);
  }
  for (uint32_t h : {handle, vs, edge, declaration, edgeDeclaration})
    Release(h);
}

TEST_F(PyrnShaderSetTest, EdgeHandlesAreCountedPerOccurrenceAndWrongClassesStoredAsNone) {
  const uint32_t vs = VertexShader("vs");
  const uint32_t edge = VertexShader("edge");
  const uint32_t declaration = Declaration();
  PyrnShaderSet_WithMultiStreamEdgeEntitySeed seed(0);
  for (int32_t p = 0; p < 32; ++p)
    seed.SetEdge(p, declaration, edge);
  seed.SetPermutation(3, declaration, vs, 0);
  seed.SetEdge(5, vs, declaration); // swapped: neither has the right class
  const uint32_t handle = CreatePyrnShaderSetEntity(&System(), seed);
  Frame();
  const auto* set = KSHG::HGFindEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(&System(), handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetVertexDeclaration(5, 1), 0u);
  EXPECT_EQ(set->GetEdgeVertexShader(5, 1), 0u);
  EXPECT_EQ(References(edge), 1 + 31);
  EXPECT_EQ(References(declaration), 1 + 31 + 1);
  Release(handle);
  EXPECT_EQ(References(edge), 1);
  EXPECT_EQ(References(declaration), 1);
  EXPECT_EQ(References(vs), 1);
  for (uint32_t h : {vs, edge, declaration})
    Release(h);
}

} // namespace
} // namespace PyrnShaderSetEntityTest_test
