// Tests of the shader manager: its entity and the eight table commands, the
// draw-environment registration, program and compute slots, constants and
// contexts with the per-frame commands, vertex declarations and their
// summaries, shader sets from program records with their fallbacks and
// refusals, the name table, and the destructor's order.
#include "game/render/ShaderMan.h"

#include <string>
#include <vector>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/render/PyrnShaderConstantEntity.h"
#include "game/render/PyrnShaderSetEntity.h"
#include "game/render/ShaderManEntity.h"
#include "game/res/ResMan.h"
#include "platform/os/debug/Debug.h"
#include "tests/game/res/ShaderTestSupport.h"
#include "tests/support/CountingNew.h"
#include "tests/support/ScopedPanicMode.h"

namespace ShaderManTest_test {
namespace {

using namespace NS_PYRN;
using KSGR::KSVertexElement;
using shader_test::Command;

constexpr uint32_t kRelease = KSHG::kHGCommandRelease;

KSVertexElement Element(uint32_t stream, uint32_t format, uint32_t semantic, uint32_t offset = 0) {
  return KSVertexElement{stream, offset, format, semantic, 0, 0, {0, 0, 0}, 0};
}

void CollectTrace(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Captures the debug output for the scope.
struct TraceCapture {
  TraceCapture() { platform::os::SetDebugOutputSink(CollectTrace, &text); }
  ~TraceCapture() { platform::os::SetDebugOutputSink(nullptr, nullptr); }
  std::string text;
};

class ShaderManTest : public shader_test::ShaderGraphicsTest {
public:
  void SetUp() override {
    ShaderGraphicsTest::SetUp();
    ShaderMan::Create();
    man = ShaderMan::GetInstance();
    ASSERT_NE(man, nullptr);
    const std::vector<Command> frame = Frame();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].kind, KSHG::kHGCommandCreate);
    entity = KSHG::HGFindEntity<ShaderManEntity>(&System(), man->GetEntityHandle());
    ASSERT_NE(entity, nullptr);
  }
  void TearDown() override {
    ShaderMan::Destroy();
    EXPECT_EQ(ShaderMan::GetInstance(), nullptr);
    ShaderGraphicsTest::TearDown();
  }

  // The slot's capsule holds the manager's reference only.
  uint32_t AddVertexProgram(int32_t slot, const std::string& name) {
    const auto blob = shader_test::VertexBlob(name);
    VpoResCap* capsule =
        VpoMan::GetOrCreate(std::u16string(name.begin(), name.end()).c_str(), blob.data(), blob.size());
    man->SetVertexProgram(slot, capsule);
    VpoMan::Release(capsule);
    return capsule->GetHandle();
  }
  uint32_t AddFragmentProgram(int32_t slot, const std::string& name) {
    const auto blob = shader_test::PixelBlob(name);
    FpoResCap* capsule =
        FpoMan::GetOrCreate(std::u16string(name.begin(), name.end()).c_str(), blob.data(), blob.size());
    man->SetFragmentProgram(slot, capsule);
    FpoMan::Release(capsule);
    return capsule->GetHandle();
  }
  uint32_t AddComputeProgram(int32_t slot, const std::string& name) {
    const auto blob = shader_test::ComputeBlob(name);
    CpoResCap* capsule =
        CpoMan::GetOrCreate(std::u16string(name.begin(), name.end()).c_str(), blob.data(), blob.size());
    man->SetComputeProgram(slot, capsule);
    CpoMan::Release(capsule);
    return capsule->GetHandle();
  }
  uint32_t AddDeclaration(int32_t index) {
    const KSVertexElement position = Element(0, 2, 0);
    man->CreateVertexDeclaration(index, &position, 1);
    return man->GetVertexDeclarationHandle(index);
  }
  uint32_t AddContext(int32_t slot) {
    const uint32_t handle = KSHG::CreateShaderContextEntity(&System());
    man->SetFrameShaderContext(slot, handle);
    return handle;
  }
  const PyrnShaderSet_WithMultiStreamEdgeEntity* SetEntity(uint32_t handle) {
    return KSHG::HGFindEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(&System(), handle);
  }

