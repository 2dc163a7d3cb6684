// Tests of the vertex, fragment and compute program managers: sharing by
// name, the last release, building on the main thread from a copy of the
// bytes, refused bytecode, and their resource-manager slots.
#include "game/res/ShaderProgramMan.h"

#include <memory>
#include <vector>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/res/ResMan.h"
#include "game/sys/MemoryDomain.h"
#include "tests/game/res/ShaderTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace ShaderProgramManTest_test {
namespace {

using namespace NS_PYRN;
using shader_test::Command;

class ShaderProgramMans : public shader_test::ShaderGraphicsTest {};

template <class Man, class Entity>
void SharesOneCapsulePerName(ShaderProgramMans& test, platform::gpu::ShaderStage stage, const char* className) {
  const auto first = shader_test::Blob(stage, "first");
  const auto second = shader_test::Blob(stage, "second");
  auto* a = Man::GetOrCreate(u"PYRN_Compute_SAO_Main", first.data(), first.size());
  auto* b = Man::GetOrCreate(u"pyrn_compute_sao_MAIN", second.data(), second.size());
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(Man::Find(u"PYRN_COMPUTE_SAO_MAIN"), a);
  EXPECT_STREQ(a->GetRuntimeClass()->GetName(), className);
  std::vector<Command> frame = test.Frame();
  EXPECT_EQ(test.CountKind(frame, KSHG::kHGCommandCreate), 1u) << "the second bundle's bytes are not used";
  const Entity* entity = KSHG::HGFindEntity<Entity>(&test.System(), a->GetHandle());
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetShader(), nullptr);
  EXPECT_TRUE(entity->GetShader()->IsValid());
  EXPECT_EQ(entity->GetReferenceCount(), 1);

  // One bundle goes: the program stays.
  Man::Release(a);
  EXPECT_EQ(Man::Find(u"PYRN_Compute_SAO_Main"), a);
  EXPECT_TRUE(test.Frame().empty());
  const uint32_t handle = a->GetHandle();
  Man::Release(b);
  EXPECT_EQ(Man::Find(u"PYRN_Compute_SAO_Main"), nullptr);
  frame = test.Frame();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].kind, KSHG::kHGCommandRelease);
  EXPECT_EQ(frame[0].handle, handle);
  EXPECT_EQ(test.System().GetEntity(handle), nullptr);
}

TEST_F(ShaderProgramMans, OneCapsulePerNameInEveryLetterCaseAndOneReleaseAtTheEnd) {
  SharesOneCapsulePerName<VpoMan, KSHG::HGVertexShaderEntity>(*this, platform::gpu::ShaderStage::Vertex, "VpoResCap");
  SharesOneCapsulePerName<FpoMan, KSHG::HGFragmentShaderEntity>(*this, platform::gpu::ShaderStage::Pixel, "FpoResCap");
  SharesOneCapsulePerName<CpoMan, KSHG::HGComputeShaderEntity>(*this, platform::gpu::ShaderStage::Compute, "CpoResCap");
}

TEST_F(ShaderProgramMans, TheProgramIsMadeOnTheMainThreadSoTheBundleMayGoInTheSameFrame) {
  auto bundle = std::make_unique<std::vector<uint8_t>>(shader_test::ComputeBlob("PYRN_Compute_SAO_Depth"));
  const size_t objects = allocators.objects.liveBlocks;
  CpoResCap* capsule = CpoMan::GetOrCreate(u"PYRN_Compute_SAO_Depth", bundle->data(), bundle->size());
  // The device shader and its bytecode copy exist before any replay.
  EXPECT_EQ(allocators.bytecode.liveBlocks, 1u);
  EXPECT_EQ(allocators.objects.liveBlocks, objects + 1);
  bundle.reset();
  Frame();
  const auto* entity = KSHG::HGFindEntity<KSHG::HGComputeShaderEntity>(&System(), capsule->GetComputeShaderHandle());
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetShader(), nullptr);
  EXPECT_TRUE(entity->GetShader()->IsValid());
  EXPECT_EQ(entity->GetShader()->GetRefCount(), 1) << "the capsule's own reference went at once";
  CpoMan::Release(capsule);
}