  ShaderMan* man = nullptr;
  ShaderManEntity* entity = nullptr;
};

// Programs in slots 1 to 3 (vertex), 1 and 2 (fragment); declarations 1 to
// 3; context 4.
class ShaderSetTest : public ShaderManTest {
public:
  void SetUp() override {
    ShaderManTest::SetUp();
    for (int32_t i = 1; i <= 3; ++i) {
      vs[i] = AddVertexProgram(i, "vs" + std::to_string(i));
      decl[i] = AddDeclaration(i);
    }
    fs[1] = AddFragmentProgram(1, "fs1");
    fs[2] = AddFragmentProgram(2, "fs2");
    context = AddContext(4);
    Frame();
  }
  uint32_t vs[4] = {};
  uint32_t fs[3] = {};
  uint32_t decl[4] = {};
  uint32_t context = 0;
};

TEST_F(ShaderManTest, TheEntityTakesItsEightCommandsAndNoOther) {
  EXPECT_STREQ(entity->GetRuntimeClass()->GetName(), "ShaderManEntity");
  EXPECT_FALSE(entity->ExecuteCustomCommand(kPyrnCommandShaderContextUpdate, System().GetExecutingCommandBuffer()));
  EXPECT_FALSE(entity->ExecuteCustomCommand(kPyrnCommandShaderConstantUpdate, System().GetExecutingCommandBuffer()));
  // Out-of-range slots and indices reach the entity as they are and change
  // nothing there.
  const uint32_t constant = CreatePyrnShaderConstantEntity<5>(&System());
  Frame();
  for (int32_t bad : {-1, kShaderConstantSlotCount}) {
    System().GetCommandBuffer().BeginCommand(kShaderManCommandSetShaderConstant, man->GetEntityHandle());
    System().GetCommandBuffer().Write(constant, 4);
    System().GetCommandBuffer().Write(bad, 4);
    System().GetCommandBuffer().EndCommand();
  }
  Frame();
  for (int32_t slot = 0; slot < kShaderConstantSlotCount; ++slot)
    EXPECT_EQ(entity->GetShaderConstant(slot), nullptr);
  EXPECT_EQ(entity->GetShaderSet(kShaderSetCount), nullptr);
  man->SetFrameShaderConstant(5, constant);
  Frame();
  EXPECT_EQ(entity->GetShaderConstant(5), System().GetEntity(constant));
  EXPECT_EQ(System().GetEntity(constant)->GetReferenceCount(), 1) << "the entry owns the creation reference";
}

TEST_F(ShaderManTest, ComputeSlotsArePublishedAndAReleasedProgramReadsAsNone) {
  const uint32_t handle = AddComputeProgram(0, "PYRN_Compute_SAO_Depth");
  EXPECT_EQ(man->GetComputeProgram(0)->GetRefCount(), 1);
  man->PublishComputeProgram(0);
  man->PublishComputeProgram(4);
  std::vector<Command> frame = Frame();
  ASSERT_EQ(frame.size(), 2u);
  EXPECT_EQ(frame[1].kind, kShaderManCommandSetComputeShader);
  EXPECT_EQ(frame[1].words, (std::vector<int32_t>{static_cast<int32_t>(handle), 0}));
  EXPECT_EQ(entity->GetComputeShader(0), System().GetEntity(handle));
  EXPECT_EQ(entity->GetComputeShader(4), nullptr);

  man->ReleaseComputeProgram(4);
  EXPECT_TRUE(Frame().empty()) << "an empty slot releases nothing";
  man->ReleaseComputeProgram(0);
  frame = Frame();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].kind, kRelease);
  EXPECT_EQ(entity->GetComputeShader(0), nullptr);
  EXPECT_NE(PanicMessageOf([&] { man->SetComputeProgram(16, nullptr); }).find("slot 16 outside 0 to 15"),
            std::string::npos);
}

TEST_F(ShaderManTest, UpdateFrameRecordsOneEmptyCommandPerMarkedSlotAndAllocatesNothing) {
  uint32_t marked[4], plain[4];
  for (int32_t i = 0; i < 3; ++i) {
    marked[i] = CreatePyrnShaderConstantEntity<1>(&System());
    man->SetFrameShaderConstant(1 + i * 9, marked[i]);
    plain[i] = CreatePyrnShaderConstantEntity<25>(&System());
    man->SetShaderConstant(21 + i * 2, plain[i]);
  }
  marked[3] = AddContext(2);
  plain[3] = KSHG::CreateShaderContextEntity(&System());
  man->SetShaderContext(6, plain[3]);
  Frame();

  const uint64_t before = CountedThreadAllocations();
  ShaderMan::UpdateFrame();
  EXPECT_EQ(CountedThreadAllocations(), before);
  const std::vector<Command> frame = Frame();
  ASSERT_EQ(frame.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frame[i].kind, i < 3 ? kPyrnCommandShaderConstantUpdate : kPyrnCommandShaderContextUpdate);
    EXPECT_EQ(frame[i].handle, marked[i]);
    EXPECT_TRUE(frame[i].words.empty());
  }
}

TEST_F(ShaderManTest, TheDestructorRecordsInItsOrder) {
  const uint32_t vertex = AddVertexProgram(0, "v");
  const uint32_t fragment = AddFragmentProgram(0, "f");
  const uint32_t compute = AddComputeProgram(0, "c");
  const uint32_t declaration = AddDeclaration(0);
  const uint32_t context = AddContext(3);
  const uint32_t constant = CreatePyrnShaderConstantEntity<5>(&System());
  man->SetFrameShaderConstant(5, constant);
  const ShaderProgramRecord record{0, 0, 0, 0, 0, 0, 0};
  const uint32_t set = man->CreateShaderSet(12, 3, &record, 1);
  man->RegisterShaderName(u"MH_Phn_ColDif", 12);
  Frame();
  const uint32_t self = man->GetEntityHandle();

  ShaderMan::Destroy();
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (const Command& c : Frame())
    seen.emplace_back(c.kind, c.kind == kRelease ? c.handle : static_cast<uint32_t>(c.words.at(0)));
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kShaderManCommandReleaseShaderSet, 12},
      {kShaderManCommandReleaseShaderContext, 3},
      {kRelease, declaration},
      {kShaderManCommandReleaseShaderConstant, 5},
      {kRelease, fragment},
      {kRelease, vertex},
      {kRelease, compute},
      {kRelease, self},
  };
  EXPECT_EQ(seen, expected);
  for (uint32_t handle : {set, context, constant, self})
    EXPECT_EQ(System().GetEntity(handle), nullptr);
  ShaderMan::Create();
  man = ShaderMan::GetInstance();
}

TEST_F(ShaderManTest, DeclarationsSummariseTheirLayoutByAccumulation) {
  // The byte offsets in the records are wrong on purpose: they are not read.
  const KSVertexElement elements[] = {
      Element(0, 2, 5, 99),  // TEXCOORD, 12 bytes
      Element(0, 2, 0, 99),  // POSITION after it
      Element(1, 19, 3, 99), // NORMAL on stream 1, 4 bytes
      Element(1, 1, 0, 99),  // a later POSITION wins
      Element(2, 46, 6),     // 8 bytes on stream 2
  };
  man->CreateVertexDeclaration(5, elements, 5);
  const ShaderVertexLayout layout = man->GetVertexLayout(5);
  EXPECT_EQ(layout.positionStream, 1);
  EXPECT_EQ(layout.positionOffset, 4);
  EXPECT_EQ(layout.normalStream, 1);
  EXPECT_EQ(layout.normalOffset, 0);
  EXPECT_EQ(layout.colorStream, 0) << "no COLOR element";
  EXPECT_EQ(layout.colorOffset, 0);
  EXPECT_EQ((std::vector<int>{layout.strides[0], layout.strides[1], layout.strides[2], layout.strides[3]}),
            (std::vector<int>{24, 12, 8, 0}));
  const uint32_t handle = man->GetVertexDeclarationHandle(5);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(man->FindVertexDeclarationIndex(handle), 5);
  EXPECT_EQ(man->FindVertexDeclarationIndex(0), 0);

  // Sixteen four-float elements make 256 bytes, which an 8-bit stride
  // cannot hold.
  std::vector<KSVertexElement> wide(16, Element(3, 3, 10));
  man->CreateVertexDeclaration(6, wide.data(), 16);
  EXPECT_EQ(man->GetVertexLayout(6).strides[3], 0);
  EXPECT_EQ(man->GetVertexLayout(6).colorStream, 3);
  EXPECT_EQ(man->GetVertexLayout(6).colorOffset, 240);
  Frame();
  const auto* declaration = KSHG::HGFindEntity<KSHG::HGVertexDeclarationEntity>(&System(), handle);
  ASSERT_NE(declaration, nullptr);
  EXPECT_EQ(declaration->GetDeclaration()->GetElementCount(), 5);
}