TEST_F(ShaderProgramMans, RefusedBytecodeGivesANullShaderThatRecordsNothing) {
  const auto good = shader_test::VertexBlob("good");
  const std::vector<uint8_t> random = {0x13, 0x37, 0xC0, 0xDE, 0x00, 0xFF, 0x42, 0x99, 0x01, 0x02, 0x03, 0x04};
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  const auto otherStage = shader_test::PixelBlob("pixel");
  const size_t objects = allocators.objects.liveBlocks;
  struct Case {
    const char16_t* name;
    const std::vector<uint8_t>* bytes;
    uint64_t size;
  } cases[] = {{u"random", &random, random.size()},
               {u"truncated", &truncated, truncated.size()},
               {u"empty", &good, 0},
               {u"pixel program", &otherStage, otherStage.size()}};
  for (const Case& c : cases) {
    VpoResCap* capsule = VpoMan::GetOrCreate(c.name, c.bytes->data(), c.size);
    EXPECT_EQ(capsule->GetHandle(), 0u) << static_cast<int>(c.name[0]);
    VpoMan::Release(capsule);
  }
  EXPECT_TRUE(Frame().empty()) << "no creation, and no release for handle 0";
  EXPECT_EQ(allocators.objects.liveBlocks, objects) << "refused shaders go at once";
}

TEST_F(ShaderProgramMans, WithoutAGraphicsSystemEveryProgramIsANullShader) {
  SetResGraphicsSystem(nullptr);
  const auto blob = shader_test::VertexBlob("v");
  VpoResCap* capsule = VpoMan::GetOrCreate(u"v", blob.data(), blob.size());
  EXPECT_EQ(capsule->GetHandle(), 0u);
  VpoMan::Release(capsule);
  SetResGraphicsSystem(&System());
  EXPECT_TRUE(Frame().empty());
}

TEST_F(ShaderProgramMans, AddRefCountsOnTheRegisteredCapsuleOnly) {
  const auto blob = shader_test::PixelBlob("p");
  FpoResCap* capsule = FpoMan::GetOrCreate(u"p", blob.data(), blob.size());
  FpoMan::AddRef(capsule);
  EXPECT_EQ(capsule->GetRefCount(), 2);
  FpoResCap* stranger = KSNewObject<FpoResCap>(g_MemoryDomainAllocator[MD_MAIN]);
  EXPECT_NE(PanicMessageOf([&] { FpoMan::AddRef(stranger); }).find("not registered"), std::string::npos);
  KSDeleteObject(stranger);
  EXPECT_NE(PanicMessageOf([] { FpoMan::Release(nullptr); }).find("null capsule"), std::string::npos);
  FpoMan::Release(capsule);
  FpoMan::Release(capsule);
  EXPECT_EQ(FpoMan::Find(u"p"), nullptr);
}

TEST_F(ShaderProgramMans, DestroyingAManagerFreesOnlyItsBuckets) {
  const auto blob = shader_test::ComputeBlob("c");
  CpoResCap* capsule = CpoMan::GetOrCreate(u"c", blob.data(), blob.size());
  const uint32_t handle = capsule->GetHandle();
  CpoMan::Destroy();
  EXPECT_FALSE(CpoMan::Exists());
  EXPECT_STREQ(reinterpret_cast<const char*>(capsule->GetName()), reinterpret_cast<const char*>(u"c"));
  EXPECT_NE(PanicMessageOf([] { CpoMan::Find(u"c"); }).find("without the manager"), std::string::npos);
  Frame();
  KSDeleteObject(capsule);
  const std::vector<Command> frame = Frame();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].handle, handle);
  CpoMan::Create();
}

TEST(ShaderProgramManSlots, EachManagerFillsItsResourceManagerSlot) {
  for (ResManSlot slot : {ResManSlot::VpoMan, ResManSlot::FpoMan, ResManSlot::CpoMan}) {
    const ResManSlotFunctions* functions = GetResManSlot(slot);
    ASSERT_NE(functions, nullptr) << GetResManSlotName(slot);
    EXPECT_FALSE(functions->exists());
    functions->create();
    EXPECT_TRUE(functions->exists());
    functions->destroy();
    EXPECT_FALSE(functions->exists());
  }
  EXPECT_EQ(VpoMan::kBucketCount, 509u);
}

} // namespace
} // namespace ShaderProgramManTest_test