TEST_F(ShaderManTest, InstancedDeclarationFiveIsWrittenAsThirtySevenWithAWiderStreamOne) {
  const KSVertexElement elements[] = {Element(0, 2, 0), Element(1, 19, 10), Element(1, 1, 5)};
  man->CreateVertexDeclaration(5, elements, 3);
  man->CreateInstancedVertexDeclaration(5, elements, 3);
  const uint32_t handle = man->GetVertexDeclarationHandle(37);
  ASSERT_NE(handle, 0u);
  EXPECT_NE(handle, man->GetVertexDeclarationHandle(5));
  EXPECT_EQ(man->GetVertexLayout(37).strides[1], man->GetVertexLayout(5).strides[1] + 128);
  EXPECT_EQ(man->GetVertexLayout(37).strides[0], 12);
  EXPECT_EQ(man->FindVertexDeclarationIndex(handle), 37);
  Frame();
  const auto* declaration = KSHG::HGFindEntity<KSHG::HGVertexDeclarationEntity>(&System(), handle);
  ASSERT_NE(declaration, nullptr);
  ASSERT_EQ(declaration->GetDeclaration()->GetElementCount(), 11);
  const KSVertexElement& last = declaration->GetDeclaration()->GetElements()[10];
  EXPECT_EQ(last.inputSlot, 1u);
  EXPECT_EQ(last.byteOffset, 112u);
  EXPECT_EQ(last.semanticId, 17u);
  EXPECT_EQ(last.semanticIndex, 2u);
  EXPECT_NE(last.perInstance, 0);
}

TEST_F(ShaderManTest, DeclarationsOutOfRangeAreRefusedWithAMessage) {
  const KSVertexElement good = Element(0, 2, 0);
  const KSVertexElement badStream = Element(4, 2, 0);
  const std::vector<KSVertexElement> tooMany(33, good);
  const std::vector<KSVertexElement> twentyFive(25, good);
  TraceCapture trace;
  man->CreateVertexDeclaration(81, &good, 1);
  man->CreateVertexDeclaration(-1, &good, 1);
  man->CreateVertexDeclaration(7, &badStream, 1);
  man->CreateVertexDeclaration(8, tooMany.data(), 33);
  man->CreateInstancedVertexDeclaration(49, &good, 1);
  man->CreateInstancedVertexDeclaration(2, twentyFive.data(), 25);
  EXPECT_EQ(man->GetRefusals().declarations, 6);
  EXPECT_EQ(Occurrences(trace.text, "declaration"), 6u);
  EXPECT_NE(trace.text.find("vertex declaration 81 refused"), std::string::npos);
  for (int32_t i = 0; i < kVertexDeclarationCount; ++i)
    EXPECT_EQ(man->GetVertexDeclarationHandle(i), 0u);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(ShaderSetTest, PermutationsThirtyThirtyOneAndTwentyFiveFallBackWithTheirEdgePairs) {
  const ShaderProgramRecord records[] = {
      {0, 1, 2, 1, 1, 777, 2},
      {4, 2, 3, 2, 2, 0, 0},
      {24, 3, 1, 3, 1, 0, 1},
      {30, 0, 0, 3, 1, 0, 0}, // declaration slot 0 is empty: replaced
  };
  const uint32_t handle = man->CreateShaderSet(40, 4, records, 4);
  const uint32_t exact = man->CreateShaderSetExact(41, 4, records, 4);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(entity->GetShaderSet(40), set);
  EXPECT_EQ(set->GetShaderContext(), context);
  struct Row {
    int32_t permutation, from;
  } rows[] = {{30, 0}, {31, 4}, {25, 24}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.permutation);
    EXPECT_EQ(set->GetVertexDeclaration(r.permutation, 0), set->GetVertexDeclaration(r.from, 0));
    EXPECT_EQ(set->GetVertexShader(r.permutation), set->GetVertexShader(r.from));
    EXPECT_EQ(set->GetFragmentShader(r.permutation), set->GetFragmentShader(r.from));
    EXPECT_EQ(set->GetVertexDeclaration(r.permutation, 1), set->GetVertexDeclaration(r.from, 1));
    EXPECT_EQ(set->GetEdgeVertexShader(r.permutation, 1), set->GetEdgeVertexShader(r.from, 1));
  }
  EXPECT_EQ(set->GetVertexShader(0), vs[1]);
  EXPECT_EQ(set->GetEdgeVertexShader(0, 1), vs[2]);
  EXPECT_EQ(set->GetVertexDeclaration(0, 1), decl[2]);
  EXPECT_EQ(set->GetEdgeVertexShader(4, 1), vs[2]) << "field 6 = 0: the edge shader is the main one";
  EXPECT_EQ(set->GetVertexShader(31), vs[2]);

  const auto* plain = SetEntity(exact);
  ASSERT_NE(plain, nullptr);
  for (int32_t p : {25, 31})
    EXPECT_EQ(plain->GetVertexShader(p), 0u) << p;
  EXPECT_EQ(plain->GetVertexShader(30), vs[3]) << "its record stays, declaration 0 and all";
  EXPECT_EQ(plain->GetVertexDeclaration(30, 0), 0u);
}

TEST_F(ShaderSetTest, ALaterRecordWinsAndAnEmptyFragmentSlotGivesNoFragmentShader) {
  const ShaderProgramRecord records[] = {{8, 1, 1, 1, 1, 0, 0}, {8, 2, 2, 2, 500, 0, 0}};
  const uint32_t handle = man->CreateShaderSetExact(50, 4, records, 2);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetVertexShader(8), vs[2]);
  EXPECT_EQ(set->GetVertexDeclaration(8, 0), decl[2]);
  EXPECT_EQ(set->GetFragmentShader(8), 0u);
  EXPECT_EQ(set->GetReferenceCount(), 1) << "the entry owns the creation reference";
}

TEST_F(ShaderSetTest, ARecordNamingAnEmptyVertexProgramLeavesItsPermutationEmpty) {
  // Slot 9 was never filled; slot 8 holds a program the device refused.
  const std::vector<uint8_t> junk = {1, 2, 3, 4};
  VpoResCap* refused = VpoMan::GetOrCreate(u"junk", junk.data(), junk.size());
  man->SetVertexProgram(8, refused);
  VpoMan::Release(refused);
  const ShaderProgramRecord records[] = {
      {0, 1, 1, 1, 1, 0, 0}, {0, 1, 1, 9, 1, 0, 0}, {2, 1, 1, 8, 1, 0, 0}, {3, 1, 1, 1, 1, 0, 0}};
  TraceCapture trace;
  const uint32_t handle = man->CreateShaderSetExact(60, 4, records, 4);
  EXPECT_EQ(man->GetRefusals().emptyPermutations, 2);
  EXPECT_EQ(Occurrences(trace.text, "empty vertex program"), 1u) << "once per set";
  EXPECT_NE(trace.text.find("shader set 60"), std::string::npos);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  for (int32_t p : {0, 2}) {
    EXPECT_EQ(set->GetVertexShader(p), 0u);
    EXPECT_EQ(set->GetFragmentShader(p), 0u);
    EXPECT_EQ(set->GetVertexDeclaration(p, 0), 0u);
  }
  EXPECT_EQ(set->GetVertexShader(3), vs[1]);
}

TEST_F(ShaderSetTest, RecordFieldsOutOfRangeAreRefusedNamingTheSet) {
  const ShaderProgramRecord good{1, 1, 1, 1, 1, 0, 0};
  std::vector<ShaderProgramRecord> records;
  for (int32_t field : {0, 1, 2, 3, 4, 6}) {
    static const int32_t kBad[] = {32, 81, 81, 713, 1019, 0, 713};
    for (int32_t value : {-1, kBad[field]}) {
      ShaderProgramRecord r = good;
      reinterpret_cast<int32_t*>(&r)[field] = value;
      records.push_back(r);
    }
  }
  records.push_back(good);
  TraceCapture trace;
  const uint32_t handle = man->CreateShaderSetExact(70, 4, records.data(), static_cast<int32_t>(records.size()));
  EXPECT_EQ(man->GetRefusals().records, 12);
  EXPECT_EQ(Occurrences(trace.text, "shader set 70: record refused"), 12u);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetVertexShader(1), vs[1]);

  EXPECT_EQ(man->CreateShaderSet(kShaderSetCount, 4, &good, 1), 0u);
  EXPECT_EQ(man->CreateShaderSet(71, kShaderContextSlotCount, &good, 1), 0u);
  EXPECT_EQ(man->GetRefusals().sets, 2);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(ShaderSetTest, ARefusedRecordLeavesThePermutationAsTheRecordsBeforeItWroteIt) {
  // Each refused record names permutation 4 with one field out of range;
  // the good record before them must survive every one.
  const ShaderProgramRecord records[] = {{4, 2, 3, 2, 1, 0, 1},   {4, 1, 1, 1, 1019, 0, 0}, {4, 81, 1, 1, 1, 0, 0},
                                         {4, 1, 1, 1, 1, 0, 713}, {4, 1, -1, 1, 1, 0, 0},   {4, 1, 1, 713, 1, 0, 0}};
  const uint32_t handle = man->CreateShaderSetExact(72, 4, records, 6);
  EXPECT_EQ(man->GetRefusals().records, 5);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetVertexShader(4), vs[2]);
  EXPECT_EQ(set->GetFragmentShader(4), fs[1]);
  EXPECT_EQ(set->GetVertexDeclaration(4, 0), decl[2]);
  EXPECT_EQ(set->GetVertexDeclaration(4, 1), decl[3]);
  EXPECT_EQ(set->GetEdgeVertexShader(4, 1), vs[1]);
}

TEST_F(ShaderSetTest, ASetBuiltAgainReleasesTheOldOne) {
  const ShaderProgramRecord record{0, 1, 1, 1, 1, 0, 0};
  const uint32_t first = man->CreateShaderSet(80, 4, &record, 1);
  Frame();
  const uint32_t second = man->CreateShaderSet(80, 4, &record, 1);
  Frame();
  EXPECT_EQ(System().GetEntity(first), nullptr);
  EXPECT_EQ(entity->GetShaderSet(80), SetEntity(second));
}

TEST_F(ShaderSetTest, ASeedBuiltWhereAnEarlierOneLayKeepsNothingOfIt) {
  // Every permutation and edge pair filled; the next set, recorded at the
  // same place in the same buffer two frames later, names one permutation.
  std::vector<ShaderProgramRecord> full;
  for (int32_t p = 0; p < kShaderPermutationCount; ++p)
    full.push_back({p, 1, 2, 1, 1, 0, 2});
  KSHG::HGCommandBuffer& recording = System().GetCommandBuffer();
  const uint8_t* at = recording.GetPayloadPosition();
  man->CreateShaderSetExact(90, 4, full.data(), kShaderPermutationCount);
  Frame();
  Frame();
  ASSERT_EQ(System().GetCommandBuffer().GetPayloadPosition(), at) << "the same buffer from its start";
  const ShaderProgramRecord one{8, 3, 3, 3, 2, 0, 0};
  const uint32_t handle = man->CreateShaderSetExact(91, 4, &one, 1);
  Frame();
  const auto* set = SetEntity(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetShaderContext(), context);
  for (int32_t p = 0; p < kShaderPermutationCount; ++p) {
    SCOPED_TRACE(p);
    const bool named = p == 8;
    EXPECT_EQ(set->GetVertexDeclaration(p, 0), named ? decl[3] : 0u);
    EXPECT_EQ(set->GetVertexShader(p), named ? vs[3] : 0u);
    EXPECT_EQ(set->GetFragmentShader(p), named ? fs[2] : 0u);
    EXPECT_EQ(set->GetVertexDeclaration(p, 1), named ? decl[3] : 0u);
    EXPECT_EQ(set->GetEdgeVertexShader(p, 1), named ? vs[3] : 0u);
  }
}

TEST_F(ShaderSetTest, NamesIgnoreCaseAndUsedSetsSurviveThePruning) {
  const ShaderProgramRecord record{0, 1, 1, 1, 1, 0, 0};
  const uint32_t set0 = man->CreateShaderSet(0, 4, &record, 1);
  const uint32_t set186 = man->CreateShaderSet(186, 4, &record, 1);
  const uint32_t set187 = man->CreateShaderSet(187, 4, &record, 1);
  man->RegisterShaderName(u"MH_Phn_ColDif", 186);
  man->RegisterShaderName(u"mh_phn_coldif", 187);
  man->RegisterShaderName(u"MH_Water_Reflect", 187);
  EXPECT_EQ(man->FindShaderSetIndex(u"MH_PHN_COLDIF"), 186) << "the first registration stays";
  EXPECT_EQ(man->FindShaderSetIndex(u"mh_water_reflect"), 187);
  EXPECT_EQ(man->UseShaderSetByName(u"MH_phn_ColDif"), set186);

  TraceCapture trace;
  EXPECT_EQ(man->FindShaderSetIndex(u"MH_Unknown"), 0);
  EXPECT_EQ(man->FindShaderSetHandle(u"MH_Unknown"), set0);
  EXPECT_EQ(man->FindShaderSetIndex(u"MH_Other"), 0);
  EXPECT_EQ(man->GetRefusals().unknownNames, 3);
  EXPECT_EQ(Occurrences(trace.text, "unknown shader name"), 2u) << "each name once";
  Frame();

  EXPECT_FALSE(man->ReleaseShaderSetIfNotUsed(186));
  EXPECT_EQ(man->GetShaderSetHandle(186), set186);
  EXPECT_TRUE(man->ReleaseShaderSetUnlessUsed(187));
  EXPECT_EQ(man->GetShaderSetHandle(187), 0u);
  EXPECT_TRUE(man->ReleaseShaderSetIfNotUsed(188)) << "an empty slot without a mark";
  const std::vector<Command> frame = Frame();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].kind, kShaderManCommandReleaseShaderSet);
  EXPECT_EQ(frame[0].words, std::vector<int32_t>{187});
  EXPECT_EQ(System().GetEntity(set187), nullptr);
  EXPECT_EQ(entity->GetShaderSet(187), nullptr);
  EXPECT_EQ(entity->GetShaderSet(186), SetEntity(set186));
}

TEST(ShaderManSlot, FilledByItsOwnModule) {
  const ResManSlotFunctions* functions = GetResManSlot(ResManSlot::ShaderMan);
  ASSERT_NE(functions, nullptr);
  EXPECT_EQ(functions->create, &ShaderMan::Create);
  // Without a graphics system the manager still stands, with nothing to
  // record.
  functions->create();
  ASSERT_TRUE(functions->exists());
  EXPECT_EQ(ShaderMan::GetInstance()->GetEntityHandle(), 0u);
  ShaderMan::UpdateFrame();
  functions->destroy();
  EXPECT_FALSE(functions->exists());
}

} // namespace
} // namespace ShaderManTest_test
